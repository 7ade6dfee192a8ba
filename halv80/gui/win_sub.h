// The data sub-window base: the common base of the data windows (register,
// stack, backtrace, watch, local, memory, ...). TSubWindow turns the
// character-cell window into a scrolling list of text lines with a row
// cursor: a derived window supplies the line count and the text of a line
// (and, where it has one, the action on a line); the base paints the rows in
// the window's colours, moves the cursor by keyboard, mouse and scroll bar,
// searches the lines, copies them, and redraws after each stop of the target
// when the frame refreshes its views.
//
// Registration of a data window (the one place a new data window is added):
//   1. a factory `TMDIChild* make_xxx_window(TMDICltNEW&, u16 index,
//      std::string_view title)` that constructs the window with its child
//      index (kChildWatch ... kChildBacktrace below);
//   2. one line in win_register_data_windows() (win_sub_registry.cpp) that
//      installs the factory for that index.
// The frame then makes the window at start in its saved rank, titled with
// string 950 + index, with menu 4096 + index (res_menus.cpp) merged while it
// is active. Its placement, colours and font live in the layout record
// Frame.Children.layout[index], which the project file's %SYS and %USR1-3
// sections save and restore (prj_layout.cpp) like every other window's; its
// display-option word, where it has one, is one of Frame.ViewOptionWords
// ("OptWin Status"). The window bar's buttons, the Window menu's items and
// the Ctrl+Alt keys activate entry `index` once it exists (app_mdi.cpp,
// win_cells.cpp); a Refresh request of the command side refreshes entries 0
// to 6 through Refresh().
#pragma once

#include <string>
#include <string_view>

#include "halv80/gui/win_cells.h"
#include "halv80/gui/win_mdi.h"

// Child indexes of the data windows not named in win_frame.h.
constexpr u16 kChildMemory = 1;
constexpr u16 kChildStack = 3;
constexpr u16 kChildLocal = 4;
constexpr u16 kChildBacktrace = 5;

// The display-option words of the data windows, read by the engine's line
// formatters and toggled by the windows' commands. They are the frame's
// ViewOptionWords, so that the project file keeps them.
constexpr std::size_t kViewOptionRegister = 0;   // bit 0 decimal, 1 memory, 2 symbol, 9 MMU rows
constexpr std::size_t kViewOptionBacktrace = 1;  // bit 0 source column, bit 1 address column
constexpr std::size_t kViewOptionStack = 2;      // bit 0 symbol column, bit 1 address column
constexpr std::size_t kViewOptionLocal = 3;      // the local window's options
inline u16& RegisterDisplayFlags() { return Frame.ViewOptionWords[kViewOptionRegister]; }
inline u16& BacktraceDisplayFlags() { return Frame.ViewOptionWords[kViewOptionBacktrace]; }
inline u16& StackDisplayFlags() { return Frame.ViewOptionWords[kViewOptionStack]; }
inline u16& LocalDisplayFlags() { return Frame.ViewOptionWords[kViewOptionLocal]; }

// Row colour codes that LineText returns: normal, the cursor line (drawn
// inverted while the window is active), anything else highlighted.
constexpr u16 kRowNormal = 7;
constexpr u16 kRowCursor = 0x70;
constexpr u16 kRowHighlight = 3;
// The row argument of LineText (and GetRowText) for a line that is not being
// painted: the search and the copy ask for texts this way.
constexpr u16 kRowNotPainted = 0xFFFF;
// A row's text is cut to this many bytes.
constexpr std::size_t kRowTextMax = 1023;
// ItemAction's keys for Enter (not a mouse click).
constexpr u32 kItemActionKeyboard = 65535;

class TSubWindow : public TQNWindow {
 public:
  // The window of child entry `index` (its layout record, colours and font).
  // A derived constructor sets firstDataRow, itemsPerLine and the starting
  // cursor where they are not 0; the base takes the placement.
  TSubWindow(TMDIClient& client, std::string_view title, u16 index);
  ~TSubWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  // "TSubWindow"; each data window returns its own class name.
  virtual std::string_view GetClassName() const { return "TSubWindow"; }

  // ---- what a derived window supplies
  // Rebuilds what the line count depends on and sets lineCount. Runs at the
  // start of every ScrollToLine (so on each refresh after a stop). Base:
  // nothing (a fixed count set by the constructor).
  virtual void RebuildLines() {}
  // The text of line `line` (0 <= line < lineCount) into `buffer`, and its
  // colour code (kRowNormal, kRowCursor, else highlighted). `row` is the
  // window row being painted, or kRowNotPainted for the search and copy.
  // Engine reads that fail under the engine's error trap are caught by the
  // base, which shows the error's text instead.
  virtual u16 LineText(u16 row, u32 line, std::string& buffer) = 0;
  // The action on the cursor line: Enter (keys kItemActionKeyboard) or a
  // double click with its key flags at `point`. Base: the click handling only.
  virtual void ItemAction(u32 keys, const TPoint& point);
  // Hooks after the item cursor moved (flag 1: after a relayout; true when
  // the hook redrew) and after a one-line scroll (0 up, 2 down).
  virtual bool OnColumnMove(u16 flag);
  virtual void OnLineScrolled(u16 direction) { (void)direction; }
  // A click at `point` chooses what it lies on: base, the cursor to its row
  // (data rows only) with a repaint.
  virtual void SelectAt(const TPoint& point);
  // Letter and other character keys a derived window handles before the
  // base's control keys; true when taken.
  virtual bool OnChar(u32 character) { (void)character; return false; }
  virtual void OnInsKey() {}
  virtual void OnDelKey() {}
  // Function keys F1 to F10 (see the defaults in the .cpp); `modifiers` is
  // lastModifiers (Shift 1, Alt 8, Ctrl 16).
  virtual void OnF1();
  virtual void OnF2();
  virtual void OnF3() {}
  virtual void OnF4();
  virtual void OnF5();
  virtual void OnF6() {}
  virtual void OnF7() {}
  virtual void OnF8();
  virtual void OnF9() {}
  virtual void OnF10();

  // ---- the rows as the character-cell base sees them
  // `row` the window row (kRowNotPainted from the search), `line` the line
  // index. Lines outside 0..lineCount-1 give 0xFFFF with an empty text for
  // the search (its end) and kRowNormal with an empty text for a painted
  // row; the others come from LineText.
  u16 GetRowText(u16 row, i32 line, std::string& buffer) final;
  // Window row `row` into the frame's shared row buffers, padded with blanks
  // to the column count, the colour code as its attribute; the length.
  u16 GetCopyRow(u16 row) override;
  int DragScrollUp() override;
  int DragScrollDown() override;
  void SelectionEnded() override;
  int MinClientHeight() override;
  void UpdateLayout(u32 sizeType, const TSize& size) override;
  void KeyDown(u32 key, u32 repeat, u32 flags) override;
  // A refresh by the frame (after a stop, a Refresh request): ScrollToLine (1).
  void Refresh() override { ScrollToLine(1); }
  void Paint(TDC& dc, bool erase, TRect& rect) override;

  // ---- operations for the derived windows
  // The cursor's line (top + cursor row).
  u32 CursorLine() const { return topLine + cursorRow; }
  // Line movers; CursorUp returns true when the top reached 0 on a scroll
  // (the caller then redraws everything), CursorDown true when it moved.
  bool CursorUp();
  bool CursorDown();
  void PageUp();
  void PageDown();
  // Repaints after the cursor moved from (oldRow, oldTop) and commits it.
  void MoveCursor(u16 oldRow, u32 oldTop);
  void LineUpKey(u16 oldRow, u32 oldTop);
  void LineDownKey(u16 oldRow, u32 oldTop);
  // Rebuilds (RebuildLines), clamps cursor and top to the lines, shows the
  // scroll bar when forced and redraws the whole window.
  virtual void ScrollToLine(int force);
  void UpdateScrollPos();
  // Brings foundLine into view with the cursor on it.
  virtual void ShowFoundLine();
  // Puts the cursor on `line` (clamped to the lines) and redraws.
  void GoToLine(u32 line);
  // Paints window row `row` (nothing past the lines).
  void PaintRow(TDC& dc, u16 row);
  // Repaints window row `row` now.
  void RepaintRow(u16 row);
  // The search from the cursor line: again (Ctrl+L) or a new one through the
  // search dialog (Ctrl+F); refused while the target runs.
  void SearchLines(bool again);
  // Ctrl+Q prefixes, control keys, Enter and Esc (after OnChar).
  void EvChar(u32 character, u32 repeat, u32 flags);
  void EvVScroll(u32 code, u32 thumb);
  // A press selects the row under it when it activated the window (it starts
  // no selection then), a release after a press elsewhere: the window's keys
  // then act on the row clicked.
  void EvLButtonDown(u32 modifiers, const TPoint& point);
  void EvLButtonUp(u32 modifiers, const TPoint& point);
  void EvLButtonDblClk(u32 modifiers, const TPoint& point);
  void EvMDIActivate(TWindow* activated, TWindow* deactivated);
  void EvGetMinMaxInfo(TMinMaxInfo& info);
  // 482 and 483: search and search again; enabled while the target is
  // stopped (483 only with a search text).
  void CmFind() { SearchLines(false); }
  void CmFindNext() { SearchLines(true); }
  void CeFind(TCommandEnabler& ce);
  void CeFindNext(TCommandEnabler& ce);

  u32 lineCount = 0;        // lines the window shows now (set by RebuildLines or the constructor)
  u32 topLine = 0;          // line in row 0
  u16 committedRow = 0;     // cursor row and top as last drawn
  u32 committedTop = 0;
  u16 firstDataRow = 0;     // rows above it are headings the cursor never enters
  u16 itemColumn = 0;       // the item cursor within a line
  u16 itemsPerLine = 0;     // 0: no item cursor
  u16 paintedCursorRow = 0; // 1 + the row last painted as the cursor row; 0 none
  u16 isActive = 0;         // 1 while this is the active child
  u16 scrollBarState = 0;   // 3 while the scroll bar is shown
  u16 quickPrefix = 0;      // 1 after Ctrl+Q

 private:
  void ItemLeft();
  void ItemRight();
  void Commit() { committedRow = cursorRow; committedTop = topLine; }
};

// Installs the factories of every data window that exists (the registration
// point described at the top). Run at start before the frame is made; a
// factory already installed (by a test) is kept.
void win_register_data_windows();
