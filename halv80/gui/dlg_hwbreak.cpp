// The hardware-break and real-time trace dialogs.
#include "halv80/gui/dlg_hwbreak.h"

#include <algorithm>
#include <cstdio>

#include "halv80/engine/brk_events.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/emu_control.h"
#include "halv80/engine/emu_timer.h"
#include "halv80/gui/dlg_event.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "halv80/gui/win_mdi.h"
#include "platform/host/host_text.h"

namespace {

constexpr u32 kIdSet = 100;        // 100..102
constexpr u32 kIdCondition = 103;  // 103..108
constexpr u32 kIdTimeOut = 109;
constexpr u32 kIdCombinationGroup = 110;
constexpr u32 kIdAnd = 111;        // 111, 112
constexpr u32 kIdCount = 113;      // 113, 114
constexpr u32 kIdModeGroup = 115;
constexpr u32 kIdMode = 116;       // 116..118
constexpr u32 kIdClockGroup = 119;
constexpr u32 kIdClock = 120;      // 120, 121
constexpr u32 kIdFullGroup = 122;
constexpr u32 kIdFull = 123;       // 123..125
constexpr u32 kIdDelay = 126;
constexpr u32 kIdDelayLabel = 127;
constexpr u32 kIdTab = 128;
constexpr u32 kIdSummary = 129;    // 129..132
constexpr u32 kHelpBreak = 2011;
constexpr u32 kHelpTrace = 2024;
constexpr std::size_t kCountChars = 31;
constexpr std::size_t kLineChars = 127;
// The clock byte that selects ROM OE; it is compared with saved_.clock and written on OK.
constexpr u8 kClockRomOe = 0x20;

// Setup flag bits, by condition box 103..107.
constexpr u8 kConditionBits[5] = {kSelEv1, kSelEv2, kSelEv3, kSelExt1, kSelExt2};
// The items are in the same order as kConditionBits and as the first five condition boxes, so
// index i gives both the flag bit and the item of a BH line.
constexpr const char* kConditionItems[5] = {"1", "2", "3", "E1", "E2"};

// Only boxes 103 and 104 reach CmEvent; box 108 (the time-out) goes to CmTimeOut, and the other
// condition boxes have no entry.
constexpr ResponseEntry kBreakTable[] = {
    EvCommand<&TBHDlg::CmSetEvent<0>>(kIdSet),
    EvCommand<&TBHDlg::CmSetEvent<1>>(kIdSet + 1),
    EvCommand<&TBHDlg::CmSetEvent<2>>(kIdSet + 2),
    EvCommand<&TBHDlg::CmEvent>(kIdCondition),
    EvCommand<&TBHDlg::CmEvent>(kIdCondition + 1),
    EvCommand<&TBHDlg::CmTimeOut>(kIdCondition + 5),
    EvCommand<&TBHDlg::CmCombination<0>>(kIdAnd),
    EvCommand<&TBHDlg::CmCombination<1>>(kIdAnd + 1),
    EvCommand<&TBHDlg::CmClock<0>>(kIdClock),
    EvCommand<&TBHDlg::CmClock<1>>(kIdClock + 1),
    EvCommand<&TBHDlg::CmTab>(kIdTab),
};

constexpr ResponseEntry kTraceTable[] = {
    EvCommand<&TRTMDlg::CmMode<0>>(kIdMode),
    EvCommand<&TRTMDlg::CmMode<1>>(kIdMode + 1),
    EvCommand<&TRTMDlg::CmMode<2>>(kIdMode + 2),
    EvCommand<&TRTMDlg::CmFull<0>>(kIdFull),
    EvCommand<&TRTMDlg::CmFull<1>>(kIdFull + 1),
    EvCommand<&TRTMDlg::CmFull<2>>(kIdFull + 2),
};

std::string cp932(std::string_view utf8) { return host_utf8_to_cp932(utf8); }

// The string is cut to at most n bytes by host_cp932_fit.
std::string head(std::string s, std::size_t n) {
  s.resize(host_cp932_fit(s, n));
  return s;
}

// Setup bytes are little-endian: byte 0 is the lowest.
u32 setup_u32(const u8* b) { return u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24; }
u16 setup_u16(const u8* b) { return u16(b[0] | b[1] << 8); }

// Both setups into the work area.
void write_setups(const u8* breakSetup, const u8* traceSetup) {
  // Each setup gives a 32-bit value from bytes 0..3 and a 16-bit value from bytes 4..5.
  sup_set_event_enables(setup_u32(breakSetup), setup_u16(breakSetup + 4), setup_u32(traceSetup), setup_u16(traceSetup + 4));
}

std::string timer_text(u32 count, u8 resolution) {
  // The buffer holds kTimerCountTextLength characters plus the terminating zero.
  char text[kTimerCountTextLength + 1];
  emu_timer_count_text(count & kTimerCountMask, resolution, text);
  return text;
}

}  // namespace

std::string dlg_clock_name(u16 clock) {
  // Both 0x20 and 0xA0 read as EXT.
  if (clock == 0x20 || clock == 0xA0) return "EXT";
  if (clock == 0x40) return "INT";
  if (clock == 0x80) return "SEQ";
  std::string s = "@";
  // Bits 4 down to 0; for example, 0x05 gives "@XX1X1".
  for (int bit = 4; bit >= 0; --bit) s += (clock >> bit) & 1 ? '1' : 'X';
  return s;
}

std::string dlg_timeout_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // Everything from the first "u" on is ignored and other non-digits are skipped; for example,
    // "1,250us" gives "1250", and a text without digits gives an empty string.
    if (c == 'u') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// ---------------------------------------------------------------- TBHDlg

TBHDlg::TBHDlg(TWindow* parent) : TBHDlg(parent, kHelpBreak) {}

TBHDlg::TBHDlg(TWindow* parent, u32 helpContext)
    : TQNDialog(parent, "ﾊｰﾄﾞｳｪｱﾌﾞﾚｰｸの設定", helpContext, TSize{640, 440}, "設定") {
  static constexpr const char* kConditions[] = {"ｲﾍﾞﾝﾄ1(&1)", "ｲﾍﾞﾝﾄ2(&2)", "ｲﾍﾞﾝﾄ3(&3)",
                                                "外部ｲﾍﾞﾝﾄ1(&E)", "外部ｲﾍﾞﾝﾄ2(&X)",
                                                "ｲﾍﾞﾝﾄ1 -> ｲﾍﾞﾝﾄ2 TimeOut(&T)"};
  // row by row, which is the order Tab goes: an event's "S" button, then its box
  for (u32 i = 0; i < 6; ++i) {
    // Six rows 26 pixels apart, from y = 10 to y = 140; only the first three get an "S" button.
    const int y = 10 + 26 * int(i);
    if (i < 3) setButtons[i] = new TButton(this, kIdSet + i, "S", TRect{20, y, 44, y + 22});
    conditions[i] = new TCheckBox2(this, kIdCondition + i, cp932(kConditions[i]), TRect{52, y, 310, y + 22});
  }
  // The time-out edit sits at y = 140, on the sixth row beside its box.
  timeOut = new TEdit2(this, kIdTimeOut, 320, 140, 130, 22);
  auto* group = AddGroup(kIdCombinationGroup, "ｲﾍﾞﾝﾄ1&&2設定(&G)", TRect{20, 170, 450, 250});
  static constexpr const char* kCombinations[] = {"ｲﾍﾞﾝﾄ1 And ｲﾍﾞﾝﾄ2(&A)", "ｲﾍﾞﾝﾄ1 Seq ｲﾍﾞﾝﾄ2(&S)"};
  for (u32 i = 0; i < 2; ++i) {
    const int y = 190 + 28 * int(i);
    combination[i] = new TCheckBox2(this, kIdAnd + i, cp932(kCombinations[i]), TRect{30, y, 260, y + 22}, group);
    counts[i] = new TEdit2(this, kIdCount + i, 270, y, 90, 22);
    // Each count starts at 1 until ShowSetup writes a count from a setup.
    counts[i]->SetText("1");
  }
  AddGroup(kIdModeGroup, "ﾄﾚｰｽﾓｰﾄﾞ(&M)", TRect{465, 6, 630, 96});
  static constexpr const char* kModes[] = {"ﾌﾘｰﾗﾝ(&F)", "ｻﾝﾌﾟﾙ(&S)", "ﾃﾞｨﾚｲ(&T)"};
  for (u32 i = 0; i < 3; ++i) modes[i] = AddRadio(kIdMode + i, kModes[i], TRect{475, 24 + 24 * int(i), 620, 46 + 24 * int(i)});
  AddGroup(kIdClockGroup, "ﾄﾚｰｽ/ﾌﾞﾚｰｸｸﾛｯｸ", TRect{465, 100, 630, 164});
  clocks[0] = AddRadio(kIdClock, "ROM OE(&O)", TRect{475, 118, 620, 140});
  clocks[1] = AddRadio(kIdClock + 1, "外部ｸﾛｯｸ(&X)", TRect{475, 140, 620, 162});
  AddGroup(kIdFullGroup, "ﾄﾚｰｽﾌﾙｵﾌﾟｼｮﾝ(&O)", TRect{465, 168, 630, 250});
  static constexpr const char* kFull[] = {"なし(&N)", "ﾄﾚｰｽ停止(&S)", "実行停止(&B)"};
  for (u32 i = 0; i < 3; ++i)
    fullOptions[i] = AddRadio(kIdFull + i, kFull[i], TRect{475, 186 + 21 * int(i), 620, 206 + 21 * int(i)});
  delay = new TEditx(this, kIdDelay, 565, 256, 65, 22);
  delayLabel = AddLabel("ﾃﾞｨﾚｲｶｳﾝﾄ(&C)", TRect{465, 259, 563, 278}, delay, kIdDelayLabel);
  // the trace dialog's controls start disabled; each dialog enables its own
  for (TRadioButton* r : modes) r->EnableWindow(false);
  for (TRadioButton* r : fullOptions) r->EnableWindow(false);
  for (TRadioButton* r : clocks) r->EnableWindow(false);
  delay->Enable(false);
  delayLabel->EnableWindow(false);
  // The tab and the four read-only summary fields show event 1, 2 or 3 as the tab selects.
  tab = new TTabControl(this, kIdTab, TRect{20, 258, 450, 284});
  static constexpr const char* kSummary[] = {"address", "data", "status", "pass count"};
  for (u32 i = 0; i < 4; ++i) {
    const int y = 290 + 25 * int(i);
    summary[i] = new TEditx(this, kIdSummary + i, 110, y, 340, 22);
    summary[i]->Enable(false);
    AddLabel(kSummary[i], TRect{20, y + 2, 108, y + 22}, summary[i]);
  }
}

const ResponseEntry* TBHDlg::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kBreakTable, message, id)) return e;
  return TQNDialog::Find(message, id);
}

void TBHDlg::ShowSetup(const u8* s, bool other) {
  // Byte 0 holds the condition flags, bit kSelSequence of byte 1 chooses Seq over And, and bytes
  // 2..3 hold the pass count.
  const u8 flags = s[0];
  for (int i = 0; i < 5; ++i) {
    if (!(flags & kConditionBits[i])) continue;
    conditions[i]->SetCheck(BF_CHECKED);
    // A locked box still shows its check, but EventItems leaves it out of the line.
    if (other) conditions[i]->Lock();
  }
  if (flags & kSelAndSeq) {
    // Box 1 (Seq) is used when kSelSequence is set, otherwise box 0 (And); the count goes into the
    // edit beside that box.
    const int box = (s[1] & kSelSequence) ? 1 : 0;
    combination[box]->SetCheck(BF_CHECKED);
    char text[16];
    // For example, bytes 0x10 0x00 give "16".
    std::snprintf(text, sizeof text, "%d", setup_u16(s + 2));
    counts[box]->SetText(text);
    if (other)
      for (int i = 0; i < 2; ++i) {
        combination[i]->Lock();
        counts[i]->Lock();
      }
  }
  if (flags & kSelTimeOut) {
    conditions[5]->SetCheck(BF_CHECKED);
    // The time-out text is taken from saved_, whichever setup `s` is.
    timeOut->SetText(timer_text(saved_.timerCount, saved_.timerStep));
    if (other) {
      conditions[5]->Lock();
      timeOut->Lock();
    }
  }
}

void TBHDlg::SetupWindow() {
  TQNDialog::SetupWindow();
  // saved_ is the snapshot taken before SaveSetup clears the dialog's own setup; RestoreSetup and
  // the time-out text both read from it.
  saved_ = brk_trace_settings();
  const u8* setups[2] = {saved_.breakSetup, saved_.traceSetup};
  ShowSetup(setups[own_], false);
  // The other setup is shown second, so a condition that both setups use ends up checked and
  // locked.
  ShowSetup(setups[1 - own_], true);
  for (TRadioButton* r : clocks) r->EnableWindow(true);
  // ROM OE is checked only when the saved clock equals kClockRomOe; any other value selects the
  // external choice.
  Clock(saved_.clock == kClockRomOe ? 0 : 1);
  // the external choice names the clock the configuration gives, which OK writes
  clocks[1]->SetText(dlg_clock_name(brk_configured_trace_clock()));
  // The rules run after both setups are shown, so the enabled state of each control follows the
  // checks that were just set.
  CombinationRule(Checked(combination[1]) ? 1 : 0);
  EventRule();
  TimeOutRule();
  for (const char* t : {"Event1", "Event2", "Event3"}) tab->Add(t);
  tab->SetSel(0);
  Summary();
  // The engine's own setup is cleared last, after saved_ and the display have been taken from it.
  SaveSetup();
}

void TBHDlg::EventRule() {
  conditions[2]->Enable(true);
  conditions[3]->Enable(true);
  // And and Seq can be chosen only while neither event 1 nor event 2 is checked on its own.
  const bool free = !Checked(conditions[0]) && !Checked(conditions[1]);
  for (int i = 0; i < 2; ++i) combination[i]->Enable(free);
  // A count edit is enabled only when its box is both checked and enabled.
  for (int i = 0; i < 2; ++i) counts[i]->Enable(Checked(combination[i]) && combination[i]->IsWindowEnabled());
}

void TBHDlg::TimeOutRule() { timeOut->Enable(Checked(conditions[5]) && conditions[5]->IsWindowEnabled()); }

void TBHDlg::CombinationRule(int box) {
  conditions[0]->Enable(true);
  conditions[1]->Enable(true);
  // And and Seq exclude each other
  if (Checked(combination[box]) && Checked(combination[1 - box])) combination[1 - box]->UncheckUnlessLocked();
  for (int i = 0; i < 2; ++i) counts[i]->Enable(Checked(combination[i]) && combination[i]->IsWindowEnabled());
  if (Checked(combination[0]) || Checked(combination[1])) {
    // While And or Seq is checked, events 1 and 2 cannot be checked separately.
    conditions[0]->Enable(false);
    conditions[1]->Enable(false);
  }
}

void TBHDlg::Clock(int c) {
  for (int i = 0; i < 2; ++i) clocks[i]->SetCheck(i == c ? BF_CHECKED : BF_UNCHECKED);
}

void TBHDlg::SetEvent(u16 event) {
  // When the event dialog returns true, the break window is told to refresh with its row
  // unchanged; the summary is refreshed in any case.
  if (dlg_event_show(this, event)) {
    // the break list follows the changed events
    Co.Request.p1 = kBreakRowNoChange;
    ui_post_pseudo_key(PseudoKey::BreakWindowAction);
  }
  Summary();
}

void TBHDlg::Summary() {
  // The tab selection is clamped to 0..2 and turned into an event number; for example, -1 (no tab)
  // gives event 1.
  const u16 n = u16(std::clamp(tab->GetSel(), 0, 2) + 1);
  summary[0]->SetText(brk_event_address_text(n));
  summary[1]->SetText(brk_event_data_text(n));
  summary[2]->SetText(brk_event_status_text(n));
  summary[3]->SetText(brk_event_pass_text(n));
}

std::string TBHDlg::EventItems() const {
  std::string items;
  const auto add = [&items](const std::string& item) {
    if (!items.empty()) items += ',';
    items += item;
  };
  for (int i = 0; i < 5; ++i)
    if (Checked(conditions[i]) && !conditions[i]->IsLocked()) add(kConditionItems[i]);
  // For example, a time-out of "250us" gives the item "T=250".
  if (Checked(conditions[5]) && !conditions[5]->IsLocked()) add("T=" + dlg_timeout_digits(timeOut->GetText()));
  if (Checked(combination[0]) && !combination[0]->IsLocked()) add("A=" + head(counts[0]->GetText(), kCountChars));
  // For example, events 3 and E1 with And at count 4 give "3,E1,A=4".
  if (Checked(combination[1]) && !combination[1]->IsLocked()) add("S=" + head(counts[1]->GetText(), kCountChars));
  return items;
}

void TBHDlg::SaveSetup() {
  // The BH line on OK starts from no conditions; the stop when the trace is
  // full belongs to the trace settings and stays.
  TraceSettings now = brk_trace_settings();
  // Only the kSelTraceEnd bit survives in the flags byte; every other condition flag of the break
  // setup is cleared.
  now.breakSetup[0] &= kSelTraceEnd;
  write_setups(now.breakSetup, now.traceSetup);
}

void TBHDlg::RestoreSetup() {
  const TraceSettings now = brk_trace_settings();
  // Only the dialog's own setup comes from saved_; the other setup is written back as it stands
  // now.
  write_setups(saved_.breakSetup, now.traceSetup);
  sup_set_trace_option_byte(saved_.clock);
}

void TBHDlg::CmOk() {
  std::string argument = EventItems();
  // With nothing checked, the line still goes to the engine, as "D*".
  if (argument.empty()) argument = "D*";
  // The whole line is cut to at most 127 bytes.
  const u16 failed = sup_run_core_request(head(argument, kLineChars), CoreRequest::HardwareBreak);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  if (failed != 0) return;  // the engine has shown its error; the setup stays cleared
  // The clock is written only after the engine has taken the line: ROM OE, or else the configured
  // clock.
  emu_set_break_trace_control(Checked(clocks[0]) ? kClockRomOe : u8(brk_configured_trace_clock()));
  CloseWindow(kIdOk);
}

void TBHDlg::CmCancel() {
  // RestoreSetup is virtual, so when the trace dialog cancels it restores the trace setup, its
  // delay and its clock.
  RestoreSetup();
  // While the dialog was open the conditions were cleared: a refresh of the
  // break window meanwhile (a run's first heartbeat, a stop) left out their
  // rows, so it shows the restored ones again.
  const u16 breakWindow[] = {kChildBreak, 0xFF};
  win_refresh_list(breakWindow);
  TQNDialog::CmCancel();
}

// ---------------------------------------------------------------- TRTMDlg

TRTMDlg::TRTMDlg(TWindow* parent) : TBHDlg(parent, kHelpTrace) {
  // With own_ set to 1, SetupWindow shows the trace setup unlocked and the break setup locked.
  own_ = 1;
  SetCaption(cp932("ﾘｱﾙﾀｲﾑﾄﾚｰｽﾓｰﾄﾞの設定"));
}

const ResponseEntry* TRTMDlg::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kTraceTable, message, id)) return e;
  return TBHDlg::Find(message, id);
}

void TRTMDlg::SetupWindow() {
  TBHDlg::SetupWindow();
  // The base constructor disabled these controls; only the trace dialog enables them.
  for (TRadioButton* r : modes) r->EnableWindow(true);
  for (TRadioButton* r : fullOptions) r->EnableWindow(true);
  char text[16];
  std::snprintf(text, sizeof text, "%u", saved_.delay);
  delay->SetText(text);
  // The break setup's kSelTraceEnd takes precedence over the trace mode's stop-when-full.
  if (saved_.breakSetup[0] & kSelTraceEnd) Full(2);
  else if (saved_.traceMode & kTraceStopWhenFull) Full(1);
  else Full(0);
  const int mode = (saved_.traceMode & kTraceModeMask) >> kTraceModeShift;
  // Any mode above 2 is shown as delay.
  Mode(std::min(mode, 2));
}

int TRTMDlg::CheckedMode() const {
  for (int i = 0; i < 3; ++i)
    if (Checked(modes[i])) return i;
  return -1;
}

void TRTMDlg::Full(int f) {
  for (int i = 0; i < 3; ++i) fullOptions[i]->SetCheck(i == f ? BF_CHECKED : BF_UNCHECKED);
}

void TRTMDlg::Mode(int m) {
  for (int i = 0; i < 3; ++i) modes[i]->SetCheck(i == m ? BF_CHECKED : BF_UNCHECKED);
  const bool delayed = m == 2;
  delay->Enable(delayed);
  delayLabel->EnableWindow(delayed);
  // a delayed trigger records past the trigger: there is no stop of the trace when full
  fullOptions[1]->EnableWindow(!delayed);
  if (delayed && Checked(fullOptions[1])) Full(0);
  if (m == 0) {
    // free run: no event starts anything
    for (TCheckBox2* b : conditions) b->Enable(false);
    for (TCheckBox2* b : combination) b->Enable(false);
    for (TEdit2* e : counts) e->Enable(false);
    timeOut->Enable(false);
    return;
  }
  // Conditions 2..5 are enabled here; CombinationRule decides whether events 1 and 2 are enabled.
  for (int i = 2; i < 6; ++i) conditions[i]->Enable(true);
  for (TCheckBox2* b : combination) b->Enable(true);
  CombinationRule(Checked(combination[1]) ? 1 : 0);
  EventRule();
  TimeOutRule();
}

std::string TRTMDlg::Argument() const {
  static constexpr char kLetters[] = {'F', 'S', 'T'};
  // With no mode checked, the line is built as free run, "F".
  const int m = std::max(CheckedMode(), 0);
  std::string s(1, kLetters[m]);
  s += ' ';
  // For example, delay mode with a delay of 100, external clock and And at count 2 gives "T /D=100
  // /E A=2".
  if (m == 2) s += "/D=" + head(delay->GetText(), kCountChars) + " ";
  if (Checked(fullOptions[1])) s += "/S ";
  else if (Checked(fullOptions[2])) s += "/B ";
  if (Checked(clocks[0])) s += "/I ";
  else if (Checked(clocks[1])) s += "/E ";
  // A free-run line carries no event items.
  if (m != 0) s += EventItems();
  return head(s, kLineChars);
}

void TRTMDlg::SaveSetup() {
  TraceSettings now = brk_trace_settings();
  // The whole flags byte is cleared here, whereas the break setup keeps kSelTraceEnd.
  now.traceSetup[0] = 0;
  write_setups(now.breakSetup, now.traceSetup);
}

void TRTMDlg::RestoreSetup() {
  const TraceSettings now = brk_trace_settings();
  write_setups(now.breakSetup, saved_.traceSetup);
  // Besides the setup, the saved delay and clock are restored as well.
  sup_set_trace_option_word(saved_.delay);
  sup_set_trace_option_byte(saved_.clock);
}

void TRTMDlg::CmOk() {
  const u16 failed = sup_run_core_request(Argument(), CoreRequest::TraceMode);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  // On failure the dialog stays open, and the clock is not written here.
  if (failed == 0) CloseWindow(kIdOk);
}

bool dlg_hardware_break_show(TWindow* parent) {
  TBHDlg dialog(parent);
  // The dialog lives on the stack, and each run goes through RunModal.
  return dialog.RunModal() == kIdOk;
}

bool dlg_trace_mode_show(TWindow* parent) {
  TRTMDlg dialog(parent);
  return dialog.RunModal() == kIdOk;
}
