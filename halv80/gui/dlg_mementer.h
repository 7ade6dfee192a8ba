// The memory window's data dialog (resource 104): data written at an
// address, entry after entry. It stays open after each accepted entry,
// showing the next item's address, until Cancel.
#pragma once

#include <string>

#include "halv80/gui/dlg_frame.h"

class TMemoryWindow;

class MemEnterDialog : public TQNDialog {
 public:
  explicit MemEnterDialog(TMemoryWindow& owner);
  // The address is evaluated by the engine and the data handed to the
  // window's EnterData; after a write the address field shows the window's
  // new cursor item address ("%04lX"), the data field keeps its text and
  // takes the focus. A failure leaves both fields as they were.
  // The dialog opens with the data field taking the keys.
  void SetupWindow() override;
  void CmOk() override;

  TComboBox* data = nullptr;  // owned as child windows
  TComboBox* address = nullptr;

 private:
  TMemoryWindow& owner_;
  std::string rememberedAddress_;  // the texts at opening or at the last entry
  std::string rememberedData_;
};
