// PROF and the sampling step. Shares are computed in 64 bits: part x 1000
// overflows 32 bits past some 4.3 million samples.
#include "halv80/engine/prof_profiler.h"

#include "halv80/engine/brk_events.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/con_paging.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/emu_control.h"
#include "halv80/engine/run_control.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_format.h"
#include "halv80/engine/sup_host.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "platform/device/dev_layout.h"

// Samples where the target program is while it runs freely, counts each sample against the symbol
// whose range holds that address, and prints a report ordered by falling hit count. prof_run_start
// and prof_run_end bracket a run by starting and stopping the board's sample clock, and
// prof_sample_step takes one sample at each held point, from the real-time trace or from the
// board's NMI channel, passing it through counted to sym_count_hit. Prof holds the totals, while
// the per-symbol counters live in the symbol records, whose top bit marks a record already
// printed. The report first clears those marks, then pulls the busiest unmarked symbol until none
// with hits is left.
constinit ProfilerState Prof;

namespace {

constexpr u16 kMsgProfileTitle = 60;
constexpr u16 kMsgSamplingTime = 61;
constexpr u16 kMsgTotalSamples = 62;
constexpr u16 kMsgUserSamples = 63;
constexpr u16 kMsgSystemSamples = 64;
constexpr u16 kMsgNotSampled = 65;
// Top bit of a hit counter: set by sym_take_top_hit once a symbol is printed, so the next pull
// skips it.
constexpr u32 kReported = 0x80000000u;
// The low 31 bits are the count itself.
constexpr u32 kCountMask = 0x7FFFFFFFu;
constexpr u8 kTraceStartKeep = 0x04;

// Every sample raises Total; User grows only when sym_count_hit finds the address inside the code
// range.
void counted(u32 address) {
  Prof.User += sym_count_hit(address);
  ++Prof.Total;
}

}  // namespace

void prof_reset() { Prof = ProfilerState{}; }

std::string prof_share_text(u32 part, u32 whole) {
  // This test comes first, so part 0 of whole 0 also gives "100.%"; a full share would otherwise
  // print as the wider "100.0%".
  if (part == whole) return "100.%";
  // Example: part 428 of whole 1000 gives 428 tenths, printed as "42.8%"; 3 of 7 gives 428 too.
  const u64 tenths = whole == 0 ? 0 : u64(part) * 1000 / whole;
  char text[16];
  sup_sprintf(text, "%2d.%d%%", u32(tenths / 10), u32(tenths % 10));
  return text;
}

// --- Hit counters -------------------------------------------------------------

u16 sym_count_hit(u32 address) {
  if (sym_is_empty()) return 0;
  // a loader that gives no code range leaves the symbols' own range
  if (SymFlag.CodeHigh == 0 ? sym_value_in_range(address) != 0
                            : address < SymFlag.CodeLow || address > SymFlag.CodeHigh)
    return 0;
  const u16 saved = SymFlag.PhysicalAddress;
  // The lookup is forced to physical addresses and the previous setting is put back right after
  // it.
  SymFlag.PhysicalAddress = 1;
  const u16 position = sym_index_from_address(address);
  SymFlag.PhysicalAddress = saved;
  // An address inside the code range that no symbol covers still counts as a user sample.
  if (position == 0) return 1;
  if (SymRecord* r = sym_record_sorted(u16(position - 1))) {
    const u32 h = r->hit_count.get();
    // A counter stops at kCountMask, so it never carries into the reported bit.
    if ((h & kCountMask) != kCountMask) r->hit_count.set(h + 1);
  }
  return 1;
}

void sym_clear_hit_counts(u16 mode) {
  for (u16 i = 0; i < Sym.Count; ++i) {
    SymRecord* r = sym_record(i);
    if (r == nullptr) break;
    // Mode 1 zeroes the whole counter; any other mode keeps the count and only strips kReported.
    r->hit_count.set(mode == 1 ? 0 : r->hit_count.get() & kCountMask);
  }
}

u16 sym_take_top_hit() {
  // Sorting first makes the positions agree with sym_record_sorted, which the caller uses with the
  // result.
  sym_sort_symbols();
  u16 best = 0;
  u32 best_count = 0;
  for (u16 p = 0; p < Sym.Count; ++p) {
    const SymRecord* r = sym_record_sorted(p);
    if (r == nullptr) break;
    const u32 h = r->hit_count.get();
    if (h & kReported) continue;
    // A zero count is never chosen, so once every symbol with hits is marked, the result is 0; >=
    // lets a later position win a tie.
    if ((h & kCountMask) != 0 && (h & kCountMask) >= best_count) {
      best_count = h & kCountMask;
      best = u16(p + 1);
    }
  }
  if (best != 0) {
    SymRecord* r = sym_record_sorted(u16(best - 1));
    r->hit_count.set(r->hit_count.get() | kReported);
  }
  return best;
}

// --- Sampling -----------------------------------------------------------------------

void prof_run_start() {
  if (EmuCtl.ProfilerRunning == kProfilerOff) return;
  EmuCtl.ProfilerRunning = kProfilerSampling;
  emu_sample_clock(Prof.Interval);
  Prof.ClockStarted = 1;
}

void prof_run_end() {
  if (EmuCtl.ProfilerRunning == kProfilerSampling) EmuCtl.ProfilerRunning = kProfilerOn;
  // however sampling ended (a time-out switched the profiler off), the board
  // must not hold the program for samples nobody takes
  if (Prof.ClockStarted == 0) return;
  // Cleared before the clock is stopped, so a second call returns early without touching the
  // board.
  Prof.ClockStarted = 0;
  emu_sample_clock(0);
}

void prof_sample_step() {
  if (EmuCtl.ProfilerRunning != kProfilerSampling || !(Run.ExecutionState & kExecRunning) ||
      Run.ForcedStopRequest != 0)
    return;
  // The interval is target time: the board holds the program at each point
  // of its sample clock, and the sample is taken there, however late.
  if (!emu_sample_due()) return;
  if (Prof.Source == 1) {
    u32 address = 0;
    u16 status = 0;
    // A trace sample counts only when its cycle kind flags carry the kKindCf bit; any other sample
    // is not counted, not even in Total.
    if (trc_sample(address, status) && (brk_cycle_kind_flags(status) & (1u << (kKindCf - 1)))) counted(address);
  } else {
    u8 buffer[2] = {};
    const u16 result = emu_profiler_sample(buffer);
    // A busy channel still raises Total but not User, so it appears in the system share.
    if (result == kProfilerChannelBusy) {
      ++Prof.Total;
    } else if (result == 0) {
      const u16 pc = u16(buffer[0] | buffer[1] << 8);
      // With an MMU the logical PC is turned into a physical address before the symbol lookup.
      counted(Cfg.MmuKind != kMmuNone ? tgt_to_physical(pc) : pc);
    }
  }
  // Called after every due sample, counted or not, so the program runs on.
  emu_sample_taken();
}

void prof_free_run_samples() {
  for (u16 n = 0; n < kSamplesPerLook && EmuCtl.ProfilerRunning == kProfilerSampling; ++n) {
    if (!emu_sample_due()) {
      // Waits up to one interval; if still not due, the look ends and the rest waits for the next
      // one.
      emu_wait(Prof.Interval);
      // stopped, or not there yet: the next look goes on
      if (!emu_sample_due()) return;
    }
    prof_sample_step();
  }
}

// --- PROF ---------------------------------------------------------------------------

void prof_report() {
  con_puts(sup_load_message(kMsgProfileTitle));
  con_puts(sup_load_message(kMsgSamplingTime));
  if (EmuCtl.ProfilerRunning != kProfilerOff)
    con_printf("%8umsec by %s", Prof.Interval, Prof.Source == 1 ? "Realtime Trace" : "NMI");
  else
    con_puts(" OFF");
  if (Prof.Total == 0) {
    con_puts(sup_load_message(kMsgNotSampled));
    return;
  }
  con_puts(sup_load_message(kMsgTotalSamples));
  con_printf("%8lu", Prof.Total);
  con_puts(sup_load_message(kMsgUserSamples));
  con_printf("%8lu     %s", Prof.User, prof_share_text(Prof.User, Prof.Total));
  con_puts(sup_load_message(kMsgSystemSamples));
  con_printf("%8lu     %s", Prof.Total - Prof.User, prof_share_text(Prof.Total - Prof.User, Prof.Total));
  // Paging counts lines afresh from here.
  Paging.ListingLineCount = 1;
  if (con_line_break_paged()) return;
  con_puts(" No. Addr Name          Percent (Sum)     Samples\n");
  // Mode 2 removes the marks left by an earlier report but keeps the counts.
  sym_clear_hit_counts(2);
  u32 sum = 0;
  for (u16 n = 1;; ++n) {
    const u16 top = sym_take_top_hit();
    if (top == 0) break;
    const SymRecord* r = sym_record_sorted(u16(top - 1));
    const u32 hits = r->hit_count.get() & kCountMask;
    sum += hits;
    const char* name = sym_record_name(*r);
    const u32 value = r->value.get();
    if (Cfg.MmuKind != kMmuNone)
      con_printf("%3d. %04x(%8lx) %-14s %s", n, tgt_to_logical(value), value, name ? name : "",
                 prof_share_text(hits, Prof.User));
    else
      con_printf("%3d. %04x %-14s %s", n, value, name ? name : "", prof_share_text(hits, Prof.User));
    // The running sum as a share of User, next to this symbol's own hits.
    con_printf(" (%s)   %8lu ", prof_share_text(sum, Prof.User), hits);
    if (con_line_break_paged()) break;
  }
}

void prof_request_report(const char*) { prof_report(); }

void prof_cmd_prof() {
  cmd_skip_blanks();
  if (*Cmd.ScannerCursor == '\0') return prof_report();
  if (cmd_match_keyword("CLR") == 0) {
    // Only the counts are cleared; the on/off state, source and interval stay.
    Prof.Total = Prof.User = 0;
    sym_clear_hit_counts(1);
    return;
  }
  if (cmd_match_keyword("ON") != 0) {
    if (cmd_match_keyword("OFF") != 0) cmd_error(kMsgFormat);
    // The sample clock is stopped before the state goes off, whichever way this branch was
    // reached.
    prof_run_end();  // a run being sampled goes on unsampled
    EmuCtl.ProfilerRunning = kProfilerOff;
    return;
  }
  // PROF ON is refused while SYSC is set to enter or to act automatically.
  if (RunCtl.SysCallEntry != 0 || RunCtl.SysCallAuto != 0) {
    con_puts("\n PROF and SYSC command Can't be used equally.");
    cmd_error(kMsgCommandError);
    return;
  }
  cmd_skip_blanks();
  u16 source = 0;
  if (cmd_match_keyword("RT") == 0) source = 1;
  cmd_skip_blanks();
  u32 interval = kProfileIntervalDefault;
  if (*Cmd.ScannerCursor == ',') {
    ++Cmd.ScannerCursor;
    interval = brk_get_decimal();
    // The interval must lie in 5..65535 ms, as it is kept in a u16.
    if (Cmd.AbortFlag || interval < kProfileIntervalMin || interval > 0xFFFF) {
      Cmd.AbortFlag = 0;
      cmd_error(kMsgData);
      return;
    }
  }
  cmd_skip_blanks();
  if (*Cmd.ScannerCursor != '\0') {
    cmd_error(kMsgData);
    return;
  }
  // Of the BIOS work area's trace mode byte, only the kTraceStartKeep bit is kept, when that area
  // exists.
  if (BiosWorkArea* w = SupHost.BiosWork.get()) w->set8<kWorkTraceMode>(u8(w->get8<kWorkTraceMode>() & kTraceStartKeep));
  prof_run_end();  // the new setting samples from the next run on
  Prof.Source = source;
  Prof.Interval = u16(interval);
  EmuCtl.ProfilerRunning = kProfilerOn;
}
