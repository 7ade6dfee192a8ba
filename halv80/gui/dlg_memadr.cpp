// The memory window's address dialog.
#include "halv80/gui/dlg_memadr.h"

#include <string>

#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "halv80/gui/win_memory.h"

namespace {

constexpr u32 kIdAddress = 100;
constexpr u32 kIdCount = 101;
constexpr u32 kHelpAddress = 648;
constexpr std::size_t kCountChars = 29;  // edit limit 30 with its terminating zero

}  // namespace

MemAdrDialog::MemAdrDialog(TMemoryWindow& owner)
    : TQNDialog(&owner, "ｱﾄﾞﾚｽ指定", kHelpAddress, TSize{380, 130}), owner_(owner) {
  address = AddCombo(kIdAddress, "ｱﾄﾞﾚｽ(&A)", 12);
  dlg_load_history(*address, owner.addressHistory);
  count = new TEdit(this, kIdCount, std::to_string(owner.view.itemsPerLine), 120, 44, 120, 24);
  count->singleLine = true;
  count->textLimit = int(kCountChars);
  AddLabel("表示列数(&C)", TRect{10, 47, 116, 68}, count);
}

void MemAdrDialog::SetupWindow() {
  TQNDialog::SetupWindow();
  // the controls are made after this: the fields now, so that the address
  // can take the focus and Tab goes on to the count before the buttons
  address->Create();
  count->Create();
  address->SetFocus();
}

void MemAdrDialog::CmOk() {
  std::string where;
  PushComboHistory(*address, where);
  dlg_store_history(*address, owner_.addressHistory);
  std::string columns = count->GetText();
  if (columns.size() > kCountChars) columns.resize(kCountChars);
  // an empty count keeps the items a line shows
  std::string text = where;
  if (!columns.empty()) {
    text += ',';
    text += columns;
  }
  Co.Request.p2 = 0;
  const u16 failed = sup_run_core_request(text, CoreRequest::Evaluate);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  if (failed != 0) return;
  if (owner_.SetAddress(Co.Request.p1, columns.empty() ? 0 : Co.Request.p2)) CloseWindow(kIdOk);
}
