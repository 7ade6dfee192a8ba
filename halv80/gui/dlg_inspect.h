// The inspect window's two small dialogs: the element range (resource 101)
// and the new value of a row (resource 102). Each hands its text to the
// inspect window that opened it and stays open while the window refuses it.
#pragma once

#include <string>

#include "halv80/gui/dlg_line.h"

class TInsWindow;

class InsRngDialog : public TLineDialog {
 public:
  // `proposed`: the window's current range ("first,last"), shown first.
  InsRngDialog(TInsWindow& owner, std::string_view proposed);
  // OK: the text into the range history, then the owner's ApplyRange; the
  // dialog closes only when the owner took it.
  void CmOk() override;

 private:
  TInsWindow& owner_;
};

class InsChgDialog : public TLineDialog {
 public:
  explicit InsChgDialog(TInsWindow& owner);
  // OK: the text into the change history, then the owner's ApplyChange.
  void CmOk() override;

 private:
  TInsWindow& owner_;
};
