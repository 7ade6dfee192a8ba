// The register window's dialogs: the value of one register (resource 110)
// and the flags of F and F' (resource 111).
#pragma once

#include <string>
#include <vector>

#include "halv80/gui/dlg_frame.h"

class TRegWindow;

class RegSetDialog : public TQNDialog {
 public:
  // The register on the owner's cursor line; the combo box starts with its
  // value and offers the owner's value history.
  explicit RegSetDialog(TRegWindow* owner);
  // OK: the text into the history, then core request 6 with the register's
  // name and the text; the dialog closes when the engine took it.
  void CmOk() override;

  TComboBox* combo = nullptr;
  TStatic* label = nullptr;

 private:
  TRegWindow* owner_;
};

class FlgSetDialog : public TQNDialog {
 public:
  // Boxes from the engine's flag word (F low, bit 3 the interrupt state; F' high).
  explicit FlgSetDialog(TRegWindow* owner);
  // OK: the word from the boxes (bits 5, 11 and 13 as 0) back to the engine;
  // the owner repaints.
  void CmOk() override;
  // The box of flag-word bit n, or null for bits 5, 11 and 13.
  TCheckBox* Box(int bit) const { return bit >= 0 && bit < 16 ? boxes_[bit] : nullptr; }

 private:
  TCheckBox* boxes_[16]{};
};
