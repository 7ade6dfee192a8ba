// The break window.
#include "halv80/gui/win_break.h"

#include <algorithm>

#include "halv80/engine/brk_hardware.h"
#include "halv80/engine/brk_table.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/dlg_entries.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/res_strings.h"
#include "halv80/symbols/sym_store.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kCmSet = 461;
constexpr u32 kCmToggle = 462;
constexpr u32 kCmDelete = 463;
constexpr u32 kCmDeleteAll = 464;
constexpr u32 kCmHardwareBreak = 465;
constexpr u32 kCmLoad = 466;
constexpr u32 kCmSave = 467;
constexpr u32 kCmEventSetting = 510;
constexpr u16 kLineCountMask = 0x7FFF;
constexpr u16 kEnabledBit = 0x8000;  // CursorEntryState: the entry shows "E"

// Command 510 has only an enabler in this table; the F8 key reaches CmEventSetting directly
// through OnF8.
constexpr ResponseEntry kBreakTable[] = {
    EvCommand<&TBreakWindow::CmSet>(kCmSet),
    EvCommandEnable<&TBreakWindow::CeSet>(kCmSet),
    EvCommand<&TBreakWindow::CmToggle>(kCmToggle),
    EvCommandEnable<&TBreakWindow::CeEntries>(kCmToggle),
    EvCommand<&TBreakWindow::CmDelete>(kCmDelete),
    EvCommandEnable<&TBreakWindow::CeEntries>(kCmDelete),
    EvCommand<&TBreakWindow::CmDeleteAll>(kCmDeleteAll),
    EvCommandEnable<&TBreakWindow::CeEntries>(kCmDeleteAll),
    EvCommand<&TBreakWindow::CmHardwareBreak>(kCmHardwareBreak),
    EvCommandEnable<&TBreakWindow::CeHardwareBreak>(kCmHardwareBreak),
    EvCommand<&TBreakWindow::CmLoad>(kCmLoad),
    EvCommandEnable<&TBreakWindow::CeLoad>(kCmLoad),
    EvCommand<&TBreakWindow::CmSave>(kCmSave),
    EvCommandEnable<&TBreakWindow::CeSave>(kCmSave),
    EvCommandEnable<&TBreakWindow::CeEventSetting>(kCmEventSetting),
};

bool stopped() { return (::Run.ExecutionState & kExecRunning) == 0; }
bool hardware_events() { return ::Run.TraceHwLevel != 0; }

// Saved break settings exist: a saved text with at least one line.
bool saved_breaks() {
  if (SymStore.SavedBreakpoints == kNoName) return false;
  // Only whether the first character is non-NUL matters, so a two-byte buffer is enough and
  // sym_name_text is given its size.
  char first[2]{};
  sym_name_text(SymStore.SavedBreakpoints, first, sizeof first);
  return first[0] != '\0';
}

}  // namespace

TBreakWindow::TBreakWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildBreak) {
  // Row 0 holds the heading, so the first data row and the starting cursor are both row 1.
  firstDataRow = 1;
  cursorRow = committedRow = 1;
  lineInfo = brk_window_row_count();
  lineCount = lineInfo & kLineCountMask;
}

TBreakWindow::~TBreakWindow() = default;

const ResponseEntry* TBreakWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kBreakTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

// Counts used slots and skips the temporary slot; for example, slots 0 and 2 used with
// TemporarySlot 2 gives 1.
u16 TBreakWindow::SoftwareCount() {
  u16 n = 0;
  for (u16 slot = 0; slot < kBreakSlots; ++slot)
    if (Brk.Slots[slot].state != kBreakFree && slot != Brk.TemporarySlot) ++n;
  return n;
}

void TBreakWindow::RebuildLines() {
  lineInfo = brk_window_row_count();
  // Clamped to 1 so the heading always counts and the checks for lineCount <= 1 mean there are no
  // entries.
  lineCount = std::max<u32>(lineInfo & kLineCountMask, 1);
}

void TBreakWindow::ScrollToLine(int force) {
  RebuildLines();
  const RequestBlock& r = Co.Request;
  // Bit 0 of p1 marks a list that grew; with no entry lines there is nowhere to move the cursor.
  if (r.code == RequestCode::BreakListChanged && (r.p1 & 1) != 0 && lineCount > 1) {
    // the list grew: the cursor on its last line, or, for a set breakpoint
    // (bit 1 clear), on the last software entry when hardware rows follow it
    u32 target = lineCount - 1;
    const u16 software = SoftwareCount();
    // Example: a heading, 3 software rows and 2 hardware rows give lineCount 6 and target 5; with
    // bit 1 clear the target drops to 3, the last software row.
    if ((r.p1 & 2) == 0 && (lineInfo & kBreakRowsEndInHardware) != 0 && software != 0 && software < target)
      target = software;
    const u32 fit = rows > firstDataRow ? rows : u32(firstDataRow) + 1;
    // The target is placed on the bottom visible row; for example, target 5 with fit 4 gives
    // topLine 2 and cursorRow 3.
    topLine = target >= fit ? target - fit + 1 : 0;
    cursorRow = u16(target - topLine);
    committedRow = cursorRow;
    committedTop = topLine;
  }
  TSubWindow::ScrollToLine(force);
}

u16 TBreakWindow::LineText(u16 row, u32 line, std::string& buffer) {
  if (line == 0) {
    buffer = brk_window_row_text(0);
    return kRowNormal;
  }
  // With no entries every data line is blank, and lines past the 15-bit mask cannot be passed as a
  // u16 row.
  buffer = lineCount > 1 && line <= kLineCountMask ? brk_window_row_text(u16(line)) : std::string();
  // The cursor colour needs a painted, non-heading row equal to cursorRow.
  return row != kRowNotPainted && row != 0 && row == cursorRow ? kRowCursor : kRowNormal;
}

void TBreakWindow::ItemAction(u32 keys, const TPoint& point) {
  // The base call moves the cursor first, so the toggle acts on the clicked line; a click on the
  // heading toggles nothing.
  TSubWindow::ItemAction(keys, point);
  if (CursorLine() != 0) CmToggle();
}

void TBreakWindow::Post(u16 word) {
  // p1 is set before the pseudo-key is posted because the command side reads the word from the
  // request block.
  Co.Request.p1 = word;
  ui_post_pseudo_key(PseudoKey::BreakWindowAction);
}

void TBreakWindow::Operation(u16 flags) {
  if (!sup_check_not_running()) return;
  if (lineCount <= 1) {
    owl_beep();
    return;
  }
  u16 word = flags;
  // delete all names no line: it never opens a dialog for a hardware row
  if (flags != kBreakRowDeleteAll) {
    const u32 line = CursorLine();
    if (line == 0 || line >= lineCount) {
      owl_beep();
      return;
    }
    const u16 software = SoftwareCount();
    if (line > software) {
      // a hardware row: the dialog that sets it
      if (!hardware_events()) {
        owl_beep();
        return;
      }
      const int event = line == software + 1u ? -1 : brk_window_row_event(u16(line));
      const bool ok = event < 0 ? dlg_hardware_break_show(this) : dlg_event_show(this, u16(event));
      if (!ok) return;
      // The dialog already made the change, so the word only asks the command side to answer with
      // a refresh.
      word = kBreakRowNoChange;
    } else {
      // A software row's line number is ORed into the operation flags.
      word = u16(word | line);
    }
  }
  Post(word);
}

void TBreakWindow::CmSet() {
  if (!sup_check_not_running()) return;
  // the table's limit is on the software entries, not on the window's lines
  if (SoftwareCount() >= kBreakSlots) {
    owl_beep();
    return;
  }
  // A cancelled dialog posts nothing, so the list stays unchanged.
  if (!dlg_breakpoint_show(this)) return;
  RebuildLines();
  Post(kBreakRowAdded);
}

// The hardware-break and event dialogs work on the emulator's event
// hardware, which a running target does not hold: they open while it runs.
void TBreakWindow::CmHardwareBreak() {
  if (!hardware_events()) {
    owl_beep();
    return;
  }
  if (dlg_hardware_break_show(this)) Post(kBreakRowNoChange);
}

void TBreakWindow::CmLoad() {
  if (!sup_check_not_running()) return;
  if (!saved_breaks()) {
    owl_beep();
    return;
  }
  // The load is posted as an addition, like CmSet.
  sup_run_core_request("", CoreRequest::LoadBreaks);
  RebuildLines();
  Post(kBreakRowAdded);
}

void TBreakWindow::CmSave() {
  if (!sup_check_not_running()) return;
  if (SoftwareCount() == 0) {
    owl_beep();
    return;
  }
  sup_run_core_request("", CoreRequest::SaveBreaks);
}

void TBreakWindow::CmEventSetting() {
  // The event dialog is an optional hook; while it is null the key only beeps, and CeEventSetting
  // disables the menu item the same way.
  if (!hardware_events() || !AppDialogs.eventDialog) {
    owl_beep();
    return;
  }
  if (AppDialogs.eventDialog(*this)) Post(kBreakRowNoChange);
}

// Each enabler repeats its handler's own checks so that menu states agree with what the keys do.
void TBreakWindow::CeSet(TCommandEnabler& ce) { ce.Enable(stopped() && SoftwareCount() < kBreakSlots); }

void TBreakWindow::CeEntries(TCommandEnabler& ce) { ce.Enable(stopped() && lineCount > 1); }

// The engine keeps the hardware break as events (no combined hardware-break
// mode): both dialogs are there while the emulator has event hardware.
void TBreakWindow::CeHardwareBreak(TCommandEnabler& ce) { ce.Enable(hardware_events()); }

void TBreakWindow::CeLoad(TCommandEnabler& ce) { ce.Enable(stopped() && saved_breaks()); }

void TBreakWindow::CeSave(TCommandEnabler& ce) { ce.Enable(stopped() && SoftwareCount() != 0); }

void TBreakWindow::CeEventSetting(TCommandEnabler& ce) {
  ce.Enable(hardware_events() && AppDialogs.eventDialog != nullptr);
}

u16 TBreakWindow::CursorEntryState() {
  if (lineCount <= 1) return 0;
  const u32 line = CursorLine();
  if (line == 0 || line >= lineCount) return 0;
  const std::string text = brk_window_row_text(u16(line));
  // On a hardware row the state is lineCount - 1, which is never 0 there.
  if (line > SoftwareCount()) return u16(lineCount - 1);  // a hardware row
  u16 state = 0;
  // Digits at text positions 1 and 2 form the entry number; for example, "#07  E" gives 7, and the
  // 'E' at index 5 makes it 0x8007.
  for (std::size_t i = 1; i < 3 && i < text.size(); ++i)
    if (text[i] >= '0' && text[i] <= '9') state = u16(state * 10 + (text[i] - '0'));
  if (text.size() > 5 && text[5] == 'E') state |= kEnabledBit;
  return state;
}

void win_break_menu_popup(TMenu& popup) {
  // If the break slot holds no TBreakWindow, or the popup lacks item 462, the label stays as it
  // is.
  auto* w = dynamic_cast<TBreakWindow*>(Frame.Children.windows[kChildBreak]);
  if (!w || !popup.HasItem(kCmToggle)) return;
  const bool enabled = (w->CursorEntryState() & kEnabledBit) != 0;
  popup.ModifyMenuText(kCmToggle, res_string(enabled ? kStrDisableItem : kStrEnableItem));
}

TMDIChild* make_break_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TBreakWindow(client, title);
}
