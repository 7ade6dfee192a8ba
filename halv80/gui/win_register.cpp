// The register window.
#include "halv80/gui/win_register.h"

#include <array>
#include <cstring>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/gui/dlg_register.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "halv80/gui/win_mdi.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kCmChange = 454, kCmInitialise = 455, kCmIncrement = 456, kCmDecrement = 457, kCmDecimal = 458,
              kCmMemory = 459, kCmSymbol = 460, kCmMmu = 490;
constexpr u16 kOptionMmuRows = kRegOptionMmuLines;
constexpr std::size_t kNameSize = 1024;

constexpr ResponseEntry kRegTable[] = {
    EvCommand<&TRegWindow::CmChangeValue>(kCmChange),
    EvCommandEnable<&TRegWindow::CeChangeValue>(kCmChange),
    EvCommand<&TRegWindow::CmInitialise>(kCmInitialise),
    EvCommandEnable<&TRegWindow::CeInitialise>(kCmInitialise),
    EvCommand<&TRegWindow::CmIncrement>(kCmIncrement),
    EvCommandEnable<&TRegWindow::CeStep>(kCmIncrement),
    EvCommand<&TRegWindow::CmDecrement>(kCmDecrement),
    EvCommandEnable<&TRegWindow::CeStep>(kCmDecrement),
    EvCommand<&TRegWindow::CmDecimalColumn>(kCmDecimal),
    EvCommandEnable<&TRegWindow::CeDecimalColumn>(kCmDecimal),
    EvCommand<&TRegWindow::CmMemoryColumn>(kCmMemory),
    EvCommandEnable<&TRegWindow::CeMemoryColumn>(kCmMemory),
    EvCommand<&TRegWindow::CmSymbolColumn>(kCmSymbol),
    EvCommandEnable<&TRegWindow::CeSymbolColumn>(kCmSymbol),
    EvCommand<&TRegWindow::CmMmuRows>(kCmMmu),
    EvCommandEnable<&TRegWindow::CeMmuRows>(kCmMmu),
};

bool stopped() { return (Run.ExecutionState & kExecRunning) == 0; }
// The engine's -! mode: no register may be changed from the window.
bool switch_mode() { return Sw.NoMonitorMode != 0; }

}  // namespace

TRegWindow::TRegWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildRegister) {
  u16 options = RegisterDisplayFlags();
  lineCount = reg_window_line_count(options);
}

const ResponseEntry* TRegWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kRegTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void TRegWindow::RebuildLines() { lineCount = reg_window_line_count(RegisterDisplayFlags()); }

u16 TRegWindow::LineText(u16 row, u32 line, std::string& buffer) {
  std::array<char, kNameSize> text{};
  reg_window_line(u16(line), RegisterDisplayFlags(), text);
  buffer.assign(text.data(), strnlen(text.data(), text.size()));
  return row != kRowNotPainted && row == cursorRow ? kRowCursor : kRowNormal;
}

bool TRegWindow::GetCursorRegister(std::string& name, std::string& value) const {
  name.clear();
  value.clear();
  if (lineCount == 0) return false;
  std::array<char, kNameSize> n{}, v{};
  // lines 0 to 13 are the registers and the flags; the empty line and the
  // memory-management rows below them name no register
  if (!reg_edit_entry(u16(CursorLine()), n, v)) return false;
  name.assign(n.data(), strnlen(n.data(), n.size()));
  value.assign(v.data(), strnlen(v.data(), v.size()));
  return !name.empty();
}

u16 TRegWindow::SetRegister(std::string_view name, std::string_view value) {
  // the request reads both texts through the request block's pointers; the
  // pointers there are put back after it
  std::string n(name), v(value);
  void* const p1 = Co.Request.p1_ptr;
  void* const p2 = Co.Request.p2_ptr;
  Co.Request.p1_ptr = n.data();
  Co.Request.p2_ptr = v.data();
  const u16 pc = Run.Regs.pc;
  u16 failed = sup_run_core_request({}, CoreRequest::SetRegister);
  Co.Request.p1_ptr = p1;
  Co.Request.p2_ptr = p2;
  // a new PC: the code pane goes to it, as after R typed in the command window
  if (failed == 0 && Run.Regs.pc != pc) failed = sup_run_core_request({}, CoreRequest::CodeToPc);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  win_refresh_views();
  return failed;
}

void TRegWindow::ItemAction(u32 keys, const TPoint& point) {
  TSubWindow::ItemAction(keys, point);
  if (!switch_mode()) CmChangeValue();
}

void TRegWindow::CmChangeValue() {
  if (!sup_check_not_running()) return;
  std::string name, value;
  // the keys reach the commands that the menu greys in the -! mode: refused the same
  if (switch_mode() || !GetCursorRegister(name, value)) {
    owl_beep();
    return;
  }
  if (name == "F") {
    FlgSetDialog dialog(this);
    dialog.RunModal();
  } else {
    RegSetDialog dialog(this);
    dialog.RunModal();
  }
}

void TRegWindow::CmInitialise() {
  if (!sup_check_not_running()) return;
  std::string name, value;
  if (switch_mode() || !GetCursorRegister(name, value)) {
    owl_beep();
    return;
  }
  if (name == "F") {
    reg_set_flag_dialog_word(0);  // F, F' and the interrupt state
    win_refresh_views();
    return;
  }
  SetRegister(name, "0");
}

void TRegWindow::Step(std::string_view delta) {
  if (!sup_check_not_running()) return;
  std::string name, value;
  if (switch_mode() || !GetCursorRegister(name, value) || name == "F") {
    owl_beep();
    return;
  }
  SetRegister(name, value + std::string(delta));
}

void TRegWindow::ToggleOption(u16 bit) {
  if (!sup_check_not_running()) return;
  // the columns go with the register commands: refused where the menu greys them
  std::string name, value;
  if (switch_mode() || !GetCursorRegister(name, value)) {
    owl_beep();
    return;
  }
  RegisterDisplayFlags() ^= bit;
  ScrollToLine(1);
}

void TRegWindow::CmMmuRows() {
  if (!sup_check_not_running()) return;
  RegisterDisplayFlags() ^= kOptionMmuRows;
  ScrollToLine(1);  // the line count changes; without a unit the option goes off again
}

void TRegWindow::CeChangeValue(TCommandEnabler& ce) {
  std::string name, value;
  ce.Enable(!switch_mode() && stopped() && GetCursorRegister(name, value));
}

void TRegWindow::CeInitialise(TCommandEnabler& ce) { CeChangeValue(ce); }

void TRegWindow::CeStep(TCommandEnabler& ce) {
  std::string name, value;
  ce.Enable(!switch_mode() && stopped() && GetCursorRegister(name, value) && name != "F");
}

void TRegWindow::CeOption(TCommandEnabler& ce, u16 bit) {
  CeChangeValue(ce);
  ce.SetCheck((RegisterDisplayFlags() & bit) ? 1 : 0);
}

void TRegWindow::CeMmuRows(TCommandEnabler& ce) {
  ce.Enable(stopped() && Cfg.MmuKind != kMmuNone);
  ce.SetCheck((RegisterDisplayFlags() & kOptionMmuRows) ? 1 : 0);
}

TMDIChild* make_register_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TRegWindow(client, title);
}
