// The inspect window: one inspected expression, a heading row with its name,
// type and value, and below it a row per member of a struct or union, or per
// element of an array or pointed-to area. From a row the user inspects
// further (a new inspect window opens beside the row as this one's
// successor), adds the row to the watch list, views it on the command line,
// changes its value, narrows or widens the element range and switches the
// radix. The windows opened from one another form a chain: activating an
// earlier one closes the later ones; child entry 9 names the newest.
#pragma once

#include <string>
#include <string_view>

#include "halv80/gui/win_sub.h"
#include "halv80/symbols/exp_show.h"

// The kinds of an inspected item (the value formatter's record of it).
constexpr u16 kInspectPlain = 1;
constexpr u16 kInspectPointer = 2;
constexpr u16 kInspectStruct = 3;
constexpr u16 kInspectArray = 4;
// At most this many inspect windows exist; one more request beeps.
constexpr u16 kInspectWindowsMax = 21;
// Visible rows of a new inspect window, and after a range change.
constexpr u32 kInspectRowsAtCreation = 20;
constexpr u32 kInspectRowsAfterRange = 10;

class TInsWindow : public TSubWindow {
 public:
  // From what the engine recorded of the value (`request`: kind, counts,
  // item), its heading `text` and `name`, placed with its top left corner
  // at `at` (MDI client coordinates). Links itself at the chain's end and
  // into child entry 9.
  TInsWindow(TMDIClient& client, std::string_view title, const InspectRequest& request, std::string_view text,
             std::string_view name, TPoint at);
  ~TInsWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "InsWindow"; }
  void SetupWindow() override;

  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // A refresh of one refreshes every inspect window (headings evaluated again).
  void Refresh() override;
  void ItemAction(u32 keys, const TPoint& point) override;
  bool OnChar(u32 character) override;
  void OnF2() override {}  // focus cycling skips inspect windows
  void OnF5() override { CmRadix(); }
  void OnF6() override { CmInspect(); }
  void OnF7() override { CmWatch(); }
  void OnF8() override { CmView(); }
  void OnF9() override { CmRange(); }
  void OnF10() override { CmChange(); }

  // 423 inspect the cursor row in a new window; 422 watch it; 441 view it;
  // 442 the range dialog; 443 the change dialog; 444 the other radix.
  void CmInspect();
  void CmWatch();
  void CmView();
  void CmRange();
  void CmChange();
  void CmRadix();
  void CeInspect(TCommandEnabler& ce);
  // 422, 441: any row, the heading too (its expression is the window's name).
  void CeRow(TCommandEnabler& ce);
  void CeRange(TCommandEnabler& ce);
  void CeChange(TCommandEnabler& ce);
  void CeAlways(TCommandEnabler& ce) { ce.Enable(true); }

  // The range dialog's text ("a,b" or "a"); false, nothing changed, when it
  // does not evaluate.
  bool ApplyRange(std::string_view text);
  // The change dialog's value for the cursor row; false when the assignment
  // is invalid (the evaluator reported it).
  bool ApplyChange(std::string_view value);

  // The formatted text of `line` (the heading for line 0) and its expression.
  std::string RowText(u32 line);
  std::string RowExpression(u32 line);
  // Whether `line` takes a new value: not a struct, union or array.
  bool RowChangeable(u32 line);
  // Shown by Esc and instead of minimising: the window this one came from.
  void ReturnToOpener();

  void EvSysCommand(u32 command, const TPoint& point);
  void EvMDIActivate(TWindow* activated, TWindow* deactivated);
  void EvDestroy();

  TInsWindow* nextInspect = nullptr;  // opened from this one; null none
  TMDIChild* returnWindow = nullptr;  // active when this one was made
  u16 inspectKind = kInspectPlain;
  u32 memberCount = 0;
  ExprValue inspectItem{};
  u32 memberInfo[4]{};
  u32 elementSize = 0;
  u32 areaSize = 0;
  u32 firstIndex = 0;
  std::string headingText;  // cached heading, empty = evaluate again
  std::string nameText;     // the inspected expression

 private:
  // Formats `line` with the inspect radix in force; the raw formatter text.
  void Format(u32 line, char* out);
  // Destroys the successors of this window (newest last made first).
  void CloseSuccessors();
  void Unlink();
  TPoint at_;
  bool linked_ = false;
};

// The inspect radix (10 or 16) all inspect windows show, and the range the
// user set last (its expression and line count).
struct InspectShared {
  u16 radix = 16;
  std::string rangeName;
  u32 rangeLines = 0;
};
extern InspectShared InspectState;

// The frame's operation that opens an inspect window for the value in
// ExpShow.Request, P3 (row text) and P4 (expression) of the request block
// at P1, P2 (MDI client coordinates). Beeps and does nothing when
// kInspectWindowsMax are open.
void win_open_inspect_window();
// The open inspect windows along the chain.
u16 win_inspect_window_count();
