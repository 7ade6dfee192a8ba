// EV and the event texts. The records live in the work area that the
// interface library shares; EV edits a copy and stores it only when the whole
// line was good, so a failed EV leaves the event as it was.
#include "halv80/engine/brk_events.h"

#include <algorithm>
#include <array>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/con_paging.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/emu_control.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_format.h"
#include "halv80/engine/sup_host.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/engine/win_codes.h"
#include "platform/device/dev_layout.h"

// Indexed by an event's kind, 1 to 8; index 0 stands for no kind. The texts below add "<name>"
// only for kinds 1 to 8, and the S field of EV matches these names.
const char* const kCycleKindNames[9] = {"", "INTA", "CF", "MR", "MW", "IR", "IW", "MEM", "IO"};
// Bit i of a cause or selection byte is named by entry i. brk_stop_text and brk_selection_text
// both index this table with a bit position.
const char* const kEventSourceNames[8] = {"Ev.1", "Ev.2", "Ev.3", "AND/SEQ", "Ti.Out", "Tr.END", "EXT1", "EXT2"};

namespace {

// EventRecord fields. OFFSET  FIELD
constexpr std::size_t kRecDataNegate = 0;
constexpr std::size_t kRecAddressNegate = 1;
constexpr std::size_t kRecStatusNegate = 2;
constexpr std::size_t kRecKind = 3;
// The seven 32-bit words that sup_set_event_record writes start at offset 0. Its first word
// therefore covers the three negate bytes and the kind, and its seventh covers the status value
// and mask at 24 and 26.
constexpr std::size_t kRecAddressStart = 4;
constexpr std::size_t kRecAddressEnd = 8;
constexpr std::size_t kRecAddressMask = 12;
constexpr std::size_t kRecDataValue = 16;
constexpr std::size_t kRecDataMask = 20;
constexpr std::size_t kRecStatusValue = 24;
constexpr std::size_t kRecStatusMask = 26;
constexpr std::size_t kRecPassCount = 28;
// The record is 30 bytes, with the pass count last; moving any field must keep this sum.
static_assert(kRecPassCount + 2 == kEventRecordSize);

// The work area may be absent, so every accessor here checks for null before it touches bytes.
BiosWorkArea* work() { return SupHost.BiosWork.get(); }

// n is 1-based: n=1 is at kWorkUserEvents and n=3 is 60 bytes further on. Callers must check 1 <=
// n first, since n=0 would give a huge offset.
std::size_t user_record(u16 n) { return kWorkUserEvents + kEventRecordSize * std::size_t(n - 1); }

// With an MMU, addresses are shown with five hex digits instead of four.
bool mmu_active() { return Cfg.MmuKind != kMmuNone; }

// An address with 'x' for the nibbles its mask leaves out.
std::string masked_address(u32 value, u32 mask, int digits) {
  std::string s;
  for (int i = digits - 1; i >= 0; --i) {
    // For value 0x2345, mask 0xFF0F and 4 digits the result is "23x5": the nibble with mask 0
    // shows 'x'.
    const u32 nibble_mask = (mask >> (4 * i)) & 15;
    s += nibble_mask == 0 ? 'x' : "0123456789abcdef"[(value >> (4 * i)) & 15];
  }
  return s;
}

// Post RequestCode::BreakListChanged (kBreakListHardware) on the command side, so that the windows follow.
void post_break_window() {
  // Off the command side nothing is posted.
  if (!Co.OnCommandSide) return;
  Co.Request.p1 = kBreakListHardware;
  co_post_request(RequestCode::BreakListChanged);
}

}  // namespace

// With no work area, or n outside 1..kEventChannels, the result is a default-constructed
// EventRecord. Otherwise each field is read at its offset in the user's record.
EventRecord brk_get_event(u16 n) {
  EventRecord e;
  const BiosWorkArea* w = work();
  if (!w || n < 1 || n > kEventChannels) return e;
  const std::size_t at = user_record(n);
  e.data_negate = w->bytes[at + kRecDataNegate];
  e.address_negate = w->bytes[at + kRecAddressNegate];
  e.status_negate = w->bytes[at + kRecStatusNegate];
  e.kind = w->bytes[at + kRecKind];
  e.address_start = w->get32_at(at + kRecAddressStart);
  e.address_end = w->get32_at(at + kRecAddressEnd);
  e.address_mask = w->get32_at(at + kRecAddressMask);
  e.data_value = w->get32_at(at + kRecDataValue);
  e.data_mask = w->get32_at(at + kRecDataMask);
  e.status_value = w->get16_at(at + kRecStatusValue);
  e.status_mask = w->get16_at(at + kRecStatusMask);
  e.pass_count = w->get16_at(at + kRecPassCount);
  return e;
}

// Mirrors brk_get_event field by field. Out-of-range n or a missing work area leaves the area
// unchanged without any report.
void brk_put_event(u16 n, const EventRecord& e) {
  BiosWorkArea* w = work();
  if (!w || n < 1 || n > kEventChannels) return;
  const std::size_t at = user_record(n);
  w->bytes[at + kRecDataNegate] = e.data_negate;
  w->bytes[at + kRecAddressNegate] = e.address_negate;
  w->bytes[at + kRecStatusNegate] = e.status_negate;
  w->bytes[at + kRecKind] = e.kind;
  w->set32_at(at + kRecAddressStart, e.address_start);
  w->set32_at(at + kRecAddressEnd, e.address_end);
  w->set32_at(at + kRecAddressMask, e.address_mask);
  w->set32_at(at + kRecDataValue, e.data_value);
  w->set32_at(at + kRecDataMask, e.data_mask);
  w->set16_at(at + kRecStatusValue, e.status_value);
  w->set16_at(at + kRecStatusMask, e.status_mask);
  w->set16_at(at + kRecPassCount, e.pass_count);
}

// Unlike brk_get_event and brk_put_event, n here is 0-based (n=0 is the first record). The seven
// words overwrite offsets 0 to 27 in one go, and the pass count is written separately.
void sup_set_event_record(u16 n, std::span<const u32, 7> words, u16 pass_count) {
  BiosWorkArea* w = work();
  if (!w || n >= kEventChannels) return;
  const std::size_t at = kWorkUserEvents + kEventRecordSize * n;
  for (std::size_t i = 0; i < words.size(); ++i) w->set32_at(at + 4 * i, words[i]);
  w->set16_at(at + kRecPassCount, pass_count);
}

// Each setup is six bytes, a 32-bit low part and a 16-bit high part, the same size as a selection
// in brk_hardware.cpp.
void sup_set_event_enables(u32 run_low, u16 run_high, u32 trace_low, u16 trace_high) {
  BiosWorkArea* w = work();
  if (!w) return;
  w->set32_at(kWorkEventEnable, run_low);
  w->set16_at(kWorkEventEnable + 4, run_high);
  w->set32_at(kWorkTraceEventSetup, trace_low);
  w->set16_at(kWorkTraceEventSetup + 4, trace_high);
}

// --- Masked values ----------------------------------------------------------------

u32 brk_parse_masked_value(u16& mask) {
  // Starts as all ones, so a return on abort still leaves a full mask with the value 0.
  mask = 0xFFFF;
  if (Cmd.AbortFlag) return 0;
  cmd_skip_blanks();
  // The scanner always reads a writable line (the command line, or a core
  // request's copy of its argument): don't-care digits become '0' in place.
  mask = cmd_mask_dont_care_digits(const_cast<char*>(Cmd.ScannerCursor));
  // the digits are hexadecimal whatever the radix
  const u16 radix = Cmd.Radix;
  // The caller's radix is put back afterwards, so a user's radix setting survives the field.
  Cmd.Radix = 16;
  const u32 v = cmd_get_value();
  Cmd.Radix = radix;
  return v;
}

// Reads a whole expression in radix 10 and restores the previous radix. An abort already pending
// gives 0.
u32 brk_get_decimal() {
  if (Cmd.AbortFlag) return 0;
  const u16 radix = Cmd.Radix;
  Cmd.Radix = 10;
  const u32 v = cmd_get_expression();
  Cmd.Radix = radix;
  return v;
}

u16 brk_data_bits() {
  const BiosWorkArea* w = work();
  // The bus width in bytes is clamped to 1..4, so the result is 8, 16, 24 or 32. A missing work
  // area counts as one byte.
  const u8 bytes = w ? w->get8<kWorkBusWidth>() : 1;
  return u16(8 * std::clamp<u8>(bytes, 1, 4));
}

// If every nibble of the mask is 0 or F, the text is hex with 'x' for masked-out nibbles.
// Otherwise it is '@' and binary, with '_' every four bits. For 8 bits, value 0x3A and mask 0xF0
// give "3x"; mask 0x0C gives "@xxxx_10xx".
std::string brk_masked_data_text(u32 value, u32 mask, u16 bits) {
  // A width of 0 or over 32 is treated as 32.
  if (bits == 0 || bits > 32) bits = 32;
  bool nibbles = true;
  for (u16 i = 0; i < bits; i += 4) {
    const u32 m = (mask >> i) & 15;
    if (m != 0 && m != 15) nibbles = false;
  }
  std::string s;
  if (nibbles) {
    for (int i = bits / 4 - 1; i >= 0; --i)
      s += ((mask >> (4 * i)) & 15) == 0 ? 'x' : "0123456789ABCDEF"[(value >> (4 * i)) & 15];
    return s;
  }
  s += '@';
  for (int i = bits - 1; i >= 0; --i) {
    s += ((mask >> i) & 1) == 0 ? 'x' : ((value >> i) & 1) ? '1' : '0';
    if (i % 4 == 0 && i != 0) s += '_';
  }
  return s;
}

// The status is always binary over 16 bits. For example, mask 0x000F with value 0x0005 gives
// "@xxxx_xxxx_xxxx_0101".
std::string brk_masked_status_text(u16 value, u16 mask) {
  std::string s = "@";
  for (int i = 15; i >= 0; --i) {
    s += ((mask >> i) & 1) == 0 ? 'x' : ((value >> i) & 1) ? '1' : '0';
    if (i % 4 == 0 && i != 0) s += '_';
  }
  return s;
}

// --- Dialog texts ---------------------------------------------------------------

std::string brk_event_pass_text(u16 n) {
  char text[16];
  sup_sprintf(text, "%u", brk_get_event(n).pass_count);
  return text;
}

std::string brk_event_status_text(u16 n) {
  std::string s;
  co_call_guarded([&] {
    const EventRecord e = brk_get_event(n);
    s = brk_masked_status_text(e.status_value, e.status_mask);
    // Kinds outside 1..8 add nothing, so a status without a cycle kind shows only its bits.
    if (e.kind >= 1 && e.kind <= 8) s += std::string("  <") + kCycleKindNames[e.kind] + ">";
  });
  return s;
}

std::string brk_event_data_text(u16 n) {
  std::string s;
  co_call_guarded([&] {
    const EventRecord e = brk_get_event(n);
    if (e.data_negate) s = "! ";
    s += brk_masked_data_text(e.data_value, e.data_mask, brk_data_bits());
  });
  return s;
}

std::string brk_event_address_text(u16 n) {
  const EventRecord e = brk_get_event(n);
  // An address mask of 0 means the event has no address condition.
  if (e.address_mask == 0) return "don't care";
  char text[40];
  std::string s = e.address_negate ? "! " : "";
  // Unlike the EV listing, this shows the plain start and end without 'x' nibbles, and "~ end"
  // only when the range is wider than one address.
  sup_sprintf(text, mmu_active() ? "%05lx " : "%04lx ", e.address_start);
  s += text;
  if (e.address_end != e.address_start) {
    sup_sprintf(text, mmu_active() ? "~ %05lx" : "~ %04lx", e.address_end);
    s += text;
  }
  return s;
}

// Takes the lowest set bit of the cause: 0x24 names bit 2, "Ev.3". Returns nullptr when the model
// has no hardware break level or the cause is 0.
const char* brk_stop_text(u8 cause, std::string& name) {
  if (Run.TraceHwLevel == 0 || cause == 0) return nullptr;
  for (int i = 0; i < 8; ++i)
    if (cause & (1u << i)) {
      name = kEventSourceNames[i];
      return "H/W_Brk=";
    }
  return nullptr;
}

// Bit k-1 is set for each configured kind k whose pattern matches the status. For example, mask
// 0x0300 with value 0x0100 matches status 0x0150.
u16 brk_cycle_kind_flags(u16 status) {
  u16 flags = 0;
  for (u16 k = 1; k <= 8; ++k) {
    const CycleStatus& c = Cfg.Cycles[k - 1];
    if (c.mask != 0 && (status & c.mask) == (c.value & c.mask)) flags |= u16(1u << (k - 1));
  }
  const u16 cf = 1u << (kKindCf - 1), mr = 1u << (kKindMr - 1);
  // With no CF pattern configured, a matching MR also sets the CF bit and 0x4000.
  if (Cfg.Cycles[kKindCf - 1].mask == 0 && (flags & mr)) flags |= u16(cf | 0x4000);
  // With no MR pattern configured and no kind matched, the result is the fixed value 0x8006.
  if (Cfg.Cycles[kKindMr - 1].mask == 0 && flags == 0) flags = 0x8006;
  return flags;
}

// --- EV ---------------------------------------------------------------------------

void brk_list_event(u16 n) {
  const EventRecord e = brk_get_event(n);
  const int digits = mmu_active() ? 5 : 4;
  con_printf("\n*** Event No. = %d ", n);
  con_puts("***");
  con_printf("\n Address %c= ", e.address_negate ? '!' : ' ');
  if (e.address_mask == 0) {
    con_puts(" don't care");
  } else {
    con_puts(masked_address(e.address_start, e.address_mask, digits));
    con_putc(' ');
    if (e.address_start == e.address_end) {
      // A single address also shows its symbol label when sym_address_label finds one.
      if (const char* label = sym_address_label(e.address_start, false)) con_puts(label);
    } else {
      con_puts("~ ");
      con_puts(masked_address(e.address_end, e.address_mask, digits));
    }
  }
  con_printf("\n Data  %c= ", e.data_negate ? '!' : ' ');
  con_puts(brk_masked_data_text(e.data_value, e.data_mask, brk_data_bits()));
  con_printf("\n Stat  %c= ", e.status_negate ? '!' : ' ');
  con_puts(brk_masked_status_text(e.status_value, e.status_mask));
  if (e.kind >= 1 && e.kind <= 8) con_printf("  <%s>", kCycleKindNames[e.kind]);
  con_printf("\n Pass Count = %u", e.pass_count);
}

namespace {

// After ',': does a field ("L=" or "L!=") follow?
bool field_follows(const char* p) {
  // Lets "A=2000,3000" read 3000 as the range's end, while "A=2000,D=12" starts the next field at
  // the ','.
  p = sup_skip_blanks(p);
  if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) return false;
  p = sup_skip_blanks(p + 1);
  if (*p == '!') p = sup_skip_blanks(p + 1);
  return *p == '=';
}

// The end of a field's value: the line's end or the ',' before the next field.
bool value_empty() {
  // "A=" at the line's end, or "A=,D=...", clears that condition instead of reading a value.
  const char* p = sup_skip_blanks(Cmd.ScannerCursor);
  return *p == '\0' || *p == ',';
}

// With an MMU the address is read as an expression; otherwise it goes through cmd_get_address.
u32 read_address() { return mmu_active() ? cmd_get_expression() : cmd_get_address(); }

// One field of EV into `e`; false after a reported error.
bool event_field(EventRecord& e) {
  // The letter is upper-cased; '\0' means the line ended after a separator, which is not an error.
  const char letter = char(*Cmd.ScannerCursor >= 'a' && *Cmd.ScannerCursor <= 'z' ? *Cmd.ScannerCursor - 32
                                                                                   : *Cmd.ScannerCursor);
  if (letter == '\0') return true;
  ++Cmd.ScannerCursor;
  bool negate = false;
  // a blank may stand where no '!' does: the event dialog writes "A =" for a
  // plain condition and "A!=" for a negated one
  cmd_skip_blanks();
  if (*Cmd.ScannerCursor == '!') {
    // The cycle kind and the user status cannot be negated.
    if (letter == 'S' || letter == 'U') {
      cmd_error(kMsgFormat);
      return false;
    }
    negate = true;
    ++Cmd.ScannerCursor;
    cmd_skip_blanks();
  }
  if (*Cmd.ScannerCursor != '=') {
    cmd_error(kMsgFormat);
    return false;
  }
  ++Cmd.ScannerCursor;
  // "A=!2000" negates as "A!=2000" does (a '!' would otherwise read as the
  // scanner's decimal prefix)
  if (*Cmd.ScannerCursor == '!' && (letter == 'A' || letter == 'D')) {
    negate = true;
    ++Cmd.ScannerCursor;
  }
  // Decided after '=' and any leading '!', so "A=!" with nothing after it is also empty.
  const bool empty = value_empty();
  switch (letter) {
    case 'A': {
      if (empty) {
        e.address_mask = 0;
        e.address_negate = 0;
        return true;
      }
      const u32 start = read_address();
      u32 end = start;
      cmd_skip_blanks();
      if (!Cmd.AbortFlag && *Cmd.ScannerCursor == ',' && !field_follows(Cmd.ScannerCursor + 1)) {
        ++Cmd.ScannerCursor;
        end = read_address();
      }
      // An abort while reading either end clears the flag and reports an address error; the copy
      // of the record is then dropped by the caller.
      if (Cmd.AbortFlag) {
        Cmd.AbortFlag = 0;
        cmd_error(kMsgAddress);
        return false;
      }
      if (end < start) {
        cmd_error(kMsgAddress);
        return false;
      }
      e.address_start = start;
      e.address_end = end;
      // EV always sets a full address mask; the I/O and level-1 cuts in emu_cmd_event narrow it
      // later.
      e.address_mask = 0xFFFFFFFF;
      e.address_negate = negate ? 1 : 0;
      return true;
    }
    case 'D': {
      if (empty) {
        e.data_mask = 0;
        e.data_negate = 0;
        return true;
      }
      u16 mask = 0;
      const u32 v = brk_parse_masked_value(mask);
      if (Cmd.AbortFlag) break;
      // The value is kept to 16 bits and the mask to its low 8 bits.
      e.data_value = v & 0xFFFF;
      e.data_mask = mask & 0xFF;
      e.data_negate = negate ? 1 : 0;
      return true;
    }
    case 'C': {
      if (empty) {
        // An empty C resets the count to 1. A count of 0, or one above 0xFFFF, falls to the data
        // error below.
        e.pass_count = 1;
        return true;
      }
      const u32 v = brk_get_decimal();
      if (Cmd.AbortFlag || v == 0 || v > 0xFFFF) break;
      e.pass_count = u16(v);
      return true;
    }
    case 'S': {
      if (empty) {
        e.kind = 0;
        return true;
      }
      for (u8 k = 8; k >= 1; --k) {  // "IO" after "INTA": the longer names first would not matter
        const char* after = sup_match_prefix_nocase(kCycleKindNames[k], Cmd.ScannerCursor);
        if (after == nullptr || (*after != '\0' && *after != ',' && *after != ' ' && *after != '\t')) continue;
        // A named kind with no configured pattern ends the search and is refused as a data error.
        if (Cfg.Cycles[k - 1].mask == 0) break;
        Cmd.ScannerCursor = after;
        e.kind = k;
        return true;
      }
      break;
    }
    case 'U': {
      if (empty) {
        e.status_mask = 0;
        return true;
      }
      u16 mask = 0;
      const u32 v = brk_parse_masked_value(mask);
      if (Cmd.AbortFlag) break;
      // The user status keeps all 16 bits of value and mask; the cycle-kind bits are replaced
      // later.
      e.status_value = u16(v);
      e.status_mask = mask;
      return true;
    }
    default:
      cmd_error(kMsgFormat);
      return false;
  }
  // The common failure of a field's value: the abort is cleared so that the next command starts
  // clean.
  Cmd.AbortFlag = 0;
  cmd_error(kMsgData);
  return false;
}

}  // namespace

// A bare EV lists every channel with paging, and "EV n" lists one. "EV n fields" edits a copy of
// the record and stores it only after every field and check has passed.
void emu_cmd_event() {
  if (Run.TraceHwLevel == 0) {
    cmd_error(kMsgNotOnThisModel);
    return;
  }
  cmd_skip_blanks();
  if (*Cmd.ScannerCursor == '\0') {
    // Restarts the paging count; a true return from con_line_break_paged ends the listing early.
    Paging.ListingLineCount = 1;
    for (u16 n = 1; n <= kEventChannels; ++n) {
      brk_list_event(n);
      if (n < kEventChannels && con_line_break_paged()) break;
    }
    return;
  }
  // The event number is read in decimal and must lie in 1..kEventChannels.
  const u32 n = cmd_get_number_decimal();
  if (Cmd.AbortFlag || n < 1 || n > kEventChannels) {
    Cmd.AbortFlag = 0;
    cmd_error(kMsgData);
    return;
  }
  cmd_skip_blanks();
  if (*Cmd.ScannerCursor == '\0') {
    brk_list_event(u16(n));
    return;
  }
  EventRecord e = brk_get_event(u16(n));
  // A stored count of 0 becomes 1, so a line without C= never stores a zero count.
  if (e.pass_count == 0) e.pass_count = 1;
  for (;;) {
    cmd_skip_blanks();
    // The ',' between fields is optional; blanks alone also separate them.
    if (*Cmd.ScannerCursor == ',') ++Cmd.ScannerCursor;
    cmd_skip_blanks();
    if (*Cmd.ScannerCursor == '\0') break;
    // A failed field returns before brk_put_event, so the stored event stays as it was.
    if (!event_field(e)) return;
  }
  // the cycle kind's pattern over the user's own status bits
  const u16 kind_bits = Cfg.CycleStatusBits;
  // For example, with kind bits 0x0300, a user value/mask of 0x0F00/0x0F00 and a kind pattern of
  // 0x0100/0x0300, the result is value 0x0D00 and mask 0x0F00.
  e.status_value = u16(e.status_value & ~kind_bits);
  e.status_mask = u16(e.status_mask & ~kind_bits);
  if (e.kind >= 1 && e.kind <= 8) {
    const CycleStatus& c = Cfg.Cycles[e.kind - 1];
    e.status_value = u16(e.status_value | (c.value & kind_bits));
    e.status_mask = u16(e.status_mask | c.mask);
  }
  // I/O cycles carry 8-bit (or 16-bit) port addresses
  if (e.kind == kKindIr || e.kind == kKindIw || e.kind == kKindIo) {
    // With 8-bit ports, an address of 0x12345 becomes 0x45.
    const u32 cut = Cfg.IoMask16 ? 0xFFFF : 0xFF;
    e.address_start &= cut;
    e.address_end &= cut;
    e.address_mask &= cut;
  }
  // At level 1 the status mask keeps 8 bits and the address mask 24 bits.
  if (Run.TraceHwLevel == 1) {
    e.status_mask &= 0xFF;
    e.address_mask &= 0xFFFFFF;
  }
  brk_put_event(u16(n), e);
  // The event is programmed only after the record has been stored.
  emu_program_event(u16(n));
  // For events 1 and 2 the timer is also read with argument 1, and the value it returns is
  // dropped.
  if (n <= 2) {
    u32 unused = 0;
    emu_timer_read(unused, 1);
  }
  post_break_window();
}
