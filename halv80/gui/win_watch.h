// The watch window: the user's watch expressions with their values, each
// expandable into its members or elements. The rows are the engine's watch
// model's (symbols' fmt_rows.h); the window holds only its cursor and top
// line and asks for each row's text when it paints it. The list it shows is
// the one the W and Y commands and the code window's watch key edit.
#pragma once

#include <string>
#include <string_view>

#include "halv80/gui/win_sub.h"

// The expansion marker of a watch or local row: '+' collapsed, '-' expanded,
// 0 when the row does not expand. A watch's main row carries it behind its
// number and '|'; every other row after its leading blanks.
char win_row_marker(std::string_view row);
// True for a watch's main row: its number stands in characters 0 and 1
// (member and element rows have a blank at character 1).
bool win_watch_main_row(std::string_view row);
// The watch number of a main row ("%2d" in characters 0 and 1), or 0.
u16 win_watch_row_number(std::string_view row);

// Inspects `expression` for window `w`'s cursor row: the expression becomes
// the message line and the key text, the point below the cursor row's first
// cell (in the MDI client's coordinates) goes into P1 and P2, and the
// command side is asked to show the value.
void win_inspect_expression(TSubWindow& w, std::string_view expression);
// Asks the command side to add `expression` to the watch list.
void win_watch_expression(std::string_view expression);

class TWatchWindow : public TSubWindow {
 public:
  TWatchWindow(TMDIClient& client, std::string_view title);
  ~TWatchWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "WatchWindow"; }

  // lineCount from the watch model; after a watch was added from another
  // window (pendingViewRequest) the cursor goes to the last line.
  void RebuildLines() override;
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // Enter, double click: expands or collapses the cursor row.
  void ItemAction(u32 keys, const TPoint& point) override;
  // Tab (Ctrl+I): inspect; Ctrl+W: watch.
  bool OnChar(u32 character) override;
  void OnInsKey() override { CmAddWatch(); }
  void OnDelKey() override { CmCancel(); }
  void OnF3() override { CmCancelAll(); }
  void OnF6() override { CmInspect(); }
  void OnF7() override { CmWatch(); }

  // 423: inspect the cursor row's expression.
  void CmInspect();
  // 422: the cursor row (a member or element row) as a new watch.
  void CmWatch();
  // 475: expand or collapse the cursor row.
  void CmExpand();
  // 474: watches through the expression dialog, until one is taken.
  void CmAddWatch();
  // 472: cancel the watch of the cursor's main row; 473: every watch.
  void CmCancel();
  void CmCancelAll();
  void CeInspect(TCommandEnabler& ce);
  void CeWatch(TCommandEnabler& ce);
  void CeExpand(TCommandEnabler& ce);
  void CeAddWatch(TCommandEnabler& ce);
  void CeCancel(TCommandEnabler& ce);
  void CeCancelAll(TCommandEnabler& ce) { CeInspect(ce); }

  std::string cursorRowText;  // the cursor row's text as last painted (its watch number first)

 private:
  // The cursor line's text, or its expression (the model's bit 15).
  std::string CursorText(bool expression) const;
};

// The watch list holds at most this many watches: the windows refuse to add
// one more, as the W command does.
constexpr u16 kWatchWindowMax = 16;

TMDIChild* make_watch_window(TMDICltNEW& client, u16 index, std::string_view title);
