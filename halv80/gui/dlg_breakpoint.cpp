// The software breakpoint dialog.
#include "halv80/gui/dlg_breakpoint.h"

#include <algorithm>

#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "platform/host/host_text.h"

namespace {

// Control identifiers of the address combo, pass-count edit and command edit, and the help topic
// passed to the dialog frame.
constexpr u32 kIdAddress = 100;
constexpr u32 kIdPass = 101;
constexpr u32 kIdCommand = 102;
constexpr u32 kHelpBreak = 662;
constexpr std::size_t kPassChars = 29;     // edit limit 30 with its terminating zero
constexpr std::size_t kCommandChars = 126; // edit limit 127
// Limit on the whole argument, applied after joining, because the address part is not cut on its
// own.
constexpr std::size_t kArgumentChars = 127;

std::string_view head(std::string_view text, std::size_t n) { return host_cp932_cut(text, n); }

}  // namespace

// Joins the fields as "address,pass" and adds ",command" only when a command was typed. For
// example, address "1000", pass "3" and no command give "1000,3". An empty pass still leaves its
// comma, giving "1000,".
std::string dlg_break_argument(std::string_view address, std::string_view pass, std::string_view command) {
  std::string text(address);
  text += ',';
  text += head(pass, kPassChars);
  if (!command.empty()) {
    text += ',';
    text += head(command, kCommandChars);
  }
  // Cuts the joined text to at most 127 bytes whatever the parts' lengths were.
  text.resize(std::min(text.size(), kArgumentChars));
  return text;
}

BreakPointDialog::BreakPointDialog(TWindow* parent)
    : TQNDialog(parent, "ｿﾌﾄｳｪｱﾌﾞﾚｰｸﾎﾟｲﾝﾄの設定", kHelpBreak, TSize{420, 160}) {
  address = AddCombo(kIdAddress, "ｱﾄﾞﾚｽ(&A)", 12);
  dlg_load_history(*address, dlg_history(DlgHistory::BreakAddress));
  pass = new TEdit(this, kIdPass, "1", 120, 44, 120, 24);
  pass->singleLine = true;
  pass->textLimit = int(kPassChars);
  AddLabel("ﾊﾟｽｶｳﾝﾄ(&P)", TRect{10, 47, 116, 68}, pass);
  command = new TEdit(this, kIdCommand, {}, 120, 76, 290, 24);
  command->singleLine = true;
  command->textLimit = int(kCommandChars);
  AddLabel("ｺﾏﾝﾄﾞ(&M)", TRect{10, 79, 116, 100}, command);
}

void BreakPointDialog::CmOk() {
  std::string where;
  // `where` starts empty and is used as PushComboHistory leaves it, before the history is stored
  // back.
  PushComboHistory(*address, where);
  dlg_store_history(*address, dlg_history(DlgHistory::BreakAddress));
  const std::string text = dlg_break_argument(where, pass->GetText(), command->GetText());
  // A nonzero result keeps the dialog open so the entry can be corrected. The panes are redrawn in
  // either case.
  const u16 failed = sup_run_core_request(text, CoreRequest::SetBreak);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  if (failed == 0) CloseWindow(kIdOk);
}

bool dlg_breakpoint_show(TWindow* parent) {
  BreakPointDialog dialog(parent);
  // True only when CmOk closed the dialog after a successful request.
  return dialog.RunModal() == kIdOk;
}
