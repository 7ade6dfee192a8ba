// The watch window, and the row helpers it shares with the local window.
#include "halv80/gui/win_watch.h"

#include <algorithm>
#include <cstring>

#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/dlg_inswatch.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "halv80/gui/win_requests.h"
#include "halv80/engine/key_input.h"
#include "halv80/symbols/fmt_rows.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kCmWatch = 422;
constexpr u32 kCmInspect = 423;
constexpr u32 kCmCancel = 472;
constexpr u32 kCmCancelAll = 473;
constexpr u32 kCmAddWatch = 474;
constexpr u32 kCmExpand = 475;
constexpr u16 kExpressionBit = 0x8000;  // the model gives a row's expression for this bit on its index
constexpr u32 kCtrlI = 0x09;
constexpr u32 kCtrlW = 0x17;

constexpr ResponseEntry kWatchTable[] = {
    EvCommand<&TWatchWindow::CmInspect>(kCmInspect),
    EvCommandEnable<&TWatchWindow::CeInspect>(kCmInspect),
    EvCommand<&TWatchWindow::CmWatch>(kCmWatch),
    EvCommandEnable<&TWatchWindow::CeWatch>(kCmWatch),
    EvCommand<&TWatchWindow::CmExpand>(kCmExpand),
    EvCommandEnable<&TWatchWindow::CeExpand>(kCmExpand),
    EvCommand<&TWatchWindow::CmAddWatch>(kCmAddWatch),
    EvCommandEnable<&TWatchWindow::CeAddWatch>(kCmAddWatch),
    EvCommand<&TWatchWindow::CmCancel>(kCmCancel),
    EvCommandEnable<&TWatchWindow::CeCancel>(kCmCancel),
    EvCommand<&TWatchWindow::CmCancelAll>(kCmCancelAll),
    EvCommandEnable<&TWatchWindow::CeCancelAll>(kCmCancelAll),
};

bool stopped() { return (Run.ExecutionState & kExecRunning) == 0; }

// The key text the command side reads with the inspect and watch keys.
void set_key_text(std::string_view text) {
  const std::size_t n = std::min(text.size(), kKeyTextSize - 1);
  std::memcpy(Keys.KeyText, text.data(), n);
  Keys.KeyText[n] = '\0';
}

std::string model_text(u16 index) {
  // an expression (bit 15) fills up to kRowExpressionSize bytes, a row kRowTextSize
  char text[std::max(kRowTextSize, kRowExpressionSize) + 1]{};
  fmt_watch_row_text(text, index);
  return std::string(text, strnlen(text, sizeof text - 1));
}

}  // namespace

char win_row_marker(std::string_view row) {
  std::size_t p = row.find_first_not_of(' ');
  if (p == std::string_view::npos) return 0;
  // a watch's main row: its number, then '|' and the marker
  std::size_t q = p;
  while (q < row.size() && row[q] >= '0' && row[q] <= '9') ++q;
  if (q > p && q < row.size() && row[q] == '|') p = q + 1;
  if (p < row.size() && (row[p] == '+' || row[p] == '-')) return row[p];
  return 0;
}

bool win_watch_main_row(std::string_view row) { return row.size() > 2 && row[1] != ' ' && row[2] == '|'; }

u16 win_watch_row_number(std::string_view row) {
  if (!win_watch_main_row(row)) return 0;
  u16 n = 0;
  for (std::size_t i = 0; i < 2; ++i)
    if (row[i] >= '0' && row[i] <= '9') n = u16(n * 10 + (row[i] - '0'));
  return n;
}

void win_inspect_expression(TSubWindow& w, std::string_view expression) {
  sup_set_message_line(expression, 0);
  set_key_text(expression);
  // the inspect window opens below the cursor row's first cell
  TPoint at = w.ClientToScreen(TPoint{w.CellWidth(), (w.cursorRow + 1) * w.CellHeight()});
  if (TWindow* mdi = w.Parent()) at = mdi->ScreenToClient(at);
  Co.Request.p1 = u32(std::max(at.x, 0));
  Co.Request.p2 = u32(std::max(at.y, 0));
  ui_post_pseudo_key(PseudoKey::ShowValue);
}

void win_watch_expression(std::string_view expression) {
  set_key_text(expression);
  ui_post_pseudo_key(PseudoKey::AddWatch);
}

TWatchWindow::TWatchWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildWatch) {}

TWatchWindow::~TWatchWindow() = default;

const ResponseEntry* TWatchWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kWatchTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void TWatchWindow::RebuildLines() {
  lineCount = fmt_watch_refresh();
  // a watch was just added from another window: the cursor on it
  if (Service.pendingViewRequest != 0 && lineCount != 0) {
    const u32 fit = rows > firstDataRow ? rows : 1;
    topLine = lineCount > fit ? lineCount - fit : 0;
    cursorRow = u16(lineCount - 1 - topLine);
    committedRow = cursorRow;
    committedTop = topLine;
  }
}

u16 TWatchWindow::LineText(u16 row, u32 line, std::string& buffer) {
  buffer = model_text(u16(line));
  if (row == kRowNotPainted) return kRowNormal;
  if (row != cursorRow) return kRowNormal;
  cursorRowText = buffer;
  return kRowCursor;
}

std::string TWatchWindow::CursorText(bool expression) const {
  if (lineCount == 0) return {};
  const u32 line = CursorLine();
  if (line >= lineCount || line >= kRowSlots) return {};
  return model_text(u16(line | (expression ? kExpressionBit : 0)));
}

void TWatchWindow::ItemAction(u32 keys, const TPoint& point) {
  if (!sup_check_not_running()) return;
  TSubWindow::ItemAction(keys, point);
  CmExpand();
}

bool TWatchWindow::OnChar(u32 character) {
  switch (character) {
    case kCtrlI: CmInspect(); return true;
    case kCtrlW: CmWatch(); return true;
    default: return false;
  }
}

void TWatchWindow::CmInspect() {
  if (!sup_check_not_running()) return;
  if (FmtRows.WatchCount == 0) {
    owl_beep();
    return;
  }
  win_inspect_expression(*this, CursorText(true));
}

void TWatchWindow::CmWatch() {
  if (!sup_check_not_running()) return;
  // a member or element row becomes a watch of its own
  const u16 count = FmtRows.WatchCount;
  if (count == 0 || count >= kWatchWindowMax || win_watch_main_row(CursorText(false))) {
    owl_beep();
    return;
  }
  win_watch_expression(CursorText(true));
}

void TWatchWindow::CmExpand() {
  if (!sup_check_not_running()) return;
  if (lineCount == 0 || CursorLine() >= lineCount) return;
  if (fmt_watch_row_expand(1, u16(CursorLine())) != 0) ScrollToLine(1);
}

void TWatchWindow::CmAddWatch() {
  if (!sup_check_not_running()) return;
  if (FmtRows.WatchCount >= kWatchWindowMax) {
    owl_beep();
    return;
  }
  // the dialog comes back while the command side refuses the expression
  for (;;) {
    std::string text;
    InsWatchString dialog(this, 0, text);
    InsWatchString* outer = InsWatchString::Current;
    InsWatchString::Current = &dialog;
    dialog.RunModal();  // with its field taking the keys
    InsWatchString::Current = outer;
    if (text.empty()) return;
    if (!app_is_system_error(Co.PendingError)) Co.PendingError = 0;
    set_key_text(text);
    Sup.SuppressOnce = 1;  // a refusal is told by the one-shot being used up, not by a box
    ui_post_pseudo_key(PseudoKey::AddWatch);
    // the base's key handling only: the code window's own would hand the
    // focus to the command window, where the engine's key cursor stands
    if (auto* code = dynamic_cast<TMainWindow*>(Frame.Children.consoleWindow)) code->TMainWindow::HandleKey();
    const bool failed = Sup.SuppressOnce == 0;
    Sup.SuppressOnce = 0;
    if (!failed) return;
  }
}

void TWatchWindow::CmCancel() {
  if (!sup_check_not_running()) return;
  const std::string row = CursorText(false);
  if (FmtRows.WatchCount == 0 || !win_watch_main_row(row)) {
    owl_beep();
    return;
  }
  sup_run_core_request(row.substr(0, 2), CoreRequest::CancelWatch);
  ScrollToLine(1);
}

void TWatchWindow::CmCancelAll() {
  if (!sup_check_not_running()) return;
  if (FmtRows.WatchCount == 0) {
    owl_beep();
    return;
  }
  sup_run_core_request("*", CoreRequest::CancelWatch);
  ScrollToLine(1);
}

void TWatchWindow::CeInspect(TCommandEnabler& ce) { ce.Enable(stopped() && FmtRows.WatchCount != 0); }

void TWatchWindow::CeExpand(TCommandEnabler& ce) {
  ce.Enable(stopped() && FmtRows.WatchCount != 0 && win_row_marker(CursorText(false)) != 0);
}

void TWatchWindow::CeWatch(TCommandEnabler& ce) {
  // as the command: a member or element row, while the list has room
  ce.Enable(stopped() && FmtRows.WatchCount != 0 && FmtRows.WatchCount < kWatchWindowMax &&
            !win_watch_main_row(CursorText(false)));
}

void TWatchWindow::CeAddWatch(TCommandEnabler& ce) { ce.Enable(stopped() && FmtRows.WatchCount < kWatchWindowMax); }

void TWatchWindow::CeCancel(TCommandEnabler& ce) {
  ce.Enable(stopped() && FmtRows.WatchCount != 0 && win_watch_main_row(CursorText(false)));
}

TMDIChild* make_watch_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TWatchWindow(client, title);
}
