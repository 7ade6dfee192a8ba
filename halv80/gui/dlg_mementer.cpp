// The memory window's data dialog.
#include "halv80/gui/dlg_mementer.h"

#include <cstdio>

#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "halv80/gui/win_memory.h"
#include "platform/host/host_text.h"

namespace {

constexpr u32 kIdAddress = 100;
constexpr u32 kIdData = 102;
constexpr u32 kHelpEnter = 649;
constexpr std::size_t kTextChars = 29;

std::string head(std::string text) {
  text.resize(host_cp932_fit(text, kTextChars));
  return text;
}

}  // namespace

MemEnterDialog::MemEnterDialog(TMemoryWindow& owner)
    : TQNDialog(&owner, "ﾃﾞｰﾀ設定", kHelpEnter, TSize{380, 130}), owner_(owner) {
  data = AddCombo(kIdData, "ﾃﾞｰﾀ(&D)", 12);
  dlg_load_history(*data, owner.dataHistory);
  address = AddCombo(kIdAddress, "ｱﾄﾞﾚｽ(&A)", 44);
  dlg_load_history(*address, owner.addressHistory);
  if (!owner.dataHistory.empty()) data->SetText(owner.dataHistory.front());
  if (!owner.addressHistory.empty()) address->SetText(owner.addressHistory.front());
  rememberedAddress_ = head(address->GetText());
  rememberedData_ = head(data->GetText());
}

void MemEnterDialog::SetupWindow() {
  TQNDialog::SetupWindow();
  // the controls are made after this: the field now, so that it can take the focus
  data->Create();
  data->SetFocus();
}

void MemEnterDialog::CmOk() {
  std::string where = head(address->GetText());
  std::string value = head(data->GetText());
  // new texts go into both lists
  if (where != rememberedAddress_ || value != rememberedData_) {
    PushComboHistory(*address, where);
    PushComboHistory(*data, value);
    dlg_store_history(*address, owner_.addressHistory);
    dlg_store_history(*data, owner_.dataHistory);
  }
  const u16 failed = sup_run_core_request(where, CoreRequest::Evaluate);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  if (failed != 0) return;
  if (owner_.EnterData(Co.Request.p1, value) != 0) {
    TMainWindow::DrawDirtyPanes(RequestCode::None);
    return;
  }
  // the next entry goes to the next item: its address and its data
  char next[24];
  std::snprintf(next, sizeof next, "%04lX", static_cast<unsigned long>(owner_.CursorItemAddress()));
  address->SetText(next);
  address->SetEditSel(0, 0);  // the caret at the start of the new address
  const std::string item = head(owner_.CursorItemText());
  data->SetText(item);
  data->SetFocus();
  rememberedAddress_ = next;
  rememberedData_ = item;
}
