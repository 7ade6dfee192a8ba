// The data sub-window base.
#include "halv80/gui/win_sub.h"

#include <algorithm>
#include <cstring>

#include "halv80/gui/dlg_find.h"
#include "halv80/gui/gui_engine.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_app.h"
#include "platform/owl/owl_dc.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u16 kMouseBusy = 0x0E;  // a selection being dragged or auto-scrolled
// The scroll bar always runs from 0 to this value, and line positions are scaled to it in both
// directions (see UpdateScrollPos and the thumb case of EvVScroll).
constexpr u32 kThumbRange = 1000;
constexpr u32 kCmFind = 482;
constexpr u32 kCmFindNext = 483;
constexpr u8 kCtrlB = 0x02, kCtrlC = 0x03, kCtrlD = 0x04, kCtrlE = 0x05, kCtrlF = 0x06, kCtrlL = 0x0C,
             kCtrlM = 0x0D, kCtrlO = 0x0F, kCtrlQ = 0x11, kCtrlR = 0x12, kCtrlS = 0x13, kCtrlX = 0x18, kEsc = 0x1B;

// Inverts the RGB part and clears the top byte, e.g. 0x00FFFFFF gives 0x00000000; used for the
// cursor row of the active window and for the search match.
constexpr COLORREF complement(COLORREF c) { return ~c & 0x00FFFFFF; }

// Searched before TQNWindow's table in Find, so an entry here overrides the base class for the
// same message or command.
constexpr ResponseEntry kSubTable[] = {
    EvMessage<WM_LBUTTONDOWN, &TSubWindow::EvLButtonDown>(),
    EvMessage<WM_LBUTTONUP, &TSubWindow::EvLButtonUp>(),
    EvMessage<WM_LBUTTONDBLCLK, &TSubWindow::EvLButtonDblClk>(),
    EvMessage<WM_CHAR, &TSubWindow::EvChar>(),
    EvMessage<WM_VSCROLL, &TSubWindow::EvVScroll>(),
    EvMessage<WM_MDIACTIVATE, &TSubWindow::EvMDIActivate>(),
    EvMessage<WM_GETMINMAXINFO, &TSubWindow::EvGetMinMaxInfo>(),
    EvCommand<&TSubWindow::CmFind>(kCmFind),
    EvCommand<&TSubWindow::CmFindNext>(kCmFindNext),
    EvCommandEnable<&TSubWindow::CeFind>(kCmFind),
    EvCommandEnable<&TSubWindow::CeFindNext>(kCmFindNext),
};

}  // namespace

TSubWindow::TSubWindow(TMDIClient& client, std::string_view title, u16 index) : TQNWindow(client, title) {
  windowIndex = index;
  SetVScrollStyle();
  ApplyPlacement(0);
}

TSubWindow::~TSubWindow() = default;

const ResponseEntry* TSubWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kSubTable, message, id)) return e;
  return TQNWindow::Find(message, id);
}

// ------------------------------------------------------------ rows

u16 TSubWindow::GetRowText(u16 row, i32 line, std::string& buffer) {
  buffer.clear();
  // A line outside the list gives an empty buffer: 0xFFFF when the row is not being painted, else
  // a normal row.
  if (line < 0 || u32(line) >= lineCount) return row == kRowNotPainted ? 0xFFFF : kRowNormal;
  // An error already waiting for the status bar must not keep the row's
  // guarded reads from running, nor may a failed read of this row stay
  // behind as an error of its own: the row shows the failure's text instead.
  const u16 waiting = Co.PendingError;
  Co.PendingError = 0;
  u16 code = LineText(row, u32(line), buffer);
  if (Co.PendingError != 0) {
    buffer = sup_pending_error_text(Co.PendingError);
    // A failed read keeps the cursor mark but drops any other row code, so the error text is never
    // drawn in the highlight colour.
    code = code == kRowCursor ? kRowCursor : kRowNormal;
  }
  Co.PendingError = waiting;
  // Cuts to kRowTextMax at a length host_cp932_fit chooses, so no double-byte pair is split.
  buffer.resize(host_cp932_fit(buffer, kRowTextMax));
  return code;
}

// Fills the frame's shared row buffers with the row's text, blank-padded to min(columns,
// kSharedRowSize) cells. Every cell gets the row code for normal and cursor rows and 3 for any
// other code. Returns the cell count, or 0 when either shared buffer is too small.
u16 TSubWindow::GetCopyRow(u16 row) {
  if (Frame.SharedRowText.size() < kSharedRowSize || Frame.SharedRowAttributes.size() < kSharedRowSize) return 0;
  std::string text;
  const u16 code = GetRowText(row, i32(topLine + row), text);
  const std::size_t n = std::min<std::size_t>(columns, kSharedRowSize);
  text.resize(host_cp932_fit(text, n));  // a pair at the right edge leaves a blank
  const u8 attribute = code == kRowNormal || code == kRowCursor ? u8(code) : u8(3);
  for (std::size_t i = 0; i < n; ++i) {
    Frame.SharedRowText[i] = i < text.size() ? u8(text[i]) : u8(' ');
    Frame.SharedRowAttributes[i] = attribute;
  }
  return u16(n);
}

// Room for firstDataRow plus two rows, or fewer for a shorter non-empty list. With firstDataRow 1
// and 2 lines this gives 2 rows. An empty list keeps 3.
int TSubWindow::MinClientHeight() {
  u32 n = firstDataRow + 2u;
  if (lineCount != 0 && lineCount < n) n = lineCount;
  return int(n) * CellHeight();
}

// ------------------------------------------------------------ painting

void TSubWindow::PaintRow(TDC& dc, u16 row) {
  // Rows are not drawn while a selection is dragged or auto-scrolled.
  if (mouseState & kMouseBusy) return;
  std::string text;
  const u16 code = GetRowText(row, i32(topLine + row), text);
  const WindowLayoutRecord& r = Layout();
  COLORREF back = COLORREF(r.backgroundColour) & 0x00FFFFFF;
  COLORREF fore = COLORREF(r.textColour) & 0x00FFFFFF;
  if (code == kRowCursor) {
    // Stored as row + 1 so that 0 means no cursor row is on screen; EvMDIActivate repaints this
    // row when the activation changes.
    paintedCursorRow = u16(row + 1);
    if (isActive) {
      back = complement(back);
      fore = complement(fore);
    }
  } else {
    if (paintedCursorRow == row + 1) paintedCursorRow = 0;
    // Any code other than normal or cursor draws its text in the layout's highlight colour.
    if (code != kRowNormal) fore = COLORREF(r.highlightColour) & 0x00FFFFFF;
  }
  const int cw = CellWidth(), ch = CellHeight();
  const int y = row * ch;
  if (font) dc.SelectObject(*font);
  text.resize(host_cp932_fit(text, columns));  // never half a pair at the right edge
  // The whole row width is filled first, so the part right of short text shows the background.
  dc.FillRect(TRect{0, y, int(columns) * cw, y + ch}, back);
  if (!text.empty()) {
    dc.SetTextColor(fore);
    dc.SetBkColor(back);
    dc.SetBkMode(OPAQUE);
    dc.TextOut(0, y, text);
  }
  // the match of the last search, in swapped colours
  if (foundLine > 0 && u32(foundLine) == topLine + row + 1u) {
    dc.SetTextColor(complement(back));
    dc.SetBkColor(complement(fore));
    // A match starting before the last column is redrawn from the row's text, cut to the columns
    // left. Otherwise ">>>" in the last three columns marks a match beyond the right edge; with 80
    // columns and foundColumn 79 it goes at column 77.
    if (foundColumn + 1 < columns) {
      std::string match;
      GetRowText(row, i32(topLine + row), match);
      if (foundColumn < match.size()) {
        match = match.substr(foundColumn, foundLength);
        match.resize(host_cp932_fit(match, std::size_t(columns - foundColumn)));
        dc.TextOut(foundColumn * cw, y, match);
      }
    } else {
      const int at = columns >= 3 ? columns - 3 : 0;
      dc.TextOut(at * cw, y, ">>>");
    }
  }
}

// Paints only the rows the update rectangle touches. With a cell height of 16 and a rectangle from
// y 20 to 50, rows 1 to 3 are painted, stopping at the last line.
void TSubWindow::Paint(TDC& dc, bool, TRect& rect) {
  // while the program ends the rows cannot be read: the window keeps what it shows
  if (IsIconic() || Co.Exiting != 0) return;
  minimized = 0;
  const int ch = CellHeight(), cw = CellWidth();
  const int first = std::max(0, rect.top / ch);
  const int end = std::min<int>(rows, (rect.bottom + ch - 1) / ch);
  for (int row = first; row < end && topLine + u32(row) < lineCount; ++row) PaintRow(dc, u16(row));
  // below the last text row and right of the last column
  const TRect client = GetClientRect();
  const COLORREF back = COLORREF(Layout().backgroundColour) & 0x00FFFFFF;
  // The number of rows holding lines; the strips below them and right of the columns are filled
  // with the background.
  const u32 shown = lineCount > topLine ? std::min<u32>(lineCount - topLine, rows) : 0;
  const int bottom = int(shown) * ch;
  if (client.bottom > bottom) dc.FillRect(TRect{0, bottom, client.right, client.bottom}, back);
  if (client.right > columns * cw) dc.FillRect(TRect{columns * cw, 0, client.right, bottom}, back);
}

// Invalidates just this row's band without erasing, and UpdateWindow paints it at once.
void TSubWindow::RepaintRow(u16 row) {
  if (!IsCreated() || IsIconic()) return;
  const int ch = CellHeight();
  InvalidateRect(TRect{0, row * ch, GetClientRect().right, (row + 1) * ch}, false);
  UpdateWindow();
}

// ------------------------------------------------------------ cursor and scrolling

bool TSubWindow::CursorDown() {
  // Fails on the last line. Otherwise the cursor moves down a row, or the list scrolls a line when
  // the cursor is on the bottom row.
  if (cursorRow + topLine + 1 >= lineCount) return false;
  if (cursorRow + 1 < rows) ++cursorRow;
  else ++topLine;
  return true;
}

// The one-line keys (Up, Ctrl+E; Down, Ctrl+X): a scroll that reached the
// top redraws everything, any other move repaints the two rows.
void TSubWindow::LineUpKey(u16 oldRow, u32 oldTop) {
  if (CursorUp()) {
    Commit();
    ScrollToLine(1);
  } else {
    MoveCursor(oldRow, oldTop);
  }
}

void TSubWindow::LineDownKey(u16 oldRow, u32 oldTop) {
  CursorDown();
  MoveCursor(oldRow, oldTop);
}

// The cursor never goes above firstDataRow. Returns true only when this call scrolled topLine down
// to 0; a move within the window, or no move at the top, returns false.
bool TSubWindow::CursorUp() {
  if (cursorRow > firstDataRow) {
    --cursorRow;
    return false;
  }
  if (topLine == 0) return false;
  --topLine;
  return topLine == 0;
}

void TSubWindow::PageDown() {
  // A cursor on row 0 of a window with header rows comes back on the first data row.
  u16 keep = cursorRow;
  if (keep == 0 && firstDataRow != 0) keep = firstDataRow;
  // With the cursor on the bottom row, each CursorDown scrolls a line; that is up to rows -
  // firstDataRow lines, fewer at the list's end. The cursor row is then restored.
  cursorRow = rows > 0 ? u16(rows - 1) : 0;
  for (int i = firstDataRow; i < rows; ++i) CursorDown();
  cursorRow = keep;
  Commit();
  ScrollToLine(0);
}

void TSubWindow::PageUp() {
  u16 keep = cursorRow;
  if (keep == 0 && firstDataRow != 0) keep = firstDataRow;
  // The mirror of PageDown: from the first data row each CursorUp scrolls a line up.
  cursorRow = firstDataRow;
  for (int i = firstDataRow; i < rows; ++i) CursorUp();
  cursorRow = keep;
  Commit();
  ScrollToLine(0);
}

void TSubWindow::MoveCursor(u16 oldRow, u32 oldTop) {
  if (lineCount == 0) return;
  if (IsCreated() && !IsIconic()) {
    if (topLine != oldTop) {
      // A one-line scroll with the cursor row unchanged calls OnLineScrolled with 2 when the list
      // moved down and 0 when it moved up. Any scroll repaints the whole window; a move within the
      // page repaints only the old and new rows.
      if (cursorRow == oldRow && (topLine == oldTop + 1 || topLine + 1 == oldTop))
        OnLineScrolled(topLine > oldTop ? 2 : 0);
      Invalidate(false);
      UpdateWindow();
    } else {
      RepaintRow(oldRow);
      RepaintRow(cursorRow);
    }
  }
  Commit();
  UpdateScrollPos();
}

// Rebuilds the lines, then restores the committed position. A position past the end shows the last
// line on the bottom row; for example, 5 lines and 20 rows give topLine 0 and cursorRow 4. That
// case also forces the scroll-bar update.
void TSubWindow::ScrollToLine(int force) {
  RebuildLines();
  cursorRow = committedRow;
  topLine = committedTop;
  if (u32(cursorRow) + topLine >= lineCount) {
    topLine = lineCount > rows ? lineCount - rows : 0;
    cursorRow = lineCount != 0 ? u16(lineCount - topLine - 1) : 0;
    force = 1;
  }
  // The cursor is kept off the header rows whenever a data line exists below them.
  if (cursorRow < firstDataRow && firstDataRow < rows && topLine + firstDataRow < lineCount) cursorRow = firstDataRow;
  Commit();
  if (force && IsCreated()) {
    // The bar shows when the list is longer than the window or is scrolled. State 3 means shown, 0
    // hidden, and the range is set only when it appears.
    const bool show = lineCount > rows || topLine != 0;
    if (show && scrollBarState == 0) {
      SetScrollRange(0, int(kThumbRange), false);
      ShowScrollBar(true);
      scrollBarState = 3;
    } else if (!show && scrollBarState != 0) {
      ShowScrollBar(false);
      scrollBarState = 0;
    }
  }
  if (IsCreated()) RepaintAll();
  UpdateScrollPos();
}

void TSubWindow::UpdateScrollPos() {
  if (scrollBarState != 3 || !IsCreated()) return;
  int position = int(kThumbRange);
  // For 120 lines, 20 rows and topLine 50 this gives 50 * 1000 / 100 = 500; a fully shown last
  // page gives 1000. The u64 product avoids overflow.
  if (topLine + rows < lineCount) position = int(u64(topLine) * kThumbRange / (lineCount - rows));
  SetScrollPos(position, true);
}

void TSubWindow::GoToLine(u32 line) {
  if (lineCount == 0) return;
  line = std::min(line, lineCount - 1);
  if (line >= topLine + firstDataRow && line < topLine + rows) {
    const u16 oldRow = cursorRow;
    cursorRow = u16(line - topLine);
    MoveCursor(oldRow, topLine);
    return;
  }
  const u32 third = rows / 3u;
  u32 top = line > third ? line - third : 0;
  // a list shorter than the window starts at its first line
  top = lineCount > rows ? std::min(top, lineCount - rows) : 0;
  topLine = top;
  cursorRow = u16(line - top);
  if (rows > 0 && cursorRow >= rows) cursorRow = u16(rows - 1);
  Commit();
  ScrollToLine(0);
}

void TSubWindow::ShowFoundLine() {
  if (foundLine <= 0) return;
  GoToLine(u32(foundLine - 1));
}

// The line-up and line-down cases put the cursor at the window edge, so CursorUp or CursorDown
// scrolls instead of moving it, then restore its row.
void TSubWindow::EvVScroll(u32 code, u32 thumb) {
  const u16 keep = cursorRow;
  switch (code) {
    case SB_LINEUP:
      cursorRow = firstDataRow;
      CursorUp();
      cursorRow = keep;
      break;
    case SB_LINEDOWN:
      cursorRow = rows > 0 ? u16(rows - 1) : 0;
      CursorDown();
      cursorRow = keep;
      break;
    case SB_PAGEUP: PageUp(); return;
    case SB_PAGEDOWN: PageDown(); return;
    case SB_THUMBPOSITION:
      // The inverse of UpdateScrollPos: for 120 lines and 20 rows, thumb 500 gives topLine 50.
      topLine = lineCount > rows ? u32(u64(lineCount - rows) * std::min(thumb, kThumbRange) / kThumbRange) : 0;
      break;
    case SB_TOP: topLine = 0; break;
    case SB_BOTTOM: topLine = lineCount > rows ? lineCount - rows : 0; break;
    default: return;
  }
  if (lineCount <= rows) topLine = 0;
  Commit();
  ScrollToLine(0);
}

// Scrolls one line toward the top, moving the client pixels down a cell and the cursor down a row.
// Returns 0 when already at the top, else 1.
int TSubWindow::DragScrollUp() {
  if (topLine == 0) return 0;
  --topLine;
  if (cursorRow + 1 < rows) ++cursorRow;  // the cursor stays on its line
  Commit();
  const int ch = CellHeight();
  if (IsCreated()) ScrollWindow(0, ch, TRect{0, 0, GetClientRect().right, rows * ch});
  TQNWindow::DragScrollUp();
  UpdateScrollPos();
  return 1;
}

// Returns 0 once the last line is shown; otherwise it scrolls a line and moves the cursor up a
// row, but not above the first data row.
int TSubWindow::DragScrollDown() {
  if (topLine + rows >= lineCount) return 0;
  ++topLine;
  if (cursorRow > firstDataRow) --cursorRow;
  Commit();
  const int ch = CellHeight();
  if (IsCreated()) ScrollWindow(0, -ch, TRect{0, 0, GetClientRect().right, rows * ch});
  TQNWindow::DragScrollDown();
  UpdateScrollPos();
  return 1;
}

void TSubWindow::SelectionEnded() {
  if (rows > 0 && cursorRow >= rows) cursorRow = u16(rows - 1);
  Commit();
  RepaintAll();
}

void TSubWindow::UpdateLayout(u32 sizeType, const TSize& size) {
  const u16 before = rows;
  TQNWindow::UpdateLayout(sizeType, size);
  if (rows != before && rows > 0) {
    if (lineCount > rows) {
      if (cursorRow >= rows) {
        topLine += u32(cursorRow - (rows - 1));
        cursorRow = u16(rows - 1);
      }
    } else {
      cursorRow = u16(cursorRow + topLine);
      topLine = 0;
    }
  }
  Commit();
  OnColumnMove(1);
  ScrollToLine(1);
}

// ------------------------------------------------------------ item cursor

bool TSubWindow::OnColumnMove(u16) { return false; }

// At the last item the cursor wraps to item 0 of the next line, if there is one. OnColumnMove
// returns true when a derived window has handled the move; the base returns false, and MoveCursor
// repaints.
void TSubWindow::ItemRight() {
  if (itemsPerLine == 0) return;
  const u16 oldRow = cursorRow;
  const u32 oldTop = topLine;
  if (itemColumn + 1 < itemsPerLine) {
    ++itemColumn;
  } else if (CursorDown()) {
    itemColumn = 0;
  }
  if (!OnColumnMove(0)) MoveCursor(oldRow, oldTop);
}

// From item 0 the cursor goes to the last item of the previous line. The item changes only if the
// line did. A scroll that reached the top redraws everything.
void TSubWindow::ItemLeft() {
  if (itemsPerLine == 0) return;
  const u16 oldRow = cursorRow;
  const u32 oldTop = topLine;
  if (itemColumn > 0) {
    --itemColumn;
  } else {
    const u32 line = CursorLine();
    const bool top = CursorUp();
    if (CursorLine() != line) itemColumn = u16(itemsPerLine - 1);
    if (top) {
      Commit();
      if (!OnColumnMove(0)) ScrollToLine(1);
      return;
    }
  }
  if (!OnColumnMove(0)) MoveCursor(oldRow, oldTop);
}

// ------------------------------------------------------------ keys

namespace {

// The child index of the code window that shows the engine's code pane.
int console_index() {
  // Returns -1 when no child is the console window; empty slots are skipped, so a null
  // consoleWindow never matches.
  const ChildWindowTable& t = Frame.Children;
  for (u16 i = 0; i < kChildCount; ++i)
    if (t.windows[i] && t.windows[i] == t.consoleWindow) return i;
  return -1;
}

}  // namespace

void TSubWindow::KeyDown(u32 key, u32 repeat, u32 flags) {
  TQNWindow::KeyDown(key, repeat, flags);
  // Ctrl+Alt combinations and keys pressed during a mouse drag are ignored after the base
  // handling.
  if (lastModifiers == (kKeyCtrl | kKeyAlt) || (mouseState & kMouseBusy)) return;
  const u16 oldRow = cursorRow;
  const u32 oldTop = topLine;
  switch (key) {
    case VK_HOME:
    case VK_CLEAR:
      if (const int i = console_index(); i >= 0) win_activate_child(u16(i));
      break;
    case VK_PRIOR: PageUp(); break;
    case VK_NEXT: PageDown(); break;
    case VK_LEFT: ItemLeft(); break;
    case VK_RIGHT: ItemRight(); break;
    case VK_UP:
      LineUpKey(oldRow, oldTop);
      break;
    case VK_DOWN:
      LineDownKey(oldRow, oldTop);
      break;
    case VK_INSERT:
      if (lastModifiers & kKeyCtrl) CmPageCopy();
      else OnInsKey();
      break;
    case VK_DELETE: OnDelKey(); break;
    case VK_F1: OnF1(); break;
    case VK_F1 + 1: OnF2(); break;
    case VK_F1 + 2: OnF3(); break;
    case VK_F1 + 3: OnF4(); break;
    case VK_F1 + 4: OnF5(); break;
    case VK_F1 + 5: OnF6(); break;
    case VK_F1 + 6: OnF7(); break;
    case VK_F1 + 7: OnF8(); break;
    case VK_F1 + 8: OnF9(); break;
    case VK_F10:
      if (lastModifiers == kKeyAlt) {
        // Alt+F10 opens the context menu by a right press a third of the way across, at the lower
        // edge of the cursor row.
        const TPoint at{(columns / 3 + 1) * CellWidth(), (cursorRow + 1) * CellHeight()};
        EvRButtonDown(0, at);
      } else {
        OnF10();
      }
      break;
    default: break;
  }
}

void TSubWindow::EvChar(u32 character, u32 repeat, u32 flags) {
  if (KeyGoesBack(WM_CHAR, character, repeat, flags)) return;
  if (mouseState & kMouseBusy) return;
  u8 c = u8(character);
  // after Ctrl+Q a letter counts as its control key ("Ctrl+QF" in the menus)
  const bool quick = quickPrefix != 0;
  quickPrefix = 0;
  if (quick) {
    // Clearing bit 0x20 upper-cases the letter, and & 0x1F gives its control code: 'f' (0x66)
    // becomes 'F' (0x46), then 0x06, Ctrl+F. Quick keys bypass OnChar.
    if (const u8 upper = u8(c & ~0x20); upper >= 'A' && upper <= 'Z') c = u8(upper & 0x1F);
  } else if (OnChar(character)) {
    return;
  }
  const u16 oldRow = cursorRow;
  const u32 oldTop = topLine;
  switch (c) {
    case kCtrlB: win_cycle_focus(1); break;
    case kCtrlO: win_cycle_focus(0); break;
    case kCtrlC:
      // Ctrl+QC goes to the last line, and Ctrl+QR to line firstDataRow.
      if (quick) GoToLine(lineCount ? lineCount - 1 : 0);
      else PageDown();
      break;
    case kCtrlR:
      if (quick) GoToLine(firstDataRow);
      else PageUp();
      break;
    case kCtrlE:
      LineUpKey(oldRow, oldTop);
      break;
    case kCtrlX:
      LineDownKey(oldRow, oldTop);
      break;
    case kCtrlS: ItemLeft(); break;
    case kCtrlD: ItemRight(); break;
    case kCtrlF: SearchLines(false); break;
    case kCtrlL: SearchLines(true); break;
    case kCtrlM: ItemAction(kItemActionKeyboard, TPoint{0, 0}); break;
    case kCtrlQ: quickPrefix = 1; break;
    case kEsc: ui_post_run_action(RunAction::ForceBreak); break;
    default: break;
  }
}

void TSubWindow::OnF1() { win_toggle_maximize(); }
void TSubWindow::OnF2() { win_cycle_focus((lastModifiers & kKeyCtrl) ? 1 : 0); }
void TSubWindow::OnF4() { SearchLines((lastModifiers & kKeyCtrl) != 0); }
void TSubWindow::OnF5() { ui_post_run_action(RunAction::Go); }
void TSubWindow::OnF8() { ui_post_run_action(RunAction::Trace); }
void TSubWindow::OnF10() { ui_post_run_action(RunAction::Step); }

// ------------------------------------------------------------ search

void TSubWindow::SearchLines(bool again) {
  // Searching works only while the target is stopped. A cancelled dialog leaves the search text
  // and direction unchanged.
  if (!sup_check_not_running()) return;
  if (!again) {
    // a new search: its text and direction from the search dialog, then the
    // lines from the cursor's line on, its column not skipped
    std::string text = win_search_text();
    u16 direction = searchDirection;
    if (!dlg_find_show(this, text, direction)) return;
    win_set_search_text(text);
    searchDirection = direction;
    previousFoundLine = 0;
  }
  if (lineCount == 0) return;
  // the text is the kept one now: the character-cell search is asked to run again with it
  if (Search(1, i32(CursorLine()), i32(lineCount)) != 0) {
    ShowFoundLine();
    // The shown match is kept as previousFoundLine, and foundLine is reset to 0.
    previousFoundLine = foundLine;
    foundLine = 0;
  }
}

void TSubWindow::CeFind(TCommandEnabler& ce) { ce.Enable((Run.ExecutionState & kExecRunning) == 0); }

void TSubWindow::CeFindNext(TCommandEnabler& ce) {
  ce.Enable((Run.ExecutionState & kExecRunning) == 0 && !win_search_text().empty());
}

// ------------------------------------------------------------ mouse and activation

void TSubWindow::ItemAction(u32 keys, const TPoint& point) {
  // A double click on another row than the pressed one first replays a press and release, so the
  // cursor reaches that row before the action. A keyboard action skips this.
  if (keys != kItemActionKeyboard && point.y / CellHeight() != clickRow) {
    TQNWindow::EvLButtonDown(keys, point);
    EvLButtonUp(keys, point);
  }
  mouseState = kMouseIdle;
}

void TSubWindow::SelectAt(const TPoint& point) {
  // A negative y counts as row 0, and the cell height is taken as at least 1. Clicks on header
  // rows or an empty list do nothing. The cursor steps toward the clicked row, stopping at the
  // last line.
  const int row = std::max(0, point.y) / std::max(1, CellHeight());
  if (row < firstDataRow || lineCount == 0) return;
  const u16 oldRow = cursorRow;
  const u32 oldTop = topLine;
  const int target = std::min<int>(row, rows > 0 ? rows - 1 : 0);
  while (cursorRow < target && CursorDown()) {
  }
  while (cursorRow > target && cursorRow > firstDataRow) CursorUp();
  MoveCursor(oldRow, oldTop);
}

void TSubWindow::EvLButtonDown(u32 modifiers, const TPoint& point) {
  // A press that activates the window selects at once; other presses select on release, if the
  // mouse is armed.
  const bool activation = ActivationPress();
  TQNWindow::EvLButtonDown(modifiers, point);
  if (activation) SelectAt(point);
}

void TSubWindow::EvLButtonUp(u32 modifiers, const TPoint& point) {
  if (mouseState & kMouseArmed) SelectAt(point);
  TQNWindow::EvLButtonUp(modifiers, point);
}

void TSubWindow::EvLButtonDblClk(u32 modifiers, const TPoint& point) { ItemAction(modifiers, point); }

void TSubWindow::EvMDIActivate(TWindow* activated, TWindow* deactivated) {
  // The cursor row is repainted, so it switches between inverted and plain colours with the
  // activation.
  isActive = activated == this ? 1 : 0;
  if (paintedCursorRow != 0 && lineCount != 0 && !IsIconic()) RepaintRow(u16(paintedCursorRow - 1));
  TQNWindow::EvMDIActivate(activated, deactivated);
}

void TSubWindow::EvGetMinMaxInfo(TMinMaxInfo& info) {
  // The minimum track height is two frame borders, the caption and MinClientHeight.
  info.minTrackSize.cy = 2 * owl_system_metric(SM_CYFRAME) + owl_system_metric(SM_CYCAPTION) + MinClientHeight();
  DefaultProcessing();
}
