// The break window: the software breakpoints of the break table and, below
// them, the hardware break's row and the rows of its events. The window never
// edits the table itself: each change goes to the command side as the break
// window's pseudo-key with an operation word (kBreakRow* in win_codes.h), or
// is made by a dialog, and the command side answers with the break-list-
// changed request, on which the window recounts and redraws.
#pragma once

#include <string>
#include <string_view>

#include "halv80/gui/win_sub.h"

// The window's rows come from the engine (brk_window_row_*); line 0 is the
// heading, lines 1..SoftwareCount() the software breakpoints in slot order,
// the rest the hardware rows (the first of them the hardware break's own).
class TBreakWindow : public TSubWindow {
 public:
  TBreakWindow(TMDIClient& client, std::string_view title);
  ~TBreakWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "BreakWindow"; }

  void RebuildLines() override;
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // After a breakpoint was set (or the saved ones loaded) the cursor goes to
  // the last software entry; after an event changed, to the last line.
  void ScrollToLine(int force) override;
  // Enter, double click: enable or disable the cursor's entry.
  void ItemAction(u32 keys, const TPoint& point) override;
  void OnInsKey() override { CmSet(); }
  void OnDelKey() override { CmDelete(); }
  void OnF3() override { CmDeleteAll(); }
  void OnF4() override { CmSave(); }
  void OnF6() override { CmLoad(); }
  void OnF7() override { CmHardwareBreak(); }
  void OnF8() override { CmEventSetting(); }
  void OnF9() override { CmToggle(); }

  // 461: the breakpoint dialog; 462 enable/disable, 463 delete, 464 delete
  // all; 465 the hardware-break dialog; 466 load and 467 save the breaks.
  void CmSet();
  void CmToggle() { Operation(kBreakRowToggle); }
  void CmDelete() { Operation(kBreakRowDelete); }
  void CmDeleteAll() { Operation(kBreakRowDeleteAll); }
  void CmHardwareBreak();
  void CmLoad();
  void CmSave();
  // F8: the application's event-setting command (510).
  void CmEventSetting();
  void CeSet(TCommandEnabler& ce);
  void CeEntries(TCommandEnabler& ce);
  void CeHardwareBreak(TCommandEnabler& ce);
  void CeLoad(TCommandEnabler& ce);
  void CeSave(TCommandEnabler& ce);
  void CeEventSetting(TCommandEnabler& ce);

  // Software breakpoints in the table (G's temporary entry not counted).
  static u16 SoftwareCount();
  // The cursor entry's state for the menu label: its number (the last line
  // for the hardware break's row), bit 15 when it shows "E"; 0 without entries.
  u16 CursorEntryState();

  u16 lineInfo = 0;  // brk_window_row_count: the line count, bit 15 the hardware rows flag

 private:
  // Enable/disable, delete (on the cursor line) or delete all; on a hardware
  // row the hardware-break or event dialog instead.
  void Operation(u16 flags);
  // Hands operation `word` to the command side.
  void Post(u16 word);
};

// A popup about to open (the frame hands every one here): its item 462
// reads "許可" when the break window's cursor entry is disabled, "禁止" else.
void win_break_menu_popup(TMenu& popup);

TMDIChild* make_break_window(TMDICltNEW& client, u16 index, std::string_view title);
