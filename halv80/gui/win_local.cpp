// The local window.
#include "halv80/gui/win_local.h"

#include <algorithm>
#include <cstring>

#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_watch.h"
#include "halv80/symbols/fmt_rows.h"

namespace {

constexpr u32 kCmWatch = 422;
constexpr u32 kCmInspect = 423;
constexpr u32 kCmOffset = 476;
constexpr u32 kCmExpand = 477;
constexpr u16 kExpressionBit = 0x8000;  // the model gives a row's expression for this bit on its index
constexpr u16 kShowLocation = 0x0001;   // LocalDisplayFlags: the location prefix
constexpr u32 kCtrlI = 0x09;
constexpr u32 kCtrlW = 0x17;

// Each command id has a handler and an enabler here; Find searches this table first and falls back
// to the base window's table.
constexpr ResponseEntry kLocalTable[] = {
    EvCommand<&TLocalWindow::CmInspect>(kCmInspect),
    EvCommandEnable<&TLocalWindow::CeRows>(kCmInspect),
    EvCommand<&TLocalWindow::CmWatch>(kCmWatch),
    EvCommandEnable<&TLocalWindow::CeRows>(kCmWatch),
    EvCommand<&TLocalWindow::CmExpand>(kCmExpand),
    EvCommandEnable<&TLocalWindow::CeExpand>(kCmExpand),
    EvCommand<&TLocalWindow::CmOffset>(kCmOffset),
    EvCommandEnable<&TLocalWindow::CeOffset>(kCmOffset),
};

// True only while the running bit of Run.ExecutionState is clear; the enablers below grey every
// command out during a run.
bool stopped() { return (Run.ExecutionState & kExecRunning) == 0; }

std::string model_text(u16 index) {
  // an expression (bit 15) fills up to kRowExpressionSize bytes, a row kRowTextSize
  char text[std::max(kRowTextSize, kRowExpressionSize) + 1]{};
  fmt_local_row_text(text, index);
  return std::string(text, strnlen(text, sizeof text - 1));
}

}  // namespace

// Only the location bit is taken from the frame's word; the formatter's other bits stay. For
// example, formatter 0x0006 and frame word 0x0001 give 0x0007.
TLocalWindow::TLocalWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildLocal) {
  // the engine's formatter reads the option; the frame's word keeps it in the project file
  FmtRows.LocalDisplayFlags = u16((FmtRows.LocalDisplayFlags & ~kShowLocation) | (LocalDisplayFlags() & kShowLocation));
}

TLocalWindow::~TLocalWindow() = default;

const ResponseEntry* TLocalWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kLocalTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void TLocalWindow::RebuildLines() {
  // A committed top above 65535 is clamped to 65535 rather than wrapped when narrowed to the
  // model's 16-bit position.
  u16 top = u16(std::min<u32>(committedTop, 0xFFFF));
  u16 caret = committedRow;
  lineCount = fmt_local_refresh(top, caret);
  // the model hands back the position last used in this function
  topLine = committedTop = top;
  cursorRow = committedRow = caret;
}

u16 TLocalWindow::LineText(u16 row, u32 line, std::string& buffer) {
  buffer = model_text(u16(line));
  // The cursor attribute goes only to a painted row that matches cursorRow; kRowNotPainted never
  // gets it.
  return row != kRowNotPainted && row == cursorRow ? kRowCursor : kRowNormal;
}

std::string TLocalWindow::CursorText(bool expression) const {
  const u32 line = CursorLine();
  // No text when there are no rows, when the cursor is past the last row, or when it is past
  // kRowSlots, so the index never reaches the expression bit.
  if (lineCount == 0 || line >= lineCount || line >= kRowSlots) return {};
  return model_text(u16(line | (expression ? kExpressionBit : 0)));
}

void TLocalWindow::ItemAction(u32 keys, const TPoint& point) {
  if (!sup_check_not_running()) return;
  // The base action moves the cursor to the clicked row first, so the expansion below acts on that
  // row.
  TSubWindow::ItemAction(keys, point);
  CmExpand();
}

bool TLocalWindow::OnChar(u32 character) {
  switch (character) {
    case kCtrlI: CmInspect(); return true;
    case kCtrlW: CmWatch(); return true;
    default: return false;
  }
}

void TLocalWindow::CmInspect() {
  if (!sup_check_not_running() || lineCount == 0) return;
  win_inspect_expression(*this, CursorText(true));
}

void TLocalWindow::CmWatch() {
  if (!sup_check_not_running() || lineCount == 0) return;
  win_watch_expression(CursorText(true));
}

void TLocalWindow::CmExpand() {
  if (!sup_check_not_running()) return;
  if (lineCount == 0 || CursorLine() >= lineCount) return;
  if (fmt_local_row_expand(1, u16(CursorLine())) != 0) ScrollToLine(1);
}

void TLocalWindow::CmOffset() {
  if (!sup_check_not_running()) return;
  // The bit is flipped in the formatter and then copied back into the frame's word, keeping the
  // two in step.
  FmtRows.LocalDisplayFlags ^= kShowLocation;
  LocalDisplayFlags() = u16((LocalDisplayFlags() & ~kShowLocation) | (FmtRows.LocalDisplayFlags & kShowLocation));
  ScrollToLine(0);
}

void TLocalWindow::CeRows(TCommandEnabler& ce) { ce.Enable(stopped() && lineCount != 0); }

void TLocalWindow::CeExpand(TCommandEnabler& ce) {
  // Expansion is offered only for a row whose plain text carries a marker by win_row_marker.
  ce.Enable(stopped() && lineCount != 0 && win_row_marker(CursorText(false)) != 0);
}

void TLocalWindow::CeOffset(TCommandEnabler& ce) {
  ce.Enable(stopped() && lineCount != 0);
  // The check mark follows the formatter's bit, not the frame's word.
  ce.SetCheck((FmtRows.LocalDisplayFlags & kShowLocation) != 0 ? 1 : 0);
}

// The index argument is unused, so every call makes the same kind of local window.
TMDIChild* make_local_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TLocalWindow(client, title);
}
