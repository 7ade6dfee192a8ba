// The stack and backtrace windows.
#include "halv80/gui/win_stack.h"

#include <algorithm>
#include <cstdio>

#include "halv80/engine/key_input.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_requests.h"
#include "halv80/symbols/sym_modules.h"
#include "platform/host/host_text.h"

namespace {

constexpr u32 kCmInspect = 423, kCmSource = 468, kCmAddress = 469, kCmStackSymbol = 470, kCmStackAddress = 471;
constexpr std::size_t kSourceWidth = 20;  // the source position at the start of a backtrace line
constexpr u8 kTab = 0x09;
constexpr std::size_t kJumpColonColumn = 19;  // where the engine's jump looks for ": address"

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

namespace {

// The source line of a frame: the line whose code holds its address within
// its function. The innermost frame stands at its PC; a caller's frame stands
// at its call, whose return address is the byte after it (often the first
// byte of the next line's code), so the line looked for holds the byte before.
std::string source_position(u16 address, bool caller) {
  if (SymModules.ModuleCount == 0) return {};
  const u16 at = caller ? u16(address - 1) : address;
  StkFunction f;
  if (!stk_find_function(at, f)) return {};
  u16 line = 0;
  const char* file = sym_line_holding(at, f.start, line);
  return file != nullptr ? std::string(file) + ":" + std::to_string(line) : std::string();
}

}  // namespace

std::string win_backtrace_row(const BacktraceFrame& frame, u16 options) {
  std::string row;
  if (options & 0x0001) {
    row = host_cp932_cut(frame.position, kSourceWidth);
    row.resize(kSourceWidth, ' ');
  }
  if (options & 0x0002) {
    char address[8];
    std::snprintf(address, sizeof address, "%04X ", unsigned(frame.address));
    row += address;
  }
  return row + frame.line;
}

std::string win_backtrace_jump_text(const BacktraceFrame& frame, bool source) {
  if (source && !frame.position.empty()) return " " + frame.position;
  char address[8];
  std::snprintf(address, sizeof address, "%04X", unsigned(frame.address));
  return std::string(kJumpColonColumn, ' ') + ": " + address;
}

TBtraceWindow::TBtraceWindow(TMDIClient& client, std::string_view title)
    : TSubWindow(client, title, kChildBacktrace) {}

const ResponseEntry* TBtraceWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kBtraceTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void TBtraceWindow::RebuildLines() {
  // The build runs under the engine's error trap; a failure leaves the lines
  // built so far and its error for the status bar. An error already waiting
  // there must not keep the build from running, so it is set aside for the
  // build and stands again after it (before one of the build's own).
  const u16 waiting = Co.PendingError;
  Co.PendingError = 0;
  const u16 count = stk_build_backtrace();
  frames.assign(count, BacktraceFrame{});
  for (u16 n = 0; n < count; ++n) frames[n].line = stk_backtrace_line(n);
  // A second, silent walk gives each line its frame's code address: the
  // walk's PC before the step that made the line.
  co_call_guarded([&] {
    stk_walk_reset();
    for (u16 n = 0; n < count; ++n) {
      frames[n].address = Stk.WalkPc;
      frames[n].position = source_position(Stk.WalkPc, n != 0);
      if (Stk.Stopped || stk_walk_step(kWalkSilent) == 0) break;
    }
  });
  if (waiting != 0) Co.PendingError = waiting;
  lineCount = count;
}

u16 TBtraceWindow::LineText(u16 row, u32 line, std::string& buffer) {
  if (line < frames.size()) buffer = win_backtrace_row(frames[line], BacktraceDisplayFlags());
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
  if (!stopped() || lineCount == 0 || CursorLine() >= frames.size()) return;
  const std::string text = win_backtrace_jump_text(frames[CursorLine()], Lst.ListingMode == kListingSource);
  // the heartbeat gives the focus back to this window later
  TMDIChild* code = Frame.Children.consoleWindow;
  for (u16 i = 0; i < kChildCount; ++i)
    if (code && Frame.Children.windows[i] == code) win_lend_focus(windowIndex, i);
  // the frame's text is the key text the engine's jump reads
  sup_set_message_line(text, 0);
  const std::size_t n = std::min(text.size(), kKeyTextSize - 1);
  std::copy_n(text.data(), n, Keys.KeyText);
  Keys.KeyText[n] = '\0';
  ui_post_pseudo_key(PseudoKey::JumpToPosition);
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
