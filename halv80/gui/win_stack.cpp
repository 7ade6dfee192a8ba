// The stack and backtrace windows.
#include "halv80/gui/win_stack.h"

#include <algorithm>

#include "halv80/engine/key_input.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_requests.h"

namespace {

constexpr u32 kCmInspect = 423, kCmSource = 468, kCmAddress = 469, kCmStackSymbol = 470, kCmStackAddress = 471;
constexpr std::size_t kSourceWidth = 20;  // the source position at the start of a backtrace line
constexpr u8 kTab = 0x09;

constexpr ResponseEntry kStackTable[] = {
    EvCommand<&TStackWindow::CmSymbolColumn>(kCmStackSymbol),
    EvCommandEnable<&TStackWindow::CeSymbolColumn>(kCmStackSymbol),
    EvCommand<&TStackWindow::CmAddressColumn>(kCmStackAddress),
    EvCommandEnable<&TStackWindow::CeAddressColumn>(kCmStackAddress),
};

constexpr ResponseEntry kBtraceTable[] = {
    EvMessage<WM_MDIACTIVATE, &TBtraceWindow::EvMDIActivate>(),
    EvCommand<&TBtraceWindow::SourceJump>(kCmInspect),
    EvCommandEnable<&TBtraceWindow::CeSourceJump>(kCmInspect),
    EvCommand<&TBtraceWindow::CmSourceColumn>(kCmSource),
    EvCommandEnable<&TBtraceWindow::CeSourceColumn>(kCmSource),
    EvCommand<&TBtraceWindow::CmAddressColumn>(kCmAddress),
    EvCommandEnable<&TBtraceWindow::CeAddressColumn>(kCmAddress),
};

bool stopped() { return (Run.ExecutionState & kExecRunning) == 0; }

}  // namespace

// ------------------------------------------------------------ stack window

TStackWindow::TStackWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildStack) {
  lineCount = kLines;
}

const ResponseEntry* TStackWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kStackTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

u16 TStackWindow::LineText(u16 row, u32 line, std::string& buffer) {
  buffer = stk_stack_window_line(u16(line), StackDisplayFlags());
  return row != kRowNotPainted && row == cursorRow ? kRowCursor : kRowNormal;
}

void TStackWindow::Toggle(u16 bit) {
  if (!sup_check_not_running()) return;
  StackDisplayFlags() ^= bit;
  ScrollToLine(1);
}

void TStackWindow::CeOption(TCommandEnabler& ce, u16 bit) {
  ce.Enable(stopped());
  ce.SetCheck((StackDisplayFlags() & bit) ? 1 : 0);
}

// ------------------------------------------------------------ backtrace window

std::string win_backtrace_row(std::string_view line, u16 options) {
  std::string row;
  if (options & 0x0001) row += line.substr(0, std::min(line.size(), kSourceWidth));
  if (line.size() <= kSourceWidth) return row;
  row += line[kSourceWidth];
  std::string_view rest = line.substr(kSourceWidth + 1);
  const std::size_t blank = std::min(rest.find(' '), rest.size());
  if (options & 0x0002) row += rest.substr(0, blank);
  row += rest.substr(blank);
  return row;
}

TBtraceWindow::TBtraceWindow(TMDIClient& client, std::string_view title)
    : TSubWindow(client, title, kChildBacktrace) {}

const ResponseEntry* TBtraceWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kBtraceTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void TBtraceWindow::RebuildLines() {
  // the build runs under the engine's error trap; a failure leaves the lines
  // built so far and its error for the status bar
  lineCount = stk_build_backtrace();
}

u16 TBtraceWindow::LineText(u16 row, u32 line, std::string& buffer) {
  buffer = win_backtrace_row(stk_backtrace_line(u16(line)), BacktraceDisplayFlags());
  return row != kRowNotPainted && row == cursorRow ? kRowCursor : kRowNormal;
}

void TBtraceWindow::ItemAction(u32 keys, const TPoint& point) {
  TSubWindow::ItemAction(keys, point);
  SourceJump();
}

bool TBtraceWindow::OnChar(u32 character) {
  if (u8(character) != kTab) return false;
  SourceJump();
  return true;
}

void TBtraceWindow::SourceJump() {
  if (!stopped() || lineCount == 0) return;
  const std::string text = stk_backtrace_line(u16(CursorLine()));
  if (text.empty()) return;
  TMDIChild* code = Frame.Children.consoleWindow;
  for (u16 i = 0; i < kChildCount; ++i)
    if (code && Frame.Children.windows[i] == code) win_activate_child(i);
  // the frame's text is the key text the engine's jump reads
  sup_set_message_line(text, 0);
  const std::size_t n = std::min(text.size(), kKeyTextSize - 1);
  std::copy_n(text.data(), n, Keys.KeyText);
  Keys.KeyText[n] = '\0';
  ui_post_pseudo_key(PseudoKey::JumpToPosition);
  // the heartbeat gives the focus back to this window later
  Service.pendingViewRequest = u16(windowIndex + 1);
}

void TBtraceWindow::CeSourceJump(TCommandEnabler& ce) { ce.Enable(stopped() && lineCount != 0); }

void TBtraceWindow::Toggle(u16 bit) {
  if (!sup_check_not_running()) return;
  BacktraceDisplayFlags() ^= bit;
  ScrollToLine(1);
}

void TBtraceWindow::CeOption(TCommandEnabler& ce, u16 bit) {
  ce.Enable(stopped());
  ce.SetCheck((BacktraceDisplayFlags() & bit) ? 1 : 0);
}

void TBtraceWindow::EvMDIActivate(TWindow* activated, TWindow* deactivated) {
  if (activated == this) RebuildLines();
  TSubWindow::EvMDIActivate(activated, deactivated);
}

TMDIChild* make_stack_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TStackWindow(client, title);
}

TMDIChild* make_backtrace_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TBtraceWindow(client, title);
}
