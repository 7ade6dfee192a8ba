// The inspect window and the frame's operation that opens one.
#include "halv80/gui/win_inspect.h"

#include <algorithm>
#include <cstring>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/key_input.h"
#include "halv80/engine/sup_bank.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/gui/dlg_inspect.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_frame.h"
#include "halv80/gui/win_requests.h"
#include "halv80/symbols/fmt_rows.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_app.h"
#include "platform/owl/owl_system.h"

// Shared by every inspect window: the radix the rows are formatted in, and the name and line count
// of the last range applied, which a new pointer or array window with the same name takes over.
InspectShared InspectState;

namespace {

// Command ids, routed through the table below; OnChar reaches the same handlers from letter and
// control keys.
constexpr u32 kCmWatch = 422;
constexpr u32 kCmInspect = 423;
constexpr u32 kCmView = 441;
constexpr u32 kCmRange = 442;
constexpr u32 kCmChange = 443;
constexpr u32 kCmRadix = 444;
constexpr u16 kErrorNoRow = 2;  // inspect on the heading row
// Control characters as OnChar receives them: Ctrl+V, Ctrl+W and Ctrl+Z, then tab, enter and
// escape.
constexpr u32 kCtrlV = 0x16;
constexpr u32 kCtrlW = 0x17;
constexpr u32 kCtrlZ = 0x1A;
constexpr u32 kTab = 0x09;
constexpr u32 kEnter = 0x0D;
constexpr u32 kEscape = 0x1B;
constexpr u32 kColumnsMax = 80;
// More lines than this are never shown (a count from the target's types).
constexpr u32 kLinesMax = 0x00FFFFFF;
// The two shared buffers that carry the new window's heading and name.
constexpr std::size_t kExpressionBufferSize = 1024;

// Searched by Find before TSubWindow's table. Watch and view share CeRow, and the radix toggle is
// enabled in every state.
constexpr ResponseEntry kInspectTable[] = {
    EvMessage<WM_SYSCOMMAND, &TInsWindow::EvSysCommand>(),
    EvMessage<WM_MDIACTIVATE, &TInsWindow::EvMDIActivate>(),
    EvMessage<WM_DESTROY, &TInsWindow::EvDestroy>(),
    EvCommand<&TInsWindow::CmInspect>(kCmInspect),
    EvCommandEnable<&TInsWindow::CeInspect>(kCmInspect),
    EvCommand<&TInsWindow::CmWatch>(kCmWatch),
    EvCommandEnable<&TInsWindow::CeRow>(kCmWatch),
    EvCommand<&TInsWindow::CmView>(kCmView),
    EvCommandEnable<&TInsWindow::CeRow>(kCmView),
    EvCommand<&TInsWindow::CmRange>(kCmRange),
    EvCommandEnable<&TInsWindow::CeRange>(kCmRange),
    EvCommand<&TInsWindow::CmChange>(kCmChange),
    EvCommandEnable<&TInsWindow::CeChange>(kCmChange),
    EvCommand<&TInsWindow::CmRadix>(kCmRadix),
    EvCommandEnable<&TInsWindow::CeAlways>(kCmRadix),
};

// Inspect windows destroyed while one of their handlers may still run: the
// objects go when the next inspect window is opened.
std::vector<TWindow*> Destroyed;

// Deletes only the queued windows that are still children of `client`; the others are just
// dropped. The queue is emptied in either case, so no pointer is deleted twice.
void bury_destroyed(TWindow& client) {
  for (TWindow* w : Destroyed) {
    const auto children = client.Children();
    // a window of an earlier frame went with that frame
    if (std::find(children.begin(), children.end(), w) != children.end()) delete w;
  }
  Destroyed.clear();
}

// Null when there is no chain or its head is not an inspect window.
TInsWindow* chain_head() { return dynamic_cast<TInsWindow*>(Frame.Children.inspectChainHead); }

// Truncates to kKeyTextSize - 1 bytes and always terminates, so an overlong expression is cut
// rather than overrunning Keys.KeyText.
void set_key_text(std::string_view text) {
  const std::size_t n = std::min(text.size(), kKeyTextSize - 1);
  std::memcpy(Keys.KeyText, text.data(), n);
  Keys.KeyText[n] = '\0';
}

// strnlen keeps the read within `size` even when the buffer has no terminator.
std::string text_of(const char* buffer, std::size_t size) {
  std::string_view t(buffer, strnlen(buffer, size));
  // a leading line break of the formatter's text is dropped
  if (!t.empty() && t.front() == '\n') t.remove_prefix(1);
  return std::string(t);
}

// The rows the window shows at creation for `kind` with `count` members or
// elements, the heading included.
u32 lines_for(u16 kind, u32 count, u32 areaSize, u32 elementSize) {
  // Worked cases: a struct of 5 members gives 6 lines; a pointer with count 0 gives 2; an array of
  // 40 bytes with 4-byte elements gives 11. Every case is capped at kLinesMax + 1.
  switch (kind) {
    case kInspectStruct: return std::min(count, kLinesMax) + 1;
    // a pointer that is no string still shows what it points to
    case kInspectPointer: return std::min(std::max<u32>(count, 1), kLinesMax) + 1;
    // an element type of no size: the element count the request gave
    case kInspectArray: return std::min(elementSize != 0 ? areaSize / elementSize : count, kLinesMax) + 1;
    default: return 1;
  }
}

// Repaints the data windows from index 0 to kChildLocal inclusive, skipping empty slots and
// minimized windows, so a changed value shows up everywhere.
void refresh_data_windows() {
  for (u16 i = 0; i <= kChildLocal; ++i)
    if (auto* w = dynamic_cast<TSubWindow*>(Frame.Children.windows[i]); w && !w->IsIconic()) w->ScrollToLine(1);
}

}  // namespace

TInsWindow::TInsWindow(TMDIClient& client, std::string_view title, const InspectRequest& request,
                       std::string_view text, std::string_view name, TPoint at)
    : TSubWindow(client, title, kChildInspect), at_(at) {
  firstDataRow = 1;
  ChildWindowTable& t = Frame.Children;
  // The window that was active when this one was made; Escape and minimize go back to it. The
  // index is clamped so it stays inside the table.
  returnWindow = t.windows[std::min<u16>(win_active_index(), kChildCount - 1)];
  // An unknown kind is shown as plain. Only an array keeps an element size.
  inspectKind = request.Kind >= kInspectPlain && request.Kind <= kInspectArray ? request.Kind : kInspectPlain;
  memberCount = request.Count;
  inspectItem = request.Item;
  std::copy(std::begin(request.MemberInfo), std::end(request.MemberInfo), std::begin(memberInfo));
  elementSize = inspectKind == kInspectArray ? request.ElementSize : 0;
  areaSize = request.AreaSize;
  headingText = text_of(text.data(), text.size());
  nameText = std::string(host_cp932_cut(name, kRowExpressionSize - 1));
  lineCount = lines_for(inspectKind, memberCount, areaSize, elementSize);
  // A pointer or array reopened under the name of the last range applied starts with that range's
  // line count. The first index is not carried over.
  if ((inspectKind == kInspectPointer || inspectKind == kInspectArray) && InspectState.rangeName == nameText &&
      InspectState.rangeLines != 0)
    lineCount = InspectState.rangeLines;
  // With only the heading, the cursor sits on row 0.
  cursorRow = lineCount > 1 ? 1 : 0;
  committedRow = cursorRow;
  // the chain: the first window takes the command language's radix
  if (TInsWindow* w = chain_head()) {
    while (w->nextInspect) w = w->nextInspect;
    // Appended at the tail, so the chain lists the windows in the order they were opened.
    w->nextInspect = this;
  } else {
    // A command radix of 10 stays decimal; any other value starts the chain in hexadecimal.
    InspectState.radix = Cmd.Radix == 10 ? 10 : 16;
    t.inspectChainHead = this;
  }
  // The inspect slot of the child table always names the newest window.
  t.windows[kChildInspect] = this;
  linked_ = true;
}

TInsWindow::~TInsWindow() {
  // a window deleted without its destroy message still leaves the chain
  if (linked_) Unlink();
  // Taken off the pending-delete queue so that bury_destroyed never deletes this object a second
  // time.
  std::erase(Destroyed, static_cast<TWindow*>(this));
}

const ResponseEntry* TInsWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kInspectTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void TInsWindow::SetupWindow() {
  TSubWindow::SetupWindow();
  // beside the row it came from: min(lines, 20) rows, two thirds of the
  // client's width, within the client area
  const TRect area = Parent() ? Parent()->GetClientRect() : TRect{0, 0, 640, 480};
  // Each cell is at least one pixel, so a zero metric cannot divide by zero.
  const int cw = std::max(1, CellWidth()), ch = std::max(1, CellHeight());
  const int visible = int(std::min(lineCount, kInspectRowsAtCreation));
  // Example: a 640-pixel client with 8-pixel cells gives 640/8*2/3+1 = 54 columns. The width is
  // capped at 80 columns.
  const int cols = std::min<int>(area.Width() / cw * 2 / 3 + 1, int(kColumnsMax));
  const int width = 2 * owl_system_metric(SM_CYFRAME) + cols * cw;
  const int height = 2 * owl_system_metric(SM_CYFRAME) + visible * ch + owl_system_metric(SM_CYCAPTION);
  // Pushed left or up until it fits inside the client area, but never past 0.
  int x = std::max(0, at_.x), y = std::max(0, at_.y);
  if (x + width > area.right) x = std::max(0, area.right - width);
  if (y + height > area.bottom) y = std::max(0, area.bottom - height);
  MoveWindow(TRect{x, y, x + width, y + height});
}

// ------------------------------------------------------------ rows

void TInsWindow::Format(u32 line, char* out) {
  // Cleared first, so a formatter that writes nothing leaves an empty row. The command radix is
  // swapped for the shared radix only for this call, and the formatters get a copy of the item.
  out[0] = '\0';
  const u16 saved = Cmd.Radix;
  Cmd.Radix = InspectState.radix;
  ExprValue item = inspectItem;
  if (inspectKind == kInspectStruct)
    fmt_print_struct_members(inspectKind, item, out, line - 1);
  else
    fmt_print_array_element(inspectKind, item, out, i32(firstIndex + line - 1), elementSize);
  Cmd.Radix = saved;
}

std::string TInsWindow::RowText(u32 line) {
  if (line == 0) {
    if (headingText.empty()) {
      char out[kRowTextSize + 1]{};
      const u16 saved = Cmd.Radix;
      Cmd.Radix = InspectState.radix;
      // The pending error is cleared so that only this call's failure is seen. It is put back as
      // it was when formatting succeeded, and the new error is kept when it failed.
      const u16 waiting = Co.PendingError;
      Co.PendingError = 0;
      fmt_print_named_value(0, inspectItem, out, nameText);
      const bool failed = Co.PendingError != 0 || FmtRows.Failed != 0;
      Co.PendingError = failed ? Co.PendingError : waiting;
      Cmd.Radix = saved;
      const std::string text = text_of(out, sizeof out - 1);
      // a heading made while the target could not be read is made again
      if (!failed) headingText = text;
      return text;
    }
    return headingText;
  }
  char out[kRowTextSize + 1]{};
  Format(line, out);
  return text_of(out, sizeof out - 1);
}

u16 TInsWindow::LineText(u16 row, u32 line, std::string& buffer) {
  // row 0 is the heading whatever the top line
  buffer = RowText(row == 0 ? 0 : line);
  // The cursor colour is only for a painted data row; search reads (kRowNotPainted) and the
  // heading stay normal.
  return row != kRowNotPainted && row != 0 && row == cursorRow ? kRowCursor : kRowNormal;
}

std::string TInsWindow::RowExpression(u32 line) {
  // The heading's expression is the window's own name.
  if (line == 0) return nameText;
  char text[kRowTextSize + 1]{};
  Format(line, text);
  char expression[kRowExpressionSize]{};
  // The buffer starts as the name, cut to fit. The builder extends it with the member or element
  // taken from the formatted row text.
  std::memcpy(expression, nameText.data(), std::min(nameText.size(), kRowExpressionSize - 1));
  const u16 saved = Cmd.Radix;
  Cmd.Radix = InspectState.radix;
  ExprValue item = inspectItem;
  const bool built = inspectKind == kInspectStruct
                         ? fmt_build_member_expression(inspectKind, item, expression, text)
                         : fmt_build_element_expression(inspectKind, item, expression, text, i32(firstIndex + line - 1));
  Cmd.Radix = saved;
  // An empty result means no expression could be built; the callers beep or refuse.
  return built ? std::string(expression, strnlen(expression, sizeof expression)) : std::string();
}

void TInsWindow::Refresh() {
  // Walks the whole chain, not just this window. Every heading is cleared so it is formatted
  // again; only created, non-minimized windows repaint.
  for (TInsWindow* w = chain_head(); w; w = w->nextInspect) {
    w->headingText.clear();
    if (w->IsCreated() && !w->IsIconic()) w->ScrollToLine(1);
  }
}

// ------------------------------------------------------------ commands

void TInsWindow::CmInspect() {
  if (!sup_check_not_running()) return;
  // The heading row, or a line past the end, raises error 2 instead of opening a window.
  if (cursorRow < firstDataRow || CursorLine() >= lineCount) {
    sup_raise_error(kErrorNoRow, 1);
    return;
  }
  if (IsZoomed()) SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  const u32 line = CursorLine();
  // building the row's expression records the row's value for the new window
  static char text[kExpressionBufferSize];
  static char expression[kExpressionBufferSize];
  const std::string built = RowExpression(line);
  if (built.empty()) {
    owl_beep();
    return;
  }
  // The heading comes from the request text that RowExpression's build just recorded.
  const std::string shown = text_of(ExpShow.Request.Text, sizeof ExpShow.Request.Text);
  std::snprintf(text, sizeof text, "%s", shown.c_str());
  std::snprintf(expression, sizeof expression, "%s", built.c_str());
  // One cell right of the left edge and one row below the cursor row, converted to MDI-client
  // coordinates. Negative values are clamped to 0 below.
  TPoint at = ClientToScreen(TPoint{CellWidth(), (cursorRow + 1) * CellHeight()});
  if (TWindow* mdi = Parent()) at = mdi->ScreenToClient(at);
  RequestBlock& r = Co.Request;
  r.p1 = u32(std::max(0, at.x));
  r.p2 = u32(std::max(0, at.y));
  r.p3_ptr = text;
  r.p4_ptr = expression;
  win_open_inspect_window();
}

void TInsWindow::CmWatch() {
  if (!sup_check_not_running() || CursorLine() >= lineCount) return;
  // On the heading row the whole window's name is watched.
  const std::string e = RowExpression(cursorRow == 0 ? 0 : CursorLine());
  if (e.empty()) {
    owl_beep();
    return;
  }
  set_key_text(e);
  ui_post_pseudo_key(PseudoKey::AddWatch);
}

void TInsWindow::CmView() {
  if (!sup_check_not_running() || CursorLine() >= lineCount) return;
  std::string row = RowText(cursorRow == 0 ? 0 : CursorLine());
  // without its first character (the blank before the type)
  if (!row.empty()) row.erase(0, 1);
  set_key_text(row);
  ui_post_pseudo_key(PseudoKey::PrintText);
}

void TInsWindow::CmRange() {
  if (inspectKind != kInspectPointer && inspectKind != kInspectArray) {
    owl_beep();
    return;
  }
  if (!sup_check_not_running()) return;
  char proposed[32];
  // Proposes the range now shown. With firstIndex 0 and 11 lines this is "0,9": one line is the
  // heading.
  std::snprintf(proposed, sizeof proposed, "%ld,%ld", long(i32(firstIndex)),
                long(i32(firstIndex + (lineCount >= 2 ? lineCount - 2 : 0))));
  InsRngDialog dialog(*this, proposed);
  dialog.RunModal();
}

bool TInsWindow::RowChangeable(u32 line) {
  if (line >= lineCount) return false;
  // Neither a whole struct nor a whole array can be changed from its heading.
  if (line == 0 && (inspectKind == kInspectStruct || inspectKind == kInspectArray)) return false;
  const std::string e = RowExpression(line);
  if (e.empty()) return false;
  // building the row recorded its kind: a struct or array row holds no value
  if (line != 0 && (ExpShow.Request.Kind == kInspectStruct || ExpShow.Request.Kind == kInspectArray)) return false;
  return exp_is_expandable(e) == 0;
}

void TInsWindow::CmChange() {
  if (!sup_check_not_running()) return;
  if (!RowChangeable(cursorRow == 0 ? 0 : CursorLine())) {
    owl_beep();
    return;
  }
  InsChgDialog dialog(*this);
  dialog.RunModal();
}

void TInsWindow::CmRadix() {
  // Decimal becomes hexadecimal, and any other radix becomes decimal. Every window in the chain is
  // redrawn in the new radix.
  InspectState.radix = InspectState.radix == 10 ? 16 : 10;
  Refresh();
}

void TInsWindow::CeInspect(TCommandEnabler& ce) { ce.Enable(cursorRow >= firstDataRow && lineCount > 1); }

void TInsWindow::CeRow(TCommandEnabler& ce) { ce.Enable(CursorLine() < lineCount); }

void TInsWindow::CeRange(TCommandEnabler& ce) {
  ce.Enable(inspectKind == kInspectPointer || inspectKind == kInspectArray);
}

void TInsWindow::CeChange(TCommandEnabler& ce) {
  // While the target runs, the row's expression is not built at all.
  if ((Run.ExecutionState & kExecRunning) != 0 || CursorLine() >= lineCount) {
    ce.Enable(false);
    return;
  }
  ce.Enable(RowChangeable(cursorRow == 0 ? 0 : CursorLine()));
}

bool TInsWindow::ApplyRange(std::string_view text) {
  i32 first = 0, last = 0;
  if (exp_eval_range(text, first, last) == 0) return false;
  // A negative first index is rejected and leaves the range unchanged.
  if (first < 0) return false;  // no element before the first
  const u32 a = u32(first);
  u32 top = 0;
  if (last != first) {
    // elements a to b inclusive (the range's end is b + 1)
    firstIndex = a;
    // Example: "3,7" gives firstIndex 3 and 6 lines, the heading plus elements 3 to 7.
    lineCount = u32(last) - a + 1;
  } else {
    // one index: the range grows to take it and the rows after it in
    const u32 oldLast = firstIndex + (lineCount >= 2 ? lineCount - 2 : 0);
    const u32 shown = rows > 1 ? rows : 2;
    const u32 end = std::max(oldLast, a + shown - 2);
    firstIndex = std::min(a, firstIndex);
    lineCount = end - firstIndex + 2;
    top = a - firstIndex;
  }
  lineCount = std::min(lineCount, kLinesMax + 1);
  InspectState.rangeName = nameText;
  // Recorded so that the next window opened under this name starts with this many lines.
  InspectState.rangeLines = lineCount;
  topLine = top;
  cursorRow = 1;
  committedRow = cursorRow;
  committedTop = topLine;
  const int wanted = int(std::min(lineCount, kInspectRowsAfterRange));
  // The window grows or shrinks by whole rows, up to kInspectRowsAfterRange. A minimized or
  // maximized window keeps its size.
  if (wanted != rows && !IsIconic() && !IsZoomed()) {
    const TRect area = Parent() ? Parent()->GetClientRect() : TRect{};
    TRect r = GetWindowRect();
    r.bottom += (wanted - rows) * CellHeight();
    if (!area.IsEmpty() && r.bottom > area.bottom) {
      // Moved up just enough to keep the bottom inside the client area, but never above its top
      // edge.
      const int up = std::min(r.top, r.bottom - area.bottom);
      r.top -= up;
      r.bottom -= up;
    }
    MoveWindow(r);
    ShowWindow(SW_SHOW);
  }
  ScrollToLine(1);
  return true;
}

bool TInsWindow::ApplyChange(std::string_view value) {
  const std::string e = RowExpression(cursorRow == 0 ? 0 : CursorLine());
  // a struct, union or array takes no single value (the evaluator would
  // write it over the first bytes)
  if (e.empty() || !RowChangeable(cursorRow == 0 ? 0 : CursorLine())) return false;
  // The value goes in as an assignment to the parenthesized row expression. A zero result from the
  // check means it failed, and nothing is refreshed.
  const std::string assignment = "(" + e + ")=" + std::string(value);
  if (exp_check_expression(assignment) == 0) return false;
  Refresh();
  refresh_data_windows();
  return true;
}

// ------------------------------------------------------------ keys, chain

bool TInsWindow::OnChar(u32 character) {
  // True for a key handled here, so the caller does not process it again.
  switch (character) {
    case kEscape: ReturnToOpener(); return true;
    case 'I': case 'i': case kTab: case kEnter: CmInspect(); return true;
    case 'W': case 'w': case kCtrlW: CmWatch(); return true;
    case 'V': case 'v': case kCtrlV: CmView(); return true;
    case 'R': case 'r': CmRange(); return true;
    case 'C': case 'c': CmChange(); return true;
    case 'Z': case 'z': case kCtrlZ: win_toggle_maximize(); return true;
    default: return false;
  }
}

void TInsWindow::ItemAction(u32 keys, const TPoint& point) {
  TSubWindow::ItemAction(keys, point);
  // A mouse click on the heading only selects. The keyboard path always inspects, and CmInspect
  // raises the error there.
  if (keys == kItemActionKeyboard || point.y / std::max(1, CellHeight()) >= firstDataRow) CmInspect();
}

void TInsWindow::ReturnToOpener() {
  if (IsZoomed()) SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  ChildWindowTable& t = Frame.Children;
  // A non-inspect opener is found through the child table. The inspect slot is skipped because it
  // only names the chain's newest window.
  for (u16 i = 0; i < kChildCount; ++i)
    if (returnWindow && t.windows[i] == returnWindow && i != kChildInspect) {
      win_activate_child(i);
      return;
    }
  // an inspect window it came from is its predecessor in the chain
  for (TInsWindow* w = chain_head(); w; w = w->nextInspect)
    if (w == returnWindow && w->IsCreated()) {
      w->BringWindowToTop();
      w->SetFocus();
      return;
    }
}

void TInsWindow::EvSysCommand(u32 command, const TPoint& point) {
  // The window never minimizes: focus goes back to its opener instead.
  if ((command & 0xFFF0) == SC_MINIMIZE) {
    ReturnToOpener();
    return;
  }
  ChildWindowTable& t = Frame.Children;
  const u16 opening = t.inspectOpening;
  // Other system commands run with inspectOpening set and then restored, so the activation they
  // cause does not close the chain.
  t.inspectOpening = 1;
  TQNWindow::EvSysCommand(command, point);
  t.inspectOpening = opening;
}

void TInsWindow::EvMDIActivate(TWindow* activated, TWindow* deactivated) {
  // Activating a window closes every window opened after it.
  if (activated == this) CloseSuccessors();
  TSubWindow::EvMDIActivate(activated, deactivated);
}

void TInsWindow::EvDestroy() {
  // Successors go before this window leaves the chain.
  CloseSuccessors();
  Unlink();
  DefaultProcessing();
}

void TInsWindow::CloseSuccessors() {
  TInsWindow* next = nextInspect;
  if (!next) return;
  // Cut off first, so next's own Unlink finds no predecessor and this window's link is not
  // changed.
  nextInspect = nullptr;
  ChildWindowTable& t = Frame.Children;
  t.windows[kChildInspect] = this;
  // the client activates another child as they go: that must not close
  // this window's part of the chain as well
  const u16 opening = t.inspectOpening;
  t.inspectOpening = 1;
  // Destroying next runs its EvDestroy, which closes its own successors. The linked_ check below
  // covers a window that was destroyed without that message.
  next->Destroy();
  t.inspectOpening = opening;
  if (next->linked_) next->Unlink();
  t.windows[kChildInspect] = this;
  // Queued rather than deleted, since a handler of next may still be running; the object goes when
  // the next window opens.
  Destroyed.push_back(next);
}

void TInsWindow::Unlink() {
  linked_ = false;
  ChildWindowTable& t = Frame.Children;
  TInsWindow* before = nullptr;
  for (TInsWindow* w = chain_head(); w; w = w->nextInspect) {
    if (w->nextInspect == this) before = w;
  }
  // The head moves on to the successor, and the predecessor skips this window.
  if (t.inspectChainHead == this) t.inspectChainHead = nextInspect;
  if (before) before->nextInspect = nextInspect;
  // The inspect slot falls back to the predecessor, or null when this was the first window.
  if (t.windows[kChildInspect] == this) t.windows[kChildInspect] = before;
}

// ------------------------------------------------------------ the frame's side

u16 win_inspect_window_count() {
  u16 n = 0;
  for (TInsWindow* w = chain_head(); w; w = w->nextInspect) ++n;
  return n;
}

void win_open_inspect_window() {
  ChildWindowTable& t = Frame.Children;
  if (!t.mainFrame) return;
  // Past kInspectWindowsMax open windows, a beep and no new window.
  if (win_inspect_window_count() >= kInspectWindowsMax) {
    owl_beep();
    return;
  }
  TMDICltNEW& client = t.mainFrame->Client();
  bury_destroyed(client);
  const RequestBlock& r = Co.Request;
  const InspectRequest& request = ExpShow.Request;
  // The pointers CmInspect left; when they are null, the request's own text and expression are
  // used.
  const char* text = r.p3_ptr ? static_cast<const char*>(r.p3_ptr) : request.Text;
  const char* name = r.p4_ptr ? static_cast<const char*>(r.p4_ptr) : request.Expression;
  const std::string heading(text, strnlen(text, kExpressionBufferSize - 1));
  const std::string expression(name, strnlen(name, kRowExpressionSize - 1));
  // the title: string 1007 and the bank the window looks through
  char suffix[kBankSuffixSize];
  sup_format_bank_suffix(suffix);
  const std::string title = std::string(res_string(kStrInspectTitle)) + suffix;
  // Held for the whole creation so that activating the new window closes no one. It is cleared to
  // 0 afterwards rather than restored.
  t.inspectOpening = 1;
  auto* w = new TInsWindow(client, title, request, heading, expression,
                           TPoint{int(std::min<u32>(r.p1, 0x7FFF)), int(std::min<u32>(r.p2, 0x7FFF))});
  w->SetMenuDescr(kMenuInspect, kChildMenuGroups);
  w->SetIcon(kMenuInspect);
  w->Create();
  // the new window takes the focus at once: the window it leaves must not
  // close the chain as it is deactivated
  w->BringWindowToTop();
  w->SetFocus();
  t.inspectOpening = 0;
}
