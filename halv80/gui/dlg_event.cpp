// The event-setting dialog.
#include "halv80/gui/dlg_event.h"

#include <algorithm>
#include <cstdio>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"
#include "halv80/symbols/exp_eval.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"

namespace {

constexpr u32 kIdTab = 101;
constexpr u32 kIdAddress = 104;
constexpr u32 kIdAddressGroup = 105;
constexpr u32 kIdStart = 106;
constexpr u32 kIdEnd = 107;
constexpr u32 kIdEqual = 108;
constexpr u32 kIdData = 112;
constexpr u32 kIdDataGroup = 113;
constexpr u32 kIdDataValue = 114;
constexpr u32 kIdDataNot = 115;
constexpr u32 kIdStatus = 117;
constexpr u32 kIdStatusGroup = 118;
constexpr u32 kIdIgnore = 127;
constexpr u32 kIdStatusValue = 128;
constexpr u32 kIdPass = 129;
constexpr u32 kHelpEvent = 2016;
constexpr std::size_t kFieldChars = 63;  // a control's text is read into 64 bytes
constexpr std::size_t kLineChars = 127;  // the EV line's 128-byte buffer
// Store's failure codes; ShowError shows the address message for 1 and the data message for
// anything else.
constexpr u16 kErrorAddress = 1;
constexpr u16 kErrorData = 2;

// Comparison radios 108..111 go to CmComparison<0..3>, kind radios 119..126 to CmKind<0..7>, and
// the ignore radio 127 to CmKind<8>.
constexpr ResponseEntry kEventTable[] = {
    EvCommand<&TTrgDlg::CmTab>(kIdTab),
    EvCommand<&TTrgDlg::CmAddress>(kIdAddress),
    EvCommand<&TTrgDlg::CmData>(kIdData),
    EvCommand<&TTrgDlg::CmStatus>(kIdStatus),
    EvCommand<&TTrgDlg::CmComparison<0>>(kIdEqual),
    EvCommand<&TTrgDlg::CmComparison<1>>(kIdEqual + 1),
    EvCommand<&TTrgDlg::CmComparison<2>>(kIdEqual + 2),
    EvCommand<&TTrgDlg::CmComparison<3>>(kIdEqual + 3),
    EvCommand<&TTrgDlg::CmKind<0>>(kIdStatusGroup + 1),
    EvCommand<&TTrgDlg::CmKind<1>>(kIdStatusGroup + 2),
    EvCommand<&TTrgDlg::CmKind<2>>(kIdStatusGroup + 3),
    EvCommand<&TTrgDlg::CmKind<3>>(kIdStatusGroup + 4),
    EvCommand<&TTrgDlg::CmKind<4>>(kIdStatusGroup + 5),
    EvCommand<&TTrgDlg::CmKind<5>>(kIdStatusGroup + 6),
    EvCommand<&TTrgDlg::CmKind<6>>(kIdStatusGroup + 7),
    EvCommand<&TTrgDlg::CmKind<7>>(kIdStatusGroup + 8),
    EvCommand<&TTrgDlg::CmKind<8>>(kIdIgnore),
};

std::string cp932(std::string_view utf8) { return host_utf8_to_cp932(utf8); }

// Reads a control and shortens it with host_cp932_fit so it fits the 63-character field limit.
std::string field(const TEditx& edit) {
  std::string s = edit.GetText();
  s.resize(host_cp932_fit(s, kFieldChars));
  return s;
}

// An empty string also counts as blank.
bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// Without the extended event logic, addresses compare 24 bits and status 8.
bool basic_event_logic() { return ::Run.TraceHwLevel < 2; }

// `text` as an expression in `radix`: false when it is not one (nothing but
// blanks may follow it). Neither the abort flag nor a pending error changes.
bool eval_number(const std::string& text, u16 radix, u32& value) {
  // The radix and pending error are restored after the guarded call, so neither the engine's radix
  // nor an earlier error is disturbed.
  const u16 savedRadix = Cmd.Radix;
  const u16 savedError = Co.PendingError;
  Cmd.Radix = radix;
  bool ok = false;
  // Blank text fails without evaluating.
  if (!blank(text))
    co_call_guarded([&] {
      std::size_t used = 0;
      value = exp_eval_number_at_cursor(text, used);
      // Succeeds only without an abort and with nothing but blanks after the parsed part; `used`
      // is clamped so substr cannot go past the end. For example, "1F " in radix 16 passes, but
      // "1F G" fails.
      ok = Exp.AbortWord == 0 && blank(std::string_view(text).substr(std::min(used, text.size())));
    });
  Cmd.Radix = savedRadix;
  Co.PendingError = savedError;
  return ok;
}

// A value with don't-care digits (hexadecimal with X, or '@' and binary).
bool masked_value(const std::string& text, u32& value, u16& mask) {
  if (blank(text)) return false;
  // The scanner walks a NUL-terminated buffer through Cmd.ScannerCursor, so the text is copied
  // here and the cursor is restored afterwards.
  char line[kFieldChars + 1];
  const std::size_t n = std::min(text.size(), kFieldChars);
  std::copy_n(text.data(), n, line);
  line[n] = '\0';
  const u16 savedError = Co.PendingError;
  const char* savedCursor = Cmd.ScannerCursor;
  bool ok = false;
  co_call_guarded([&] {
    Cmd.ScannerCursor = line;
    value = brk_parse_masked_value(mask);
    ok = Cmd.AbortFlag == 0;
    cmd_skip_blanks();
    // Trailing blanks are skipped; anything else left over fails the value.
    ok = ok && *Cmd.ScannerCursor == '\0';
  });
  Cmd.ScannerCursor = savedCursor;
  Co.PendingError = savedError;
  return ok;
}

char mark(u8 negate) { return negate ? '!' : ' '; }

}  // namespace

// For event 1 with a single address 0x1000, no data or kind and a pass count of 1, this gives "1 A
// =00001000,D =,S =,U =" followed by the status text and ",C=1". The same status negate flag marks
// both S and U, and the U part is written even when its mask is 0.
std::string dlg_event_line(u16 n, const EventRecord& e) {
  char text[64];
  std::snprintf(text, sizeof text, "%d A%c=", n, mark(e.address_negate));
  std::string line = text;
  if (e.address_mask != 0) {
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(e.address_start));
    line += text;
    // A range is written only when the end differs from the start.
    if (e.address_end != e.address_start) {
      std::snprintf(text, sizeof text, ",%08lx", static_cast<unsigned long>(e.address_end));
      line += text;
    }
  }
  std::snprintf(text, sizeof text, ",D%c=", mark(e.data_negate));
  line += text;
  if (e.data_mask != 0) line += brk_masked_data_text(e.data_value, e.data_mask, brk_data_bits());
  std::snprintf(text, sizeof text, ",S%c=", mark(e.status_negate));
  line += text;
  if (e.kind >= 1 && e.kind <= 8) line += kCycleKindNames[e.kind];
  std::snprintf(text, sizeof text, ",U%c=", mark(e.status_negate));
  line += text;
  line += brk_masked_status_text(e.status_value, e.status_mask);
  std::snprintf(text, sizeof text, ",C=%d", e.pass_count);
  line += text;
  // Shortens the line with host_cp932_fit so it fits the 127-character line limit.
  line.resize(host_cp932_fit(line, kLineChars));
  return line;
}

TTrgDlg::TTrgDlg(TWindow* parent, u16 event)
    : TQNDialog(parent, "ｲﾍﾞﾝﾄ設定", kHelpEvent, TSize{520, 420}, "設定"), initial_(std::min<u16>(event, 2)) {
  tab = new TTabControl(this, kIdTab, TRect{10, 8, 510, 34});
  addressCheck = AddCheck(kIdAddress, "ｱﾄﾞﾚｽ(&A)", TRect{20, 42, 200, 62});
  AddGroup(kIdAddressGroup, {}, TRect{20, 62, 500, 146});
  start = new TEditx(this, kIdStart, 100, 74, 140, 24);
  AddLabel("ｽﾀｰﾄ(&S)", TRect{30, 78, 98, 98}, start);
  end = new TEditx(this, kIdEnd, 330, 74, 140, 24);
  AddLabel("ｴﾝﾄﾞ(&D)", TRect{260, 78, 328, 98}, end);
  static constexpr const char* kComparisons[] = {"==(&E)", "!=(&N)", "S～E(&A)", "!(S～E)(&O)"};
  for (int i = 0; i < 4; ++i)
    comparison[i] = AddRadio(kIdEqual + u32(i), kComparisons[i], TRect{30 + 115 * i, 110, 140 + 115 * i, 134});
  dataCheck = AddCheck(kIdData, "ﾃﾞｰﾀ(&D)", TRect{20, 152, 200, 172});
  AddGroup(kIdDataGroup, {}, TRect{20, 172, 500, 212});
  data = new TEditx(this, kIdDataValue, 100, 182, 200, 24);
  AddLabel("ﾃﾞｰﾀ(&V)", TRect{30, 186, 98, 206}, data);
  dataNot = AddCheck(kIdDataNot, "Not(&N)", TRect{320, 182, 440, 206});
  statusCheck = AddCheck(kIdStatus, "CPUｽﾃｰﾀｽ(&C)", TRect{20, 218, 220, 238});
  AddGroup(kIdStatusGroup, {}, TRect{20, 238, 500, 334});
  static constexpr const char* kKinds[] = {"INT Ack(&A)", "ｺｰﾄﾞﾌｪｯﾁ(&C)", "ﾒﾓﾘﾘｰﾄﾞ(&R)", "ﾒﾓﾘﾗｲﾄ(&W)",
                                           "I/Oﾘｰﾄﾞ(&D)", "I/Oﾗｲﾄ(&T)", "ﾒﾓﾘｱｸｾｽ(&M)", "I/Oｱｸｾｽ(&I)"};
  for (int i = 0; i < 8; ++i) {
    const int x = 30 + 115 * (i % 4), y = 248 + 26 * (i / 4);
    kind[i] = AddRadio(kIdStatusGroup + 1 + u32(i), kKinds[i], TRect{x, y, x + 112, y + 24});
  }
  kind[8] = AddRadio(kIdIgnore, "無視(&N)", TRect{30, 302, 140, 326});
  status = new TEditx(this, kIdStatusValue, 150, 302, 340, 24);
  pass = new TEditx(this, kIdPass, 120, 342, 100, 24);
  AddLabel("ﾊﾟｽｶｳﾝﾄ(&P)", TRect{20, 346, 118, 366}, pass);
  // an event never set has a pass count of 0, which EV reads as 1 and refuses
  // as typed: the dialog shows and sends it as 1
  for (u16 n = 0; n < 3; ++n) {
    // The engine numbers events 1..3; the dialog keeps them at 0..2.
    records[n] = brk_get_event(u16(n + 1));
    if (records[n].pass_count == 0) records[n].pass_count = 1;
  }
}

const ResponseEntry* TTrgDlg::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kEventTable, message, id)) return e;
  return TQNDialog::Find(message, id);
}

void TTrgDlg::SetupWindow() {
  TQNDialog::SetupWindow();
  for (const char* t : {"Event1", "Event2", "Event3"}) tab->Add(t);
  // The tab and current are set before Load, because StatusGroupChanged reads records[current].
  tab->SetSel(initial_);
  current = initial_;
  Load(current);
}

// Returns -1 when no comparison radio is checked.
int TTrgDlg::CheckedComparison() const {
  for (int i = 0; i < 4; ++i)
    if (comparison[i]->GetCheck() == BF_CHECKED) return i;
  return -1;
}

int TTrgDlg::CheckedKind() const {
  for (int i = 0; i < 8; ++i)
    if (kind[i]->GetCheck() == BF_CHECKED) return i;
  return -1;
}

void TTrgDlg::Load(u16 n) {
  const EventRecord& e = records[n];
  for (TRadioButton* r : comparison) r->SetCheck(BF_UNCHECKED);
  if (e.address_mask == 0) {
    addressCheck->SetCheck(BF_UNCHECKED);
    start->SetText({});
    end->SetText({});
  } else {
    addressCheck->SetCheck(BF_CHECKED);
    start->SetText(brk_format_address(e.address_start, 1));
    // The comparison index comes from the record: end equal to start gives 0 (==) or 1 (!=), a
    // range gives 2 or 3, and the negate flag adds 1. For example, start 100, end 200, negated
    // gives 3.
    int c = 0;
    if (e.address_end != e.address_start) {
      end->SetText(brk_format_address(e.address_end, 1));
      c = 2;
    } else {
      end->SetText({});
    }
    if (e.address_negate) c += 1;
    comparison[c]->SetCheck(BF_CHECKED);
  }
  if (e.data_mask == 0) {
    dataCheck->SetCheck(BF_UNCHECKED);
    data->SetText({});
    dataNot->SetCheck(BF_UNCHECKED);
  } else {
    dataCheck->SetCheck(BF_CHECKED);
    data->SetText(brk_masked_data_text(e.data_value, e.data_mask, brk_data_bits()));
    dataNot->SetCheck(e.data_negate ? BF_CHECKED : BF_UNCHECKED);
  }
  for (TRadioButton* r : kind) r->SetCheck(BF_UNCHECKED);
  if (e.status_mask == 0) {
    statusCheck->SetCheck(BF_UNCHECKED);
    // Without status, the ignore radio is checked and the edit shows the text for an empty mask.
    status->SetText(brk_masked_status_text(0, 0));
    kind[8]->SetCheck(BF_CHECKED);
    // lastShown records whose status text the edit now holds, so StatusGroupChanged does not
    // overwrite it.
    lastShown = -1;
  } else {
    statusCheck->SetCheck(BF_CHECKED);
    status->SetText(brk_masked_status_text(e.status_value, e.status_mask));
    if (e.kind >= 1 && e.kind <= 8) {
      kind[e.kind - 1]->SetCheck(BF_CHECKED);
      lastShown = e.kind - 1;
    } else {
      kind[8]->SetCheck(BF_CHECKED);
      lastShown = -1;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", e.pass_count);
  pass->SetText(text);
  // Runs after all the checks are set, because enabling depends on them.
  EnableAddress();
  EnableData();
  EnableStatus();
}

void TTrgDlg::EnableAddress() {
  const bool on = addressCheck->GetCheck() == BF_CHECKED;
  start->Enable(on);
  for (TRadioButton* r : comparison) r->EnableWindow(on);
  // Enabling the address with no comparison chosen defaults to ==. The end edit is live only for
  // the two range comparisons.
  if (on && CheckedComparison() < 0) comparison[0]->SetCheck(BF_CHECKED);
  end->Enable(on && CheckedComparison() >= 2);
}

void TTrgDlg::EnableData() {
  const bool on = dataCheck->GetCheck() == BF_CHECKED;
  data->Enable(on);
  dataNot->EnableWindow(on);
}

void TTrgDlg::EnableStatus() {
  const bool on = statusCheck->GetCheck() == BF_CHECKED;
  kind[8]->EnableWindow(on);
  status->Enable(on);
  // a kind the processor does not have stays disabled
  for (int i = 0; i < 8; ++i) kind[i]->EnableWindow(on && Cfg.Cycles[i].mask != 0);
  if (on) StatusGroupChanged(false);
}

// On a click, the edit takes the chosen kind's value and mask from Cfg.Cycles, or an empty mask
// for ignore. Otherwise it takes the record's own status. Choosing the kind already shown returns
// early, so typed text is kept; ignore has no such check.
void TTrgDlg::StatusGroupChanged(bool click) {
  const EventRecord& e = records[current];
  const int i = CheckedKind();
  if (i >= 0) {
    if (i == lastShown) return;
    status->SetText(click ? brk_masked_status_text(Cfg.Cycles[i].value, Cfg.Cycles[i].mask)
                          : brk_masked_status_text(e.status_value, e.status_mask));
  } else {
    status->SetText(click ? brk_masked_status_text(0, 0) : brk_masked_status_text(e.status_value, e.status_mask));
  }
  lastShown = i;
}

void TTrgDlg::CmAddress() { EnableAddress(); }
void TTrgDlg::CmData() { EnableData(); }
void TTrgDlg::CmStatus() { EnableStatus(); }

void TTrgDlg::Compare(int c) {
  for (int i = 0; i < 4; ++i) comparison[i]->SetCheck(i == c ? BF_CHECKED : BF_UNCHECKED);
  end->Enable(addressCheck->GetCheck() == BF_CHECKED && c >= 2);
}

// k 8 is the ignore radio.
void TTrgDlg::Kind(int k) {
  for (int i = 0; i < 9; ++i) kind[i]->SetCheck(i == k ? BF_CHECKED : BF_UNCHECKED);
  StatusGroupChanged(true);
}

// Checks address, data, status, then pass count, and returns at the first error with the record
// possibly partly changed. Both callers therefore restore a saved copy on failure.
u16 TTrgDlg::Store(u16 n) {
  EventRecord& e = records[n];
  // address
  if (addressCheck->GetCheck() != BF_CHECKED) {
    e.address_mask = 0;
  } else {
    u32 first = 0, last = 0;
    if (!eval_number(field(*start), Cmd.Radix, first)) return kErrorAddress;
    const int c = CheckedComparison();
    // Bit 1 means negated and bit 2 means range. With no radio checked, the value 4 sets neither
    // bit: an unnegated single address.
    const u32 bits = c < 0 ? 4u : u32(c);
    if (bits & 2) {
      // A range needs a valid end that is not below the start.
      if (!eval_number(field(*end), Cmd.Radix, last) || first > last) return kErrorAddress;
    } else {
      last = first;
    }
    e.address_start = first;
    e.address_end = last;
    e.address_negate = u8(bits & 1);
    // The address mask covers 24 bits under basic event logic and 32 bits otherwise.
    e.address_mask = basic_event_logic() ? 0x00FFFFFFu : 0xFFFFFFFFu;
  }
  // data
  if (dataCheck->GetCheck() != BF_CHECKED) {
    e.data_mask = 0;
  } else {
    u32 v = 0;
    u16 m = 0;
    if (!masked_value(field(*data), v, m)) return kErrorData;
    e.data_value = v & 0xFFFF;
    e.data_mask = m;
    e.data_negate = dataNot->GetCheck() == BF_CHECKED ? 1 : 0;
  }
  // status: without the check box neither a kind nor status bits are compared
  if (statusCheck->GetCheck() != BF_CHECKED) {
    e.status_mask = 0;
    e.kind = 0;
  } else {
    const int k = CheckedKind();
    u32 v = 0;
    u16 m = 0;
    if (!masked_value(field(*status), v, m)) return kErrorData;
    const u16 kindBits = Cfg.CycleStatusBits;
    // The kind's bits replace those typed in the status edit. With kind bits 0x0F, typed value
    // 0x35 and mask 0xFF, and a kind value of 0x02 with mask 0x0F, the result is value 0x32 and
    // mask 0xFF. With no kind, those bits are only cleared.
    u16 value = u16(v & ~kindBits), mask = u16(m & ~kindBits);
    e.kind = u8(k >= 0 ? k + 1 : 0);
    if (k >= 0) {
      value = u16(value | (Cfg.Cycles[k].value & kindBits));
      mask = u16(mask | Cfg.Cycles[k].mask);
    }
    // Basic event logic compares only the low 8 status bits.
    if (basic_event_logic()) mask &= 0xFF;
    e.status_value = value;
    e.status_mask = mask;
  }
  // pass count, decimal; EV takes 1 to 65535
  u32 count = 0;
  // Read in decimal whatever the radix; 0 and values above 65535 are refused.
  if (!eval_number(field(*pass), 10, count) || count == 0 || count > 0xFFFF) return kErrorData;
  e.pass_count = u16(count);
  return 0;
}

void TTrgDlg::ShowError(u16 code) {
  const char* text = code == kErrorAddress ? "\n アドレス指定が誤りです" : "\n データ指定が誤りです";
  host_message_box("QUENDAR ERROR", cp932(text), kBoxIconError | kBoxOk);
}

void TTrgDlg::CmTab() {
  // The tab's selection is clamped to 0..2 before use.
  u16 to = u16(std::clamp(tab->GetSel(), 0, 2));
  if (to != current) {
    error = 0;
    // On failure the records are restored, the tab snaps back, and the current event is reloaded
    // from its restored record, which replaces the controls' contents.
    const std::array<EventRecord, 3> saved = records;
    error = Store(current);
    if (error != 0) {
      records = saved;
      ShowError(error);
      tab->SetSel(current);
      error = 0;
      to = current;
    }
  }
  Load(to);
  current = to;
}

void TTrgDlg::CmOk() {
  // Only the shown event is stored here; the others were stored when their tabs were left.
  const std::array<EventRecord, 3> saved = records;
  error = Store(current);
  if (error != 0) {
    records = saved;
    ShowError(error);
    error = 0;
    return;
  }
  // Sends events 1 to 3 in order and stops at the first failed request with the dialog open.
  // Events sent before it remain applied.
  for (u16 n = 0; n < 3; ++n) {
    // the addresses are written in hexadecimal, whatever the engine's radix
    const u16 radix = Cmd.Radix;
    // The radix is set to 16 around each request and put back after it.
    Cmd.Radix = 16;
    const u16 failed = sup_run_core_request(dlg_event_line(u16(n + 1), records[n]), CoreRequest::Event);
    Cmd.Radix = radix;
    TMainWindow::DrawDirtyPanes(RequestCode::None);
    if (failed != 0) return;
  }
  CloseWindow(kIdOk);
}

bool dlg_event_show(TWindow* parent, u16 event) {
  TTrgDlg dialog(parent, event);
  // True only when all three requests succeeded and CmOk closed the dialog.
  return dialog.RunModal() == kIdOk;
}
