// The memory window's address dialog (resource 103): the address of the
// window's first line and the items a line shows.
#pragma once

#include "halv80/gui/dlg_frame.h"
#include "platform/owl/owl_edit.h"

class TMemoryWindow;

class MemAdrDialog : public TQNDialog {
 public:
  explicit MemAdrDialog(TMemoryWindow& owner);
  // The address (into the window's address list) and the column count are
  // evaluated by the engine and handed to the window's SetAddress; the
  // dialog closes when the window took them.
  // The dialog opens with the address field taking the keys.
  void SetupWindow() override;
  void CmOk() override;

  TComboBox* address = nullptr;  // owned as child windows
  TEdit* count = nullptr;

 private:
  TMemoryWindow& owner_;
};
