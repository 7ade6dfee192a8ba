// The call-stack walker, the K command and the stack window's rows.
#include "halv80/engine/stk_backtrace.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/con_paging.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/con_screen.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/stk_entry.h"
#include "halv80/engine/sup_format.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/fmt_variables.h"
#include "halv80/symbols/sym_entry_trap.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"
#include "platform/host/host_text.h"

StkState Stk;

void stk_reset() { Stk = StkState{}; }

namespace {

constexpr u8 kCall = 0xCD;
constexpr u8 kRet = 0xC9;
constexpr u8 kPushDe = 0xD5;
constexpr u8 kPushHl = 0xE5;
constexpr u8 kPushBc = 0xC5;
constexpr u8 kPopBc = 0xC1;
constexpr u8 kPopAf = 0xF1;
constexpr u8 kLdHl = 0x21;
constexpr u8 kExSpHl = 0xE3;
constexpr u8 kPrefixIx = 0xDD;
constexpr u8 kPrefixIy = 0xFD;
constexpr u8 kLdIx = 0x21;  // after the prefix: LD IX,nn
constexpr u8 kAddIxSp = 0x39;  // after the prefix: ADD IX,SP
constexpr u8 kJpHl = 0xE9;  // JP (HL); after a prefix JP (IX) or JP (IY)
constexpr u16 kSearchBytes = 64;         // how far up the stack a return address is looked for
constexpr u16 kSearchBytesBanked = 8192;  // toolchain kind 5
constexpr u16 kMaxArgumentWords = 10;
constexpr u16 kPrologueScanBytes = 11;    // the prologue's pushes lie within these bytes

u16 kind() { return Sw.ToolchainKind; }

// How the walk finds frames and the variables in them: by the toolchain kind,
// except that a kind-5 program without a frame-pointer cell (sdcc's, through
// its listing) keeps its frames as sdcc does under kind 3: IX frames that
// PUSH IX builds, variables at sdcc's offsets from IX.
u16 frame_kind() { return kind() == 5 && Stk.FramePointerAddress == 0 ? 3 : kind(); }

bool target_running() { return (Run.ExecutionState & kExecRunning) != 0; }

u16 lookup(std::string_view name) {
  u16 address = 0;
  return sym_lookup_value(name, address) != 0 ? address : 0;
}

// Toolchain kind 3's frame-entry routines: a frame only, arguments and a
// frame, arguments only.
constexpr std::string_view kEntryFrame = "_?ENT01_L11";
constexpr std::string_view kEntryArgsFrame = "_?ENT11_L11";
constexpr std::string_view kEntryArgs = "_?ENT10_L11";

// The run-time frame-entry routines of the toolchain, by their names among the
// program's symbols; a routine the program lacks is 0 and matches no call.
bool calls_frame_entry(u16 start, bool any_kind3_routine_only_with_args = false) {
  if (tgt_read_byte(start) != kCall) return false;
  const u16 target = tgt_read_word(u16(start + 1));
  if (target == 0) return false;
  if (kind() == 2) return target == lookup("csv") || target == lookup("ncsv");
  if (kind() == 3) {
    if (target == lookup(kEntryArgsFrame) || target == lookup(kEntryArgs)) return true;
    return !any_kind3_routine_only_with_args && target == lookup(kEntryFrame);
  }
  return false;
}

bool starts_with_push_ix(u16 start) {
  return tgt_read_byte(start) == kPrefixIx && tgt_read_byte(u16(start + 1)) == kPushHl;
}

// Does the function build an IX frame: PUSH IX, the pushes of its
// registers, then LD IX,nn? sdcc also saves IX with a PUSH IX in functions
// that keep no frame in it (they use IX for other work): there IX is still
// the caller's.
bool builds_ix_frame(u16 start) {
  if (!starts_with_push_ix(start)) return false;
  u16 at = u16(start + 2);
  while (at < u16(start + kPrologueScanBytes)) {
    const u8 op = tgt_read_byte(at);
    if (op != kPushDe && op != kPushHl && op != kPushBc) break;
    at = u16(at + 1);
  }
  return tgt_read_byte(at) == kPrefixIx && tgt_read_byte(u16(at + 1)) == kLdIx;
}

// Stopped inside sdcc's start PUSH IX; LD IX,0; ADD IX,SP after the push and
// before IX is set: IX is still the caller's, and the push put it at SP.
bool ix_pushed_not_set(u16 start, u16 pc) {
  if (pc != u16(start + 2) && pc != u16(start + 6)) return false;
  constexpr u8 kStart[] = {kPrefixIx, kPushHl, kPrefixIx, kLdIx, 0x00, 0x00, kPrefixIx, kAddIxSp};
  for (u16 i = 0; i < std::size(kStart); ++i)
    if (tgt_read_byte(u16(start + i)) != kStart[i]) return false;
  return true;
}

bool physical_in_code(u32 physical) {
  return SymFlag.CodeHigh != 0 && physical >= SymFlag.CodeLow && physical <= SymFlag.CodeHigh;
}

// Inside the code range of the loaded program (physical bounds).
bool in_code_range(u16 w) { return physical_in_code(tgt_to_physical(w)); }

// The banks of the program's mapping table whose logical window holds `w`
// and which the window table does not show there: `visit(physical of w)` for
// each, until it returns true. False when none did.
template <class Visit>
bool other_banks_at(u16 w, Visit visit) {
  const u32 shown = tgt_to_physical(w);
  const u16 count = std::min<u16>(TgtMmu.DescriptorCount, kBankDescriptorMax);
  for (u16 i = 0; i < count; ++i) {
    const BankDescriptor& d = TgtMmu.Descriptors[i];
    if (w < d.start || u32(w - d.start) >= d.size) continue;
    const u32 physical = d.base + (w - d.start);
    if (physical != shown && physical_in_code(physical) && visit(physical)) return true;
  }
  return false;
}

// Toolchain kind 5 (banked code): a return address may lie in a bank that
// is not switched in (its caller switched another bank in before the call
// that led here). The physical address of `w` in the bank whose bytes before
// it are a CALL to `start` (with `start` 0: any CALL); 0 when no bank but
// the one shown has one.
u32 return_address_in_other_bank(u16 w, u16 start) {
  if (kind() != 5) return 0;
  u32 found = 0;
  other_banks_at(w, [&](u32 physical) {
    if (tgt_read_byte_banked(physical - 3) != kCall) return false;
    if (start != 0 && tgt_read_word_banked(physical - 2) != start) return false;
    found = physical;
    return true;
  });
  return found;
}

// In the code range of the loaded program in the bank shown, or, under
// toolchain kind 5, in one of the program's banks at that logical address.
bool in_code_range_of_a_bank(u16 w) {
  if (in_code_range(w)) return true;
  return kind() == 5 && other_banks_at(w, [](u32) { return true; });
}

// The label without its colour start and one leading '_' begins with MAIN,
// followed by the colour end, an offset mark or nothing.
bool is_main(std::string_view label) {
  if (!label.empty() && u8(label.front()) == kSymLabelStart) label.remove_prefix(1);
  if (!label.empty() && label.front() == '_') label.remove_prefix(1);
  constexpr std::string_view kMain = "MAIN";
  if (label.size() < kMain.size()) return false;
  for (std::size_t i = 0; i < kMain.size(); ++i)
    if (host_ascii_upper(label[i]) != kMain[i]) return false;
  if (label.size() == kMain.size()) return true;
  const u8 next = u8(label[kMain.size()]);
  return next == kSymLabelEnd || next == '+';
}

// Does a call instruction (CALL, a conditional CALL or an RST) end just
// before `w`, as it does before a return address?
bool follows_call(u16 w) {
  constexpr u8 kConditionalCallMask = 0xC7, kConditionalCall = 0xC4, kRst = 0xC7;
  const u8 before_word = tgt_read_byte(u16(w - 3));
  return before_word == kCall || (before_word & kConditionalCallMask) == kConditionalCall ||
         (tgt_read_byte(u16(w - 1)) & kConditionalCallMask) == kRst;
}

// Does the CALL before `w` go to a routine that jumps on through a register
// (JP (HL), JP (IX), JP (IY))? That is how sdcc calls through a function
// pointer, so the call may have come to any function. Only toolchain kinds 3,
// 4 and 5 (sdcc's code comes under them) take it.
bool called_indirectly(u16 w) {
  if (kind() < 3 || kind() > 5 || tgt_read_byte(u16(w - 3)) != kCall) return false;
  const u16 routine = tgt_read_word(u16(w - 2));
  const u8 op = tgt_read_byte(routine);
  if (op == kJpHl) return true;
  return (op == kPrefixIx || op == kPrefixIy) && tgt_read_byte(u16(routine + 1)) == kJpHl;
}

// Does the CALL before `w` go to another function that jumps to `start`
// (a JP in place of a CALL and a RET, as sdcc ends a function whose last
// act is a call)? Then `start` returns for it, to `w`. Only toolchain kinds
// 3, 4 and 5 (sdcc's code comes under them) take it.
bool called_through_tail_jump(u16 w, u16 start) {
  if (kind() < 3 || kind() > 5 || tgt_read_byte(u16(w - 3)) != kCall) return false;
  const u16 target = tgt_read_word(u16(w - 2));
  return target != start && stk_function_jumps_to(target, start);
}

// Step 7 of a walk: the return address above walk SP. With `scan` only a word
// whose call targets this function, goes through a function pointer, or
// goes to a function that jumps to this one at its end, counts. Under
// toolchain kind 5 `bank` is the physical address of the return address when
// it lies in a bank that the window table does not show, else 0.
bool find_return_address(bool scan, u16& found, u32& bank) {
  const u16 start = u16(Stk.FunctionStart);
  // Without a scan the word at walk SP is where the return address lies. A
  // caller outside the code range is sdcc's library code, which the debug
  // information does not describe: the word is taken all the same when a
  // call stands before it, so that the walk goes on through that caller
  // rather than taking a word further up for one.
  if (!scan && Stk.WalkSp != 0 && SymFlag.CodeHigh != 0 && (frame_kind() == 3 || kind() == 4)) {
    const u16 w = tgt_read_word(Stk.WalkSp);
    if (!in_code_range_of_a_bank(w) && follows_call(w)) {
      found = w;
      return true;
    }
  }
  const u16 limit = kind() == 5 ? kSearchBytesBanked : kSearchBytes;
  const u16 indir = kind() == 2 ? lookup("indir") : 0;
  bank = 0;
  for (u16 step = 0; step < limit; ++step, ++Stk.WalkSp) {
    if (Stk.WalkSp == 0) return false;
    const u16 w = tgt_read_word(Stk.WalkSp);
    if (kind() == 5) {
      if (!in_code_range_of_a_bank(w)) continue;
      const bool shown = in_code_range(w);
      const bool call_before = shown && tgt_read_byte(u16(w - 3)) == kCall;
      const bool called = call_before && tgt_read_word(u16(w - 2)) == start;
      const bool stub = shown && tgt_read_byte(u16(w - 1)) == kRet &&
                        (tgt_read_byte(u16(w - 2)) == kPushDe || tgt_read_word(u16(w - 5)) == 0xCDD5);
      // sdcc's IX frames (no frame-pointer cell) keep their return address
      // right above the saved IX, whatever call brought the function there
      // (a caller's tail jump among them), as under kind 3
      const bool framed = frame_kind() == 3 && !scan;
      if (called || stub || (shown && called_indirectly(w))) {
        found = w;
        return true;
      }
      // a caller in a bank that is not switched in: the bank whose CALL
      // before the word goes to this function; for an IX frame's return
      // address, which needs no such CALL, the bank shown unless it has no
      // CALL there and another bank has one
      bank = return_address_in_other_bank(w, start);
      if (bank == 0 && framed && !call_before) bank = return_address_in_other_bank(w, 0);
      if (bank != 0 || (framed && shown)) {
        found = w;
        return true;
      }
      continue;
    }
    if (!in_code_range(w)) continue;
    if (!scan) {
      found = w;
      return true;
    }
    const u16 target = tgt_read_word(u16(w - 2));
    if (target == start || (indir != 0 && target == indir) || called_indirectly(w) ||
        called_through_tail_jump(w, start)) {
      found = w;
      return true;
    }
  }
  return false;
}

// Toolchain kind 5: does `pc`, which the nearest symbol below names as in
// `f`, lie past the code that the debug information describes: beyond the
// jump or return that ends the last function of a module? There the linker
// put code that the listing names nothing of (sdcc's library), and the name
// of that symbol would be wrong.
bool past_described_code(u16 pc, const StkFunction& f) {
  if (kind() != 5) return false;
  u32 past = 0;
  if (!sym_after_last_line(pc, f.start, past) || past == 0 || past > 0xFFFF) return false;
  return stk_code_ends_before(u16(pc - past), pc);
}

// Is the word at `at` a return address: code with a call before it, in the
// bank shown or (toolchain kind 5) in another bank of the program, whose
// physical address `bank` then is (else 0)? Code past the program's range
// counts when a call stands before it in the mapping shown.
bool return_address_at(u16 at, u16& w, u32& bank) {
  w = tgt_read_word(at);
  bank = 0;
  if (w == 0) return false;
  if ((in_code_range(w) || !in_code_range_of_a_bank(w)) && follows_call(w)) return true;
  bank = return_address_in_other_bank(w, 0);
  return bank != 0;
}

// One walk step for a frame in code that the debug information does not
// describe (past_described_code): shown by its address, without arguments.
// Its caller: at its first instruction when that is sdcc's PUSH IX, the
// return address at SP; else, for sdcc's frames (no frame-pointer cell) as
// an sdcc IX frame, the return address above
// the caller's IX at IX (IX set to SP first where the PUSH IX is done and IX
// not yet set); innermost, failing that, the word at SP (code without a
// frame). A frame whose return address none of these finds is the last.
u16 undescribed_step(u16 output, std::string* capture) {
  const u16 pc = Stk.WalkPc;
  const bool innermost = Stk.WalkLevel == 0;
  ++Stk.WalkLevel;
  Stk.FunctionStart = 0;
  Stk.FunctionType = 0;
  Stk.ParamCount = 0;
  Stk.FrameBuilt = 0;
  Stk.Unwound = 0;
  Stk.FrameBase = 0;
  if (output == kWalkStepOut || output == kWalkNewline) return 0;

  u16 w = 0;
  u32 bank = 0;
  const bool at_entry = innermost && starts_with_push_ix(pc);
  if (innermost && (ix_pushed_not_set(u16(pc - 2), pc) || ix_pushed_not_set(u16(pc - 6), pc)))
    Stk.WalkIx = Stk.WalkSp;
  const u16 ix = Stk.WalkIx;
  if (at_entry && return_address_at(Stk.WalkSp, w, bank)) {
    Stk.WalkSp = u16(Stk.WalkSp + 2);
  } else if (!at_entry && frame_kind() == 3 && ix != 0 && ix >= Stk.WalkSp && ix <= 0xFFFB &&
             return_address_at(u16(ix + 2), w, bank)) {
    Stk.FrameBase = ix;
    Stk.WalkIx = tgt_read_word(ix);
    Stk.WalkSp = u16(ix + 4);
  } else if (innermost && return_address_at(Stk.WalkSp, w, bank)) {
    Stk.WalkSp = u16(Stk.WalkSp + 2);
  } else {
    Stk.Stopped = 1;
  }
  if (!Stk.Stopped) {
    Stk.WalkPc = w;
    if (bank != 0) tgt_to_logical(bank);
  }

  if (output != kWalkSilent && output != kWalkFrameOnly) {
    char text[16];
    if (output == kWalkPrint) sup_sprintf(text, "%04x %04X()", pc, pc);
    else sup_sprintf(text, "%04X()", pc);
    if (capture != nullptr && output == kWalkCapture) *capture += text;
    else if (output != kWalkCapture) con_puts(text);
  }
  return 1;
}

// Step 9: how many argument words the frame shows.
u16 argument_count(u16 w, bool scan) {
  if (Stk.FunctionType != 0) return Stk.ParamCount;
  if (kind() == 2 && !Stk.Stopped && !scan) {
    u16 n = 0;
    u16 at = w;
    while (n < kMaxArgumentWords && tgt_read_byte(at) == kPopBc) {
      ++n;
      ++at;
    }
    if (tgt_read_byte(at) == kLdHl && tgt_read_byte(u16(at + 3)) == kExSpHl) ++n;
    return n;
  }
  if (kind() == 3 && calls_frame_entry(u16(Stk.FunctionStart), true)) {
    u16 n = u16(tgt_read_byte(u16(Stk.FunctionStart + 3)) / 2);
    if (n == 3) {
      u16 at = w;
      while (n < kMaxArgumentWords + 3 && tgt_read_byte(at) == kPopAf) {
        ++n;
        ++at;
      }
    }
    return n;
  }
  return 0;
}

// Toolchain kind 4 at a function's first instruction: the pushes its prologue
// has not made yet are written below the target's SP (the return address, one
// word below the walk SP), so that frame-relative reads find the values the
// prologue would push, in push order: IX, then DE, HL or BC as it pushes them.
u16 emulate_prologue(u16 frame_base, u16 sp) {
  const u16 start = u16(Stk.FunctionStart);
  const bool push_ix = starts_with_push_ix(start);
  if (Stk.FrameBuilt) {
    u16 at = u16(sp - 2);
    u16 scan = start;
    if (push_ix) {
      at = u16(at - 2);
      tgt_write_word(at, Run.Regs.ix);
      scan = u16(scan + 2);
    }
    for (; scan < u16(start + kPrologueScanBytes); ++scan) {
      const u8 op = tgt_read_byte(scan);
      if (op != kPushDe && op != kPushHl && op != kPushBc) break;
      at = u16(at - 2);
      tgt_write_word(at, op == kPushDe ? Run.Regs.de : op == kPushHl ? Run.Regs.hl : Run.Regs.bc);
    }
  }
  return push_ix && (Stk.FrameBuilt || builds_ix_frame(start)) ? u16(frame_base + 2) : u16(sp - 2);
}

// Toolchain kind 3: the frame a frame-entry routine makes, from stack position p.
u16 routine_frame(u16 p) {
  const u16 start = u16(Stk.FunctionStart);
  if (tgt_read_byte(start) != kCall) return p;
  const u16 target = tgt_read_word(u16(start + 1));
  u16 frame_size = 0, arg_bytes = 0;
  if (target != 0 && target == lookup(kEntryFrame)) {
    frame_size = tgt_read_word(u16(start + 3));
  } else if (target != 0 && target == lookup(kEntryArgs)) {
    arg_bytes = tgt_read_byte(u16(start + 3));
  } else if (target != 0 && target == lookup(kEntryArgsFrame)) {
    arg_bytes = tgt_read_byte(u16(start + 3));
    frame_size = tgt_read_word(u16(start + 4));
  } else {
    return p;
  }
  if (Stk.FrameBuilt) {
    // the argument registers the routine would store
    if (arg_bytes >= 6) tgt_write_word(p = u16(p - 2), Run.Regs.bc);
    if (arg_bytes >= 4) tgt_write_word(p = u16(p - 2), Run.Regs.de);
    if (arg_bytes >= 2) tgt_write_word(p = u16(p - 2), Run.Regs.hl);
  } else {
    p = u16(p - arg_bytes);
  }
  return u16(p + frame_size);
}

// The frame base that the local variables of the frame just walked are read
// at, the same for the backtrace's parameter lists and for the evaluator:
// kind 3 (and sdcc's frames under kind 5) the frame its entry routine made
// (without one, as with sdcc's functions, the place of the saved IX below
// the return address), kind 4
// the address of the return address; other kinds the walk's own base.
u16 step_frame_base() {
  // an IX frame's variables lie around its IX, also where the walk stopped
  // before it found the return address (in main)
  if (frame_kind() == 3 && !Stk.FrameBuilt && (Stk.Unwound || builds_ix_frame(u16(Stk.FunctionStart))))
    return Stk.FrameBase;
  if (kind() == 4 && Stk.Unwound) return u16(Stk.FrameBase + 2);
  if (frame_kind() == 3) return routine_frame(u16(Stk.WalkSp - 4));
  if (kind() == 4) return emulate_prologue(Stk.FrameBase, Stk.WalkSp);
  return Stk.FrameBase;
}

// Step 10: label, then the argument words read upward from walk SP.
// `innermost`: the frame is the first of the walk, whose registers the
// register image holds.
std::string frame_text(const std::string& label, u16 count, bool innermost, std::size_t width) {
  std::string text = label;
  text += '(';
  // kinds 2, 3 and 4 with a type record (and 5 with sdcc's frames, whose
  // listing marks the parameters in the frame): the parameters by their
  // types, read in the frame's own base (register parameters of an outer
  // frame are unknown); the raw words would be wrong for sdcc's functions,
  // whose register parameters are not on the stack and whose char
  // parameters take a byte
  std::string typed;
  if ((kind() == 2 || frame_kind() == 3 || kind() == 4) && Stk.FunctionType != 0 &&
      fmt_parameter_list(Stk.FunctionStart, step_frame_base(), innermost, Stk.ParamCount,
                         width > text.size() + 1 ? width - text.size() - 1 : 0, typed)) {
    text += typed;
    text += ')';
    return text;
  }
  char word[8];
  for (u16 i = 0; i < count && i < kMaxArgumentWords; ++i) {
    if (text.size() + 5 >= width) break;
    if (i != 0) text += ',';
    sup_sprintf(word, "%04x", tgt_read_word(u16(Stk.WalkSp + 2 * i)));
    text += word;
  }
  text += ')';
  return text;
}

}  // namespace

// A function type record: 'u' 0x80 [0x83 type] 'c' count.
u16 stk_parameter_count(u32 type) {
  std::span<const u8> record;
  if (type == 0 || !sym_type_record(type, record)) return 0;
  if (record.size() < 4 || record[0] != kKindFunction || record[1] != kFunctionMark) return 0;
  std::size_t i = 2;
  if (record[i] == kFieldType) i += kTypeFieldSize;
  if (i + 1 >= record.size() || record[i] != kFunctionParams) return 0;
  return record[i + 1];
}

u32 stk_result_type(u32 function_type) {
  std::span<const u8> record;
  if (function_type == 0 || !sym_type_record(function_type, record)) return 0;
  if (record.size() < 2 + kTypeFieldSize || record[0] != kKindFunction || record[1] != kFunctionMark ||
      record[2] != kFieldType)
    return 0;
  return u32(record[3]) | u32(record[4]) << 8 | u32(record[5]) << 16 | u32(record[6]) << 24;
}

bool stk_find_function(u16 address, StkFunction& out) {
  const u32 physical = tgt_to_physical(address);
  u32 symbol_distance = 0xFFFFFFFF, scope_distance = 0xFFFFFFFF;
  const SymRecord* symbol = nullptr;
  if (const u16 position = sym_index_from_address(address); position != 0) {
    symbol = sym_record_sorted(u16(position - 1));
    if (symbol != nullptr && symbol->value.get() <= physical) symbol_distance = physical - symbol->value.get();
  }
  const ScopeRecord* scope = nullptr;
  if (const u16 index = sym_nearest_static(physical, physical); index != 0) {
    scope = sym_scope_record(index);
    if (scope != nullptr && scope->location.get() <= physical) scope_distance = physical - scope->location.get();
  }
  if (symbol_distance == 0xFFFFFFFF && scope_distance == 0xFFFFFFFF) return false;
  out = StkFunction{};
  if (symbol_distance <= scope_distance) {
    out.from_symbol = true;
    out.start = u16(tgt_to_logical(symbol->value.get()));
    out.saved_code = symbol->saved_code.get();
    const u32 type = symbol->type.get();
    out.type = type >= kFirstTypeIndex && type != kSymDeleted ? type : 0;
    out.label = sym_format_label(symbol->name.get(), u16(address - out.start), false, address);
  } else {
    out.start = u16(tgt_to_logical(scope->location.get()));
    const u32 type = scope->type.get();
    out.type = type >= kFirstTypeIndex ? type : 0;
    // the function's own symbol names it as every other frame is named
    // (the search above misses a symbol that an address past the highest
    // one follows, as in the last bank)
    NameHandle name = scope->name.get();
    if (const u16 position = sym_index_from_address(out.start); position != 0)
      if (const SymRecord* own = sym_record_sorted(u16(position - 1));
          own != nullptr && own->value.get() == scope->location.get())
        name = own->name.get();
    out.label = sym_format_label(name, u16(address - out.start), false, address);
  }
  return true;
}

bool stk_function_range(u16 address, u32& low, u32& high) {
  StkFunction f;
  if (!stk_find_function(address, f)) return false;
  low = tgt_to_physical(f.start);
  high = 0xFFFF;
  const u16 position = sym_index_from_address(f.start);
  for (u16 next = position; next != 0 && next < Sym.Count; ++next) {
    const SymRecord* r = sym_record_sorted(next);
    if (r == nullptr) break;
    if (r->value.get() > low && r->value.get() != kSymDeleted) {
      high = r->value.get();
      break;
    }
  }
  return true;
}

void stk_walk_reset() {
  Stk.WalkPc = Run.Regs.pc;
  Stk.WalkSp = Run.Regs.sp;
  Stk.WalkIx = Run.Regs.ix;
  Stk.FrameBase = 0;
  Stk.FunctionStart = 0;
  Stk.FunctionType = 0;
  Stk.FrameBuilt = 0;
  Stk.ParamCount = 0;
  Stk.Stopped = 0;
  Stk.WalkLevel = 0;
}

u16 stk_walk_step(u16 mode, std::string* capture) {
  const u16 output = mode & 0x0F;
  StkFunction f;
  const u16 pc = Stk.WalkPc;
  if (!stk_find_function(pc, f)) return 0;
  if (past_described_code(pc, f)) return undescribed_step(output, capture);
  const bool innermost = Stk.WalkLevel == 0;
  ++Stk.WalkLevel;
  Stk.FunctionStart = f.start;
  Stk.FunctionType = f.type;
  Stk.ParamCount = f.type != 0 ? stk_parameter_count(f.type) : 0;

  bool scan = false;
  StkReturn back;
  bool returning = false;  // in its return sequence: `back` tells where it returns
  if (pc == f.start && frame_kind() != 5) {
    Stk.FrameBuilt = 1;
    Stk.Unwound = 0;
    Stk.FrameBase = u16(Stk.WalkSp - (kind() == 2 ? 4 : 2));
    // the function-entry trap stopped here: the function's own code goes back
    if (output == kWalkStepOut && f.from_symbol && f.saved_code != kSymSavedCodeInitial &&
        tgt_read_byte(pc) == sym_trap_byte())
      tgt_write_byte(pc, u8(f.saved_code));
  } else {
    Stk.FrameBuilt = 0;
    Stk.Unwound = 0;
    if (output == kWalkStepOut || output == kWalkNewline) return 0;
    if ((frame_kind() == 3 || kind() == 4) && !calls_frame_entry(f.start) &&
        stk_return_sequence(f.start, pc, Stk.WalkSp, Stk.WalkIx, innermost, back)) {
      // In sdcc's return sequence IX may be the caller's already, and the
      // return address moved into a register or up over the arguments: the
      // sequence tells where the function returns, with what SP and IX, and
      // where its return address was, around which its variables lie (those
      // below SP are lost).
      Stk.FrameBase = u16(back.entry_sp - 2);
      Stk.Unwound = 1;
      returning = true;
    } else if ((frame_kind() == 3 || kind() == 4) && tgt_read_byte(pc) == kRet) {
      // at its RET a function has taken its frame down and given IX back:
      // the return address is the word at SP, and the frame's variables lie
      // where they were, around the return address's place (sdcc puts the
      // line of a function's closing brace on its RET)
      Stk.FrameBase = u16(Stk.WalkSp - 2);
      Stk.Unwound = 1;
    } else if (frame_kind() != 5) {
      // sdcc's functions, read under kinds 3 and 4, build their IX frames
      // with PUSH IX
      const bool ix_frame =
          calls_frame_entry(f.start) || ((frame_kind() == 3 || kind() == 4) && builds_ix_frame(f.start));
      if (ix_frame) {
        if (innermost && ix_pushed_not_set(f.start, pc)) Stk.WalkIx = Stk.WalkSp;
        Stk.WalkSp = Stk.WalkIx;
        Stk.FrameBase = Stk.WalkIx;
        Stk.WalkIx = tgt_read_word(Stk.WalkIx);
        Stk.WalkSp = u16(Stk.WalkSp + (kind() == 2 ? 4 : 2));
      } else {
        Stk.FrameBase = Stk.WalkIx;
        scan = true;
      }
    }
  }

  if (is_main(f.label)) Stk.Stopped = 1;
  if (output == kWalkStepOut) {
    con_putc('\n');
    for (u16 i = 0; i < Stk.TraceLevel; ++i) con_puts("  ");
  }

  u16 w = 0;
  if (!Stk.Stopped) {
    if (returning && in_code_range(back.to)) {
      w = back.to;
      Stk.WalkPc = w;
      Stk.WalkSp = back.sp;
      Stk.WalkIx = back.ix;
    } else if (returning) {
      Stk.Stopped = 1;  // it returns outside the program
    } else if (u32 bank = 0; find_return_address(scan, w, bank)) {
      Stk.WalkSp = u16(Stk.WalkSp + 2);
      Stk.WalkPc = w;
      // the caller's bank goes into the window, so that the walk reads its
      // code and names its function there (the stop's map comes back
      // after the walk)
      if (bank != 0) tgt_to_logical(bank);
    } else {
      Stk.Stopped = 1;
    }
  }
  const u16 count = argument_count(w, scan);

  if (output != kWalkSilent && output != kWalkFrameOnly) {
    std::string text;
    char address[8];
    if (output == kWalkPrint) {
      sup_sprintf(address, "%04x ", pc);
      text += address;
    }
    const std::size_t width = output == kWalkCapture ? kBacktraceLineSize - 1 : Con.Width;
    text += frame_text(f.label, count, innermost, width);
    if (output == kWalkCapture) {
      if (capture != nullptr) *capture += text;
    } else {
      if (output == kWalkNewline) con_putc('\n');
      con_puts(text);
      if (output == kWalkStepOut) con_putc('\r');
    }
  }
  return u16(count + 1);
}

u16 stk_one_step(u16 mode) {
  stk_walk_reset();
  return stk_walk_step(mode);
}

u16 stk_frame_word(u16 n) { return tgt_read_word(u16(Stk.WalkSp + 2 * n)); }

// --- The backtrace -----------------------------------------------------------------

namespace {

bool backtrace_possible() {
  return !target_running() && kind() != 16 && Sw.NoMonitorMode == 0 && !sym_is_empty();
}

void build_lines() {
  Stk.LineCount = 0;
  stk_walk_reset();
  // the walk switches the bank of a caller into the window to read its code
  const MmuWindowTable map = TgtMmu.Windows;
  while (Stk.LineCount < kBacktraceLines) {
    std::string line = " ";
    if (stk_walk_step(kWalkCapture, &line) == 0) break;
    line.resize(host_cp932_fit(line, kBacktraceLineSize - 1));
    Stk.Lines[Stk.LineCount++] = std::move(line);
    if (Stk.Stopped) break;
  }
  if (TgtMmu.Windows != map) {
    TgtMmu.Windows = map;
    tgt_push_windows();
  }
}

}  // namespace

u16 stk_build_backtrace() {
  Stk.LineCount = 0;
  if (!backtrace_possible()) return 0;
  co_call_guarded(build_lines);
  return Stk.LineCount;
}

std::string stk_backtrace_line(u16 n) { return n < Stk.LineCount ? Stk.Lines[n] : std::string(); }

void cmd_backtrace() {
  if (!backtrace_possible()) return;
  build_lines();
  Paging.ListingLineCount = 1;
  for (u16 i = Stk.LineCount; i > 0; --i) {
    if (con_line_break_paged() != 0) return;
    con_puts(Stk.Lines[i - 1]);
  }
}

std::string stk_stack_window_line(u16 n, u16 options) {
  std::string text;
  co_call_guarded([&] {
    char part[16];
    if (n == 0) {
      text = "    SP";
    } else {
      // the offset right-aligned in the six columns of "    SP", so that
      // the colons of all rows line up
      sup_sprintf(part, "+%2x", u16(2 * n));
      text = std::string(kStackOffsetColumns - std::min(kStackOffsetColumns, std::strlen(part)), ' ') + part;
    }
    const u16 address = u16(Run.Regs.sp + 2 * n);
    if (options & kStackWindowShowAddress) {
      sup_sprintf(part, "[%04x]", address);
      text += part;
    }
    text += " : ";
    if (target_running()) {
      text += "FFFF";
      return;
    }
    const u16 word = tgt_read_word(address);
    sup_sprintf(part, "%04x", word);
    text += part;
    if (options & kStackWindowShowLabel) {
      if (const char* label = sym_address_label(word, false); label != nullptr) {
        text += ' ';
        text += label;
      }
    }
  });
  return text;
}

// --- Frames of local variables ---------------------------------------------------

namespace {

u16 locate(u16 address) {
  if (kind() < 3 || kind() == 16) return 0;
  StkFunction wanted;
  if (!stk_find_function(address, wanted)) return 0;
  if (frame_kind() == 5) return tgt_read_word(Stk.FramePointerAddress);
  stk_walk_reset();
  for (std::size_t level = 0; level < kBacktraceLines; ++level) {
    if (stk_walk_step(kWalkFrameOnly) == 0) return 0;
    if (Stk.FunctionStart == wanted.start) return step_frame_base();
    if (Stk.Stopped) return 0;
  }
  return 0;
}

}  // namespace

u16 stk_locate_frame(u16 address) {
  if (target_running() || Sw.NoMonitorMode != 0) return 0;
  const RegisterImage& r = Run.Regs;
  if (Stk.CacheValid && Stk.CacheAddress == address && Stk.CachePc == r.pc && Stk.CacheSp == r.sp)
    return Stk.CacheFrame;
  const u16 frame = locate(address);
  Stk.CacheValid = 1;
  Stk.CacheAddress = address;
  Stk.CachePc = r.pc;
  Stk.CacheSp = r.sp;
  Stk.CacheFrame = frame;
  return frame;
}

bool stk_frame_is_innermost(u16 address) {
  StkFunction wanted, current;
  if (!stk_find_function(address, wanted)) return true;  // no function: no frame to tell apart
  return stk_find_function(Run.Regs.pc, current) && current.start == wanted.start;
}

std::vector<std::string> stk_stack_window_rows(u16 layout, u16 options) {
  std::vector<std::string> rows;
  if (layout == 0) {
    const u16 n = stk_build_backtrace();
    for (u16 i = n; i > 0; --i) rows.push_back(stk_backtrace_line(u16(i - 1)));
    return rows;
  }
  for (u16 r = 0; r < kStackRulerRows; ++r) {
    std::string text = stk_stack_window_line(r, options);
    // the offset column from the ruler: "    SP" stays, the offset becomes the ruler's piece
    if (r > 0 && text.size() >= kStackOffsetColumns)
      text.replace(0, kStackOffsetColumns, std::string("   ") + std::string(kStackRuler.substr(3 * r, 3)));
    rows.push_back(std::move(text));
  }
  return rows;
}
