// Where a function's arguments are before its code has put them in place:
// its straight-line code from the first instruction is run on symbols (which
// entry register or entry stack byte each register and stack byte holds)
// rather than on values.
#include "halv80/engine/stk_entry.h"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/stk_result.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/sym_entry_trap.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_parameters.h"
#include "halv80/symbols/sym_source.h"
#include "halv80/symbols/sym_symbols.h"
#include "platform/host/host_text.h"

namespace {

// The code followed: the function's first bytes. sdcc's function starts (a
// frame, the arguments stored, a large frame's allocation) fit well inside.
constexpr u16 kCodeWindow = 256;
constexpr u16 kMaxInstructions = 96;
// A function's code searched for its jumps and its return sequence.
constexpr u32 kFunctionScanBytes = 0x1000;

using R = StkRegByte;

// What a byte holds, as the code has moved it since the function's first
// instruction.
enum class Held : u8 {
  Unknown,
  EntryRegister,  // the entry value of register byte `v`
  EntryStack,     // the entry value of the stack byte at entry SP + `v`
  Constant,       // the byte `v`
  SpLow,          // low byte of the address entry SP + `v`
  SpHigh,         // high byte of it
  PairLow,        // low byte of a pair's entry value plus an offset (`v` as kPair* below)
  PairHigh,       // high byte of it
};
// A pair's entry value plus an offset, as one number: the registers of its
// low and high bytes and the offset (mod 64 KiB).
constexpr i32 pair_code(i32 low, i32 high, i32 offset) { return low << 24 | high << 16 | (offset & 0xFFFF); }
struct Content {
  Held kind = Held::Unknown;
  i32 v = 0;
  bool operator==(const Content&) const = default;
};

// A 16-bit value of a register pair: a constant, an address relative to the
// entry SP, the entry value of a pair plus an offset (a pointer the code
// steps through what it points at), or unknown.
struct Word {
  enum Kind : u8 { Unknown, Constant, SpRelative, EntryPair } kind = Unknown;
  i32 v = 0;  // EntryPair: pair_code
};

// A location of the code: a register byte, or a stack byte by its offset
// from the entry SP.
struct Loc {
  bool stack = false;
  i32 at = 0;
  auto operator<=>(const Loc&) const = default;
};
Loc reg_loc(R r) { return {false, i32(r)}; }

// The register bytes and the stack as the code leaves them.
struct Machine {
  std::array<Content, kStkRegBytes> reg{};
  std::map<i32, Content> stack;  // the stack bytes written, by offset from the entry SP
  i32 sp = 0;                // offset of SP from the entry SP
  bool sp_known = true;

  Machine() {
    for (u8 i = 0; i < kStkRegBytes; ++i) reg[i] = {Held::EntryRegister, i};
  }
  Content get(Loc l) const {
    if (!l.stack) return reg[std::size_t(l.at)];
    const auto it = stack.find(l.at);
    if (it != stack.end()) return it->second;
    // above the entry SP lie the return address and the caller's arguments
    return l.at >= 0 ? Content{Held::EntryStack, l.at} : Content{};
  }
  void set(Loc l, Content s) {
    if (l.stack) stack[l.at] = s;
    else reg[std::size_t(l.at)] = s;
  }
};

// Register pairs: low and high byte.
struct Pair {
  R low, high;
};
constexpr Pair kBC{R::C, R::B}, kDE{R::E, R::D}, kHL{R::L, R::H}, kIX{R::IXL, R::IXH}, kIY{R::IYL, R::IYH},
    kAF{R::F, R::A};

// Whether a call of `target` returns with the stack as it found it and
// nothing of the caller's but its registers changed: a function of the
// program that takes no argument on the stack (sdcc's callee removes what
// it takes there).
using CalleeKeepsStack = bool (*)(u16 target);

// The code of the function from its start, followed on symbols.
class Follower {
 public:
  Follower(u16 start, u16 pc, std::span<const u8> code, CalleeKeepsStack keeps)
      : start_(start), pc_(pc), code_(code), keeps_(keeps) {}

  // Follows the code until it branches, returns, calls what may change its
  // stack, or does what this reader does not know. True when it passed the
  // PC.
  bool run() {
    at_ = start_;
    for (u16 n = 0; n < kMaxInstructions; ++n) {
      states_.push_back({at_, m_});
      if (!step()) break;
    }
    states_.push_back({u16(start_ - 1), m_});  // where it stopped; no instruction's address
    return index_of(pc_) < states_.size();
  }

  // The registers and stack before the first instruction at `address`.
  std::size_t index_of(u16 address) const {
    for (std::size_t i = 0; i + 1 < states_.size(); ++i)
      if (states_[i].first == address) return i;
    return states_.size();
  }
  const Machine& at(std::size_t index) const { return states_[std::min(index, states_.size() - 1)].second; }
  std::size_t end() const { return states_.size() - 1; }
  // Did the location hold `s` at any point up to state `last`?
  bool held(Loc l, Content s, std::size_t last) const {
    for (std::size_t i = 0; i < states_.size() && i <= last; ++i)
      if (states_[i].second.get(l) == s) return true;
    return false;
  }
  // Did the code write the location before state `last`: a register with
  // anything but what it held at the first instruction, a stack byte at all?
  bool written(Loc l, std::size_t last) const {
    const Content first = states_.front().second.get(l);
    for (std::size_t i = 0; i < states_.size() && i <= last; ++i) {
      const Machine& m = states_[i].second;
      if (l.stack ? m.stack.count(l.at) != 0 : !(m.get(l) == first)) return true;
    }
    return false;
  }

 private:
  enum class Index : u8 { None, IX, IY };

  bool fetch(u8& out) {
    const u16 offset = u16(at_ - start_);
    if (offset >= code_.size()) return false;
    out = code_[offset];
    at_ = u16(at_ + 1);
    return true;
  }
  bool fetch_word(u16& out) {
    u8 low = 0, high = 0;
    if (!fetch(low) || !fetch(high)) return false;
    out = u16(low | high << 8);
    return true;
  }
  // A jump forward is followed; one back to code already followed is a loop,
  // whose later rounds find the registers otherwise: the code followed ends.
  bool jump_to(u16 target) {
    if (u16(target - start_) >= code_.size()) return false;
    for (const auto& [address, state] : states_)
      if (address == target) return false;
    at_ = target;
    return true;
  }

  // A read of the location: an operation's operand, an address, a value
  // moved elsewhere.
  Content use(Loc l) const { return m_.get(l); }
  Content use(R r) const { return use(reg_loc(r)); }
  Content move(R r) const { return use(reg_loc(r)); }
  Content peek(R r) const { return m_.get(reg_loc(r)); }
  void set(R r, Content s) { m_.set(reg_loc(r), s); }
  void clobber(R r) { set(r, Content{}); }

  Word word_of(Content low, Content high) const {
    if (low.kind == Held::Constant && high.kind == Held::Constant) return {Word::Constant, low.v | high.v << 8};
    if (low.kind == Held::SpLow && high.kind == Held::SpHigh && low.v == high.v) return {Word::SpRelative, low.v};
    if (low.kind == Held::EntryRegister && high.kind == Held::EntryRegister)
      return {Word::EntryPair, pair_code(low.v, high.v, 0)};
    if (low.kind == Held::PairLow && high.kind == Held::PairHigh && low.v == high.v) return {Word::EntryPair, low.v};
    return {};
  }
  Word use_pair(Pair p) {
    const Content low = use(p.low);
    const Content high = use(p.high);
    return word_of(low, high);
  }
  void set_pair(Pair p, Word w) {
    switch (w.kind) {
      case Word::Constant:
        set(p.low, {Held::Constant, w.v & 0xFF});
        set(p.high, {Held::Constant, (w.v >> 8) & 0xFF});
        break;
      case Word::SpRelative:
        set(p.low, {Held::SpLow, w.v});
        set(p.high, {Held::SpHigh, w.v});
        break;
      case Word::EntryPair:
        if ((w.v & 0xFFFF) == 0) {  // back at the entry value
          set(p.low, {Held::EntryRegister, (w.v >> 24) & 0xFF});
          set(p.high, {Held::EntryRegister, (w.v >> 16) & 0xFF});
        } else {
          set(p.low, {Held::PairLow, w.v});
          set(p.high, {Held::PairHigh, w.v});
        }
        break;
      default:
        clobber(p.low);
        clobber(p.high);
    }
  }
  static Word add(Word a, Word b) {
    if (a.kind == Word::Constant && b.kind == Word::Constant) return {Word::Constant, (a.v + b.v) & 0xFFFF};
    if (a.kind == Word::Constant && b.kind == Word::SpRelative) return {Word::SpRelative, i32(i16(a.v)) + b.v};
    if (a.kind == Word::SpRelative && b.kind == Word::Constant) return {Word::SpRelative, a.v + i32(i16(b.v))};
    if (a.kind == Word::Constant && b.kind == Word::EntryPair) std::swap(a, b);
    if (a.kind == Word::EntryPair && b.kind == Word::Constant)
      return {Word::EntryPair, (a.v & ~0xFFFF) | ((a.v + b.v) & 0xFFFF)};
    return {};
  }

  Pair index_pair(Index idx) const { return idx == Index::IX ? kIX : idx == Index::IY ? kIY : kHL; }
  // Register r of the 3-bit operand field (not 6); under an index prefix H
  // and L stand for its halves unless the instruction also reaches memory.
  R reg8(u8 r, Index idx, bool plain) const {
    constexpr R kTable[8] = {R::B, R::C, R::D, R::E, R::H, R::L, R::A, R::A};
    if (!plain && idx != Index::None && (r == 4 || r == 5)) {
      const Pair p = index_pair(idx);
      return r == 4 ? p.high : p.low;
    }
    return kTable[r];
  }
  // Pair p of the 2-bit field (3: SP is handled by the caller).
  Pair pair(u8 p, Index idx) const { return p == 0 ? kBC : p == 1 ? kDE : index_pair(idx); }

  // The memory operand (HL) or (IX+d): a stack byte, or memory elsewhere.
  bool memory_operand(Index idx, std::optional<i32>& stack) {
    i32 displacement = 0;
    if (idx != Index::None) {
      u8 d = 0;
      if (!fetch(d)) return false;
      displacement = i8(d);
    }
    const Word w = use_pair(index_pair(idx));
    stack.reset();
    if (w.kind == Word::SpRelative) stack = w.v + displacement;
    return true;
  }
  Content load(const std::optional<i32>& stack) { return stack ? use(Loc{true, *stack}) : Content{}; }
  void store(const std::optional<i32>& stack, Content value) {
    if (stack) m_.set(Loc{true, *stack}, value);
  }

  bool push(Content low, Content high) {
    if (!m_.sp_known) return false;
    m_.sp -= 2;
    m_.set(Loc{true, m_.sp}, low);
    m_.set(Loc{true, m_.sp + 1}, high);
    return true;
  }

  bool step();
  bool step_cb(Index idx);
  bool step_ed();

  // CALL nn of a function that keeps the stack: the callee may change
  // every register but IX (sdcc's functions keep their caller's frame
  // pointer) and what lies below SP.
  bool call(u16 target) {
    if (keeps_ == nullptr || !m_.sp_known || !keeps_(target)) return false;
    for (const R r : {R::A, R::F, R::B, R::C, R::D, R::E, R::H, R::L, R::IYH, R::IYL}) clobber(r);
    m_.stack.erase(m_.stack.begin(), m_.stack.lower_bound(m_.sp));
    return true;
  }

  u16 start_, pc_;
  std::span<const u8> code_;
  CalleeKeepsStack keeps_;
  u16 at_ = 0;
  Machine m_;
  // before each instruction followed, by its address, then where it stopped
  std::vector<std::pair<u16, Machine>> states_;
};

bool Follower::step() {
  u8 op = 0;
  if (!fetch(op)) return false;
  Index idx = Index::None;
  if (op == 0xDD || op == 0xFD) {
    idx = op == 0xDD ? Index::IX : Index::IY;
    if (!fetch(op) || op == 0xDD || op == 0xFD || op == 0xED) return false;
  }
  if (op == 0xCB) return step_cb(idx);
  if (op == 0xED) return step_ed();
  const u8 x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  const Pair hl = index_pair(idx);
  switch (x) {
    case 0:
      switch (z) {
        case 0:
          if (y == 0) return true;  // NOP
          if (y == 3) {             // JR d
            u8 d = 0;
            return fetch(d) && jump_to(u16(at_ + i8(d)));
          }
          return false;  // EX AF,AF'; DJNZ; JR cc
        case 1:
          if (q == 0) {  // LD rr,nn
            u16 nn = 0;
            if (!fetch_word(nn) || p == 3) return false;
            set_pair(pair(p, idx), {Word::Constant, nn});
            return true;
          } else {  // ADD HL,rr
            Word other{};
            if (p == 3) {
              if (m_.sp_known) other = {Word::SpRelative, m_.sp};
            } else {
              other = use_pair(pair(p, idx));
            }
            set_pair(hl, add(use_pair(hl), other));
            clobber(R::F);
            return true;
          }
        case 2: {
          if (y <= 3) {  // LD (BC),A; LD A,(BC); LD (DE),A; LD A,(DE)
            const Word w = use_pair(p == 0 ? kBC : kDE);
            std::optional<i32> stack;
            if (w.kind == Word::SpRelative) stack = w.v;
            if (q == 0) {
              if (stack) store(stack, move(R::A));
              else use(R::A);
            } else {
              set(R::A, load(stack));
            }
            return true;
          }
          u16 nn = 0;
          if (!fetch_word(nn)) return false;
          switch (y) {
            case 4: use_pair(hl); break;                 // LD (nn),HL
            case 5: set_pair(hl, {}); break;             // LD HL,(nn)
            case 6: use(R::A); break;                    // LD (nn),A
            default: clobber(R::A); break;               // LD A,(nn)
          }
          return true;
        }
        case 3:  // INC rr, DEC rr
          if (p == 3) {
            if (m_.sp_known) m_.sp += q == 0 ? 1 : -1;
            return true;
          } else {
            Word w = use_pair(pair(p, idx));
            if (w.kind != Word::Unknown) w = add(w, {Word::Constant, q == 0 ? 1 : 0xFFFF});
            set_pair(pair(p, idx), w);
            return true;
          }
        case 4:
        case 5:  // INC r, DEC r
          if (y == 6) {
            std::optional<i32> stack;
            if (!memory_operand(idx, stack)) return false;
            load(stack);
            store(stack, {});
          } else {
            const R r = reg8(y, idx, false);
            use(r);
            clobber(r);
          }
          clobber(R::F);
          return true;
        case 6:  // LD r,n
          if (y == 6) {
            std::optional<i32> stack;
            u8 n = 0;
            if (!memory_operand(idx, stack) || !fetch(n)) return false;
            store(stack, {Held::Constant, n});
          } else {
            u8 n = 0;
            if (!fetch(n)) return false;
            set(reg8(y, idx, false), {Held::Constant, n});
          }
          return true;
        default:  // RLCA RRCA RLA RRA DAA CPL SCF CCF
          if (y <= 5) {
            use(R::A);
            clobber(R::A);
          }
          clobber(R::F);
          return true;
      }
    case 1:
      if (op == 0x76) return false;  // HALT
      if (y == 6) {                  // LD (HL),r
        std::optional<i32> stack;
        if (!memory_operand(idx, stack)) return false;
        const R r = reg8(z, idx, true);
        if (stack) store(stack, move(r));
        else use(r);
      } else if (z == 6) {  // LD r,(HL)
        std::optional<i32> stack;
        if (!memory_operand(idx, stack)) return false;
        set(reg8(y, idx, true), load(stack));
      } else {  // LD r,r': a move, no use
        set(reg8(y, idx, false), move(reg8(z, idx, false)));
      }
      return true;
    case 2: {  // ALU A,r
      if (z == 6) {
        std::optional<i32> stack;
        if (!memory_operand(idx, stack)) return false;
        load(stack);
      } else {
        use(reg8(z, idx, false));
      }
      use(R::A);
      if (y != 7) clobber(R::A);  // CP keeps A
      clobber(R::F);
      return true;
    }
    default:
      break;
  }
  switch (z) {
    case 1:
      if (q == 0) {  // POP rr
        if (!m_.sp_known) return false;
        const Pair target = p == 3 ? kAF : pair(p, idx);
        set(target.low, use(Loc{true, m_.sp}));
        set(target.high, use(Loc{true, m_.sp + 1}));
        m_.sp += 2;
        return true;
      }
      if (y == 7) {  // LD SP,HL
        const Word w = use_pair(hl);
        m_.sp_known = w.kind == Word::SpRelative;
        m_.sp = w.v;
        return true;
      }
      return false;  // RET, EXX, JP (HL)
    case 3:
      switch (y) {
        case 0: {  // JP nn
          u16 nn = 0;
          return fetch_word(nn) && jump_to(nn);
        }
        case 2: {  // OUT (n),A
          u8 n = 0;
          if (!fetch(n)) return false;
          use(R::A);
          return true;
        }
        case 3: {  // IN A,(n)
          u8 n = 0;
          if (!fetch(n)) return false;
          clobber(R::A);
          return true;
        }
        case 4: {  // EX (SP),HL
          if (!m_.sp_known) return false;
          const Content low = m_.get(Loc{true, m_.sp}), high = m_.get(Loc{true, m_.sp + 1});
          m_.set(Loc{true, m_.sp}, peek(hl.low));
          m_.set(Loc{true, m_.sp + 1}, peek(hl.high));
          set(hl.low, low);
          set(hl.high, high);
          return true;
        }
        case 5: {  // EX DE,HL (an index prefix does not change it)
          const Content e = peek(R::E), d = peek(R::D);
          set(R::E, peek(R::L));
          set(R::D, peek(R::H));
          set(R::L, e);
          set(R::H, d);
          return true;
        }
        case 6:
        case 7:
          return true;  // DI, EI
        default:
          return false;
      }
    case 5:
      if (q == 0) {  // PUSH rr
        const Pair source = p == 3 ? kAF : pair(p, idx);
        return push(move(source.low), move(source.high));
      }
      if (p == 0 && idx == Index::None) {  // CALL nn
        u16 nn = 0;
        return fetch_word(nn) && call(nn);
      }
      return false;
    case 6: {  // ALU A,n
      u8 n = 0;
      if (!fetch(n)) return false;
      use(R::A);
      if (y != 7) clobber(R::A);
      clobber(R::F);
      return true;
    }
    default:
      return false;  // RET cc, JP cc, CALL cc, RST
  }
}

// CB: rotations, shifts and bit operations on a register or (HL)/(IX+d).
bool Follower::step_cb(Index idx) {
  std::optional<i32> stack;
  bool in_memory = idx != Index::None;
  if (in_memory && !memory_operand(idx, stack)) return false;
  u8 op = 0;
  if (!fetch(op)) return false;
  const u8 r = op & 7;
  if (!in_memory && r == 6) {
    in_memory = true;
    if (!memory_operand(Index::None, stack)) return false;
  }
  if (in_memory) load(stack);
  else use(reg8(r, Index::None, true));
  clobber(R::F);
  if ((op >> 6) == 1) return true;  // BIT: nothing written
  if (in_memory) {
    store(stack, {});
    if (idx != Index::None && r != 6) clobber(reg8(r, Index::None, true));  // the copy into a register
  } else {
    clobber(reg8(r, Index::None, true));
  }
  return true;
}

// ED: the 16-bit loads and arithmetic of the register pairs, NEG, MLT.
bool Follower::step_ed() {
  u8 op = 0;
  if (!fetch(op)) return false;
  const u8 p = (op >> 4) & 3;
  const Pair rr = p == 0 ? kBC : p == 1 ? kDE : kHL;
  switch (op & 0xCF) {
    case 0x4B: {  // LD rr,(nn)
      u16 nn = 0;
      if (!fetch_word(nn) || p == 3) return false;
      set_pair(rr, {});
      return true;
    }
    case 0x43: {  // LD (nn),rr
      u16 nn = 0;
      if (!fetch_word(nn)) return false;
      if (p != 3) use_pair(rr);
      return true;
    }
    case 0x42:
    case 0x4A:  // SBC HL,rr; ADC HL,rr
      if (p != 3) use_pair(rr);
      use_pair(kHL);
      set_pair(kHL, {});
      clobber(R::F);
      return true;
    case 0x4C:  // MLT rr (HD64180)
      if (p == 3) return false;
      use_pair(rr);
      set_pair(rr, {});
      return true;
    default:
      break;
  }
  switch (op) {
    case 0x44:  // NEG
      use(R::A);
      clobber(R::A);
      clobber(R::F);
      return true;
    case 0x47:
    case 0x4F:  // LD I,A; LD R,A
      use(R::A);
      return true;
    case 0x57:
    case 0x5F:  // LD A,I; LD A,R
      clobber(R::A);
      clobber(R::F);
      return true;
    default:
      return false;
  }
}

// Could a byte the function takes at its start have come from the caller:
// sdcc passes arguments in A, L, H, E and D and on the stack above the
// return address.
bool from_caller(Content s) {
  if (s.kind == Held::EntryStack) return s.v >= 2;
  if (s.kind != Held::EntryRegister) return false;
  const R r = R(s.v);
  return r == R::A || r == R::L || r == R::H || r == R::E || r == R::D;
}

// A stack byte below SP is lost at a stop: the break that stops the
// program keeps its own data there.
bool lost_at_stop(const Machine& m, Loc l) { return l.stack && (!m.sp_known || l.at < m.sp); }

// Where the machine keeps the symbol at a stop: its own entry place while
// that still holds it, else any register or stack byte (at or above SP)
// that does.
std::optional<Loc> find(const Machine& m, Content s) {
  const Loc own = s.kind == Held::EntryStack ? Loc{true, s.v} : Loc{false, s.v};
  if (m.get(own) == s && !lost_at_stop(m, own)) return own;
  for (u8 i = 0; i < kStkRegBytes; ++i)
    if (m.reg[i] == s) return Loc{false, i};
  for (const auto& [offset, held] : m.stack)
    if (held == s && !lost_at_stop(m, Loc{true, offset})) return Loc{true, offset};
  return std::nullopt;
}

// The address of the first line record after `address`; `limit` when
// there is none before it.
u16 next_line(u16 address, u16 limit) {
  u16 line = 0;
  const u16 after = u16(address + 1);
  if (after >= limit) return limit;
  if (sym_line_from_address(after, line) != nullptr) return after;
  if (SymModules.NearestModule == kNoModule) return limit;
  const u16 found = u16(tgt_to_logical(SymModules.NearestAddress));
  return found > address && found < limit ? found : limit;
}

// The entry value of a location: what the caller left in the register or
// the stack byte.
Content entry_value(Loc l) { return {l.stack ? Held::EntryStack : Held::EntryRegister, l.at}; }

// The first `size` bytes of two places are the same.
bool same_place(const StkPlace& a, const StkPlace& b, u8 size) {
  for (u8 i = 0; i < size && i < a.bytes.size(); ++i)
    if (!(a.bytes[i] == b.bytes[i])) return false;
  return true;
}

bool callee_keeps_stack(u16 target) {
  StkFunction f;
  if (!stk_find_function(target, f) || f.start != target || f.type == 0) return false;
  std::vector<SymParameter> parameters;
  if (!sym_function_parameters(f.start, f.type, parameters)) return false;
  return std::none_of(parameters.begin(), parameters.end(), [](const SymParameter& p) { return p.on_stack; });
}

// The length of the instruction at code[at] (Z80, with the HD64180's ED
// additions); 0 when it runs past the code.
std::size_t instruction_length(std::span<const u8> code, std::size_t at) {
  if (at >= code.size()) return 0;
  const u8 op = code[at];
  std::size_t n = 0;
  if (op == 0xCB) {
    n = 2;
  } else if (op == 0xED) {
    if (at + 1 >= code.size()) return 0;
    const u8 e = code[at + 1];
    const bool word = (e & 0xC7) == 0x43;                                        // LD (nn),rr; LD rr,(nn)
    const bool byte = (e < 0x40 && (e & 0x06) == 0) || e == 0x64 || e == 0x74;  // IN0, OUT0, TST n, TSTIO n
    n = word ? 4 : byte ? 3 : 2;
  } else if (op == 0xDD || op == 0xFD) {
    if (at + 1 >= code.size()) return 0;
    const u8 x = code[at + 1];
    if (x == 0xCB) {
      n = 4;
    } else {
      // (HL) of the instruction becomes (IX+d): one displacement byte more
      const bool memory = x == 0x34 || x == 0x35 || x == 0x36 || (x >= 0x40 && x < 0xC0 && x != 0x76 &&
                                                                  ((x & 0x07) == 0x06 || (x & 0xF8) == 0x70));
      std::array<u8, 3> plain{x, 0, 0};
      n = 1 + instruction_length(plain, 0) + (memory ? 1 : 0);
    }
  } else {
    const u8 x = op >> 6, z = op & 7;
    if (x == 0) {
      if (z == 0) n = op >= 0x10 ? 2 : 1;                    // DJNZ, JR; NOP, EX AF,AF'
      else if (z == 1) n = (op & 0x08) == 0 ? 3 : 1;         // LD rr,nn; ADD HL,rr
      else if (z == 2) n = op >= 0x22 ? 3 : 1;             // LD (nn),HL/A, LD HL/A,(nn); LD (BC),A ...
      else if (z == 6) n = 2;                                // LD r,n
      else n = 1;
    } else if (x == 3) {
      if (z == 2 || z == 4 || op == 0xC3 || op == 0xCD) n = 3;  // JP cc; CALL cc; JP; CALL
      else if (op == 0xD3 || op == 0xDB || z == 6) n = 2;     // OUT (n),A; IN A,(n); ALU n
      else n = 1;
    } else {
      n = 1;
    }
  }
  return at + n <= code.size() ? n : 0;
}

// The code of the function last read, kept while target memory and its map
// stay as they were (no write, no run): the commands at a stop ask for the
// same function's code again and again (each variable of ? and of the
// windows, the frames of the backtrace), and each read goes through the
// monitor.
struct FunctionCodeCache {
  bool valid = false;
  u64 serial = 0;    // TgtMem.WriteSerial when read
  u16 start = 0;
  u32 physical = 0;  // where the map put `start` when read
  std::vector<u8> bytes;
};
FunctionCodeCache CodeCache;

// The code of the function that starts at `start`, up to the next symbol
// and at most kFunctionScanBytes; empty when no function starts there.
std::vector<u8> function_code(u16 start) {
  StkFunction f;
  u32 low = 0, high = 0;
  if (!stk_find_function(start, f) || f.start != start || !stk_function_range(start, low, high) || high <= low)
    return {};
  const u32 length = std::min<u32>(high - low, kFunctionScanBytes);
  const u32 physical = tgt_to_physical(start);
  FunctionCodeCache& c = CodeCache;
  if (!c.valid || c.serial != TgtMem.WriteSerial || c.start != start || c.physical != physical ||
      c.bytes.size() != length) {
    c.valid = false;  // a read that times out ends the command: the cache stays empty
    c.bytes.assign(length, 0);
    tgt_read_block(c.bytes, start);
    c.valid = true;
    c.serial = TgtMem.WriteSerial;
    c.start = start;
    c.physical = physical;
  }
  return c.bytes;
}

// Fills `out` with the code at `address`: from the function's code read
// last when it holds all of it, else from the target.
void read_code(std::span<u8> out, u16 address) {
  const FunctionCodeCache& c = CodeCache;
  const u16 offset = u16(address - c.start);
  if (c.valid && c.serial == TgtMem.WriteSerial && c.physical == tgt_to_physical(c.start) &&
      offset + out.size() <= c.bytes.size()) {
    std::copy_n(c.bytes.begin() + offset, out.size(), out.begin());
    return;
  }
  tgt_read_block(out, address);
}

// Does the function's code jump back to its first instruction (a loop that
// begins there, or sdcc's call of the function itself made a jump)?
bool branches_to_start(u16 start) { return stk_function_jumps_to(start, start); }

// Register bytes as the bits of a mask, by StkRegByte.
using RegMask = u16;
constexpr RegMask reg_bit(R r) { return RegMask(1u << u8(r)); }
constexpr RegMask kEveryRegister = RegMask((1u << kStkRegBytes) - 1);

// What one instruction does to the register bytes and where it goes next.
struct Effect {
  RegMask may = 0;   // the bytes it may write
  RegMask sure = 0;  // the bytes it writes whatever happens (of `may`)
  bool known = true;         // an instruction this reader knows
  bool falls_through = true;  // the next instruction may follow it
  bool jumps = false;         // it may go to `target`
  u16 target = 0;
  bool call = false;  // CALL nn (or with a condition) of `target`
};

// Effect of the Z80 (with the HD64180's and the R800's additions) instruction
// at code[at], which lies at `address`; a call's result registers are
// filled in by the caller.
Effect effect_of(std::span<const u8> code, std::size_t at, u16 address) {
  Effect e;
  const std::size_t length = instruction_length(code, at);
  if (length == 0) {
    e.known = false;
    return e;
  }
  const auto writes = [&e](RegMask m) {
    e.may |= m;
    e.sure |= m;
  };
  const auto byte = [&](std::size_t i) { return at + i < code.size() ? code[at + i] : u8(0); };
  const auto word = [&](std::size_t i) { return u16(byte(i) | byte(i + 1) << 8); };
  const RegMask f = reg_bit(R::F), a = reg_bit(R::A);
  std::size_t i = 0;
  u8 prefix = 0;
  if (code[at] == 0xDD || code[at] == 0xFD) prefix = code[at], i = 1;
  const RegMask index_pair = prefix == 0xDD   ? RegMask(reg_bit(R::IXH) | reg_bit(R::IXL))
                             : prefix == 0xFD ? RegMask(reg_bit(R::IYH) | reg_bit(R::IYL))
                                              : RegMask(reg_bit(R::H) | reg_bit(R::L));
  const auto pair = [&](u8 p, bool af) -> RegMask {
    if (p == 0) return reg_bit(R::B) | reg_bit(R::C);
    if (p == 1) return reg_bit(R::D) | reg_bit(R::E);
    if (p == 2) return index_pair;
    return af ? RegMask(a | f) : RegMask(0);  // SP
  };
  // register r of a 3-bit field; under a prefix H and L are the index
  // register's halves unless the instruction also reaches (IX+d)
  const auto reg8 = [&](u8 r, bool memory_form) -> RegMask {
    constexpr R kTable[8] = {R::B, R::C, R::D, R::E, R::H, R::L, R::A, R::A};
    if (r == 6) return 0;
    if (prefix != 0 && !memory_form && (r == 4 || r == 5)) {
      const R high = prefix == 0xDD ? R::IXH : R::IYH, low = prefix == 0xDD ? R::IXL : R::IYL;
      return reg_bit(r == 4 ? high : low);
    }
    return reg_bit(kTable[r]);
  };
  const auto jump = [&](u16 target, bool conditional) {
    e.jumps = true;
    e.target = target;
    e.falls_through = conditional;
  };
  const auto stop = [&] { e.falls_through = false; };  // RET, JP (HL): no known next instruction here

  const u8 op = byte(i);
  if (op == 0xCB) {
    const u8 cb = byte(prefix != 0 ? i + 2 : i + 1);
    const u8 x = cb >> 6, z = cb & 7;
    const RegMask target = prefix != 0 ? (z == 6 ? RegMask(0) : reg8(z, true)) : reg8(z, false);
    if (x == 0) writes(target | f);
    else if (x == 1) writes(f);
    else writes(target);
    return e;
  }
  if (op == 0xED) {
    if (prefix != 0) {
      e.known = false;
      return e;
    }
    const u8 ed = byte(1), x = ed >> 6, y = (ed >> 3) & 7, z = ed & 7, p = y >> 1, q = y & 1;
    if (x == 0) {
      if (z == 0) writes(reg8(y, false) | f);  // IN0 r,(n)
      else if (z == 4) writes(f);              // TST r
      else if (z != 1) e.known = false;        // OUT0 (n),r writes nothing
    } else if (x == 1) {
      switch (z) {
        case 0: writes(y == 6 ? f : RegMask(reg8(y, false) | f)); break;  // IN r,(C)
        case 1: break;                                                    // OUT (C),r
        case 2: writes(reg_bit(R::H) | reg_bit(R::L) | f); break;         // SBC, ADC HL,rr
        case 3: if (q == 1) writes(pair(p, false)); break;                // LD rr,(nn)
        case 4: writes(q == 0 ? RegMask(a | f) : pair(p, false)); break;  // NEG; MLT rr
        case 5: stop(); break;                                            // RETN, RETI
        case 6: break;                                                    // IM n
        default:
          if (y == 2 || y == 3 || y == 4 || y == 5) writes(a | f);  // LD A,I; LD A,R; RRD; RLD
      }
    } else if (x == 2 && z <= 3) {
      const RegMask bc = reg_bit(R::B) | reg_bit(R::C), hl = reg_bit(R::H) | reg_bit(R::L);
      if (z == 0) writes(bc | reg_bit(R::D) | reg_bit(R::E) | hl | f);  // LDI ...
      else if (z == 1) writes(bc | hl | f);                              // CPI ...
      else writes(reg_bit(R::B) | (y < 4 ? reg_bit(R::C) : RegMask(0)) | hl | f);  // INI, OUTI, OTIM ...
    } else if (x == 3 && z == 1) {
      writes(reg_bit(R::H) | reg_bit(R::L) | f);  // MULUB
    } else if (x == 3 && z == 3) {
      writes(reg_bit(R::D) | reg_bit(R::E) | reg_bit(R::H) | reg_bit(R::L) | f);  // MULUW
    } else {
      e.known = false;
    }
    return e;
  }
  const u8 x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  const u16 next = u16(address + length);
  switch (x) {
    case 0:
      switch (z) {
        case 0:
          if (y == 1) writes(a | f);  // EX AF,AF'
          if (y == 2) writes(reg_bit(R::B));
          if (y >= 2) jump(u16(next + i8(byte(i + 1))), y != 3);  // DJNZ, JR, JR cc
          break;
        case 1: writes(q == 0 ? pair(p, false) : RegMask(index_pair | f)); break;  // LD rr,nn; ADD HL,rr
        case 2: if (q == 1) writes(p == 2 ? index_pair : a); break;                // LD A,(rr/nn); LD HL,(nn)
        case 3: writes(pair(p, false)); break;                                     // INC, DEC rr
        case 4: case 5: writes(reg8(y, false) | f); break;                         // INC, DEC r
        case 6: writes(reg8(y, false)); break;                                     // LD r,n
        default: writes(y < 6 ? RegMask(a | f) : f);                               // RLCA ... CCF
      }
      break;
    case 1:
      if (y != 6) writes(reg8(y, z == 6));  // LD r,r'; HALT and stores write none
      break;
    case 2: writes(y == 7 ? f : RegMask(a | f)); break;  // ALU; CP
    default:
      switch (z) {
        case 0: break;  // RET cc
        case 1:
          if (q == 0) writes(pair(p, true));  // POP
          else if (p == 0 || p == 2) stop();  // RET; JP (HL)
          else if (p == 1) writes(RegMask(reg_bit(R::B) | reg_bit(R::C) | reg_bit(R::D) | reg_bit(R::E) |
                                          reg_bit(R::H) | reg_bit(R::L)));  // EXX
          break;
        case 2: jump(word(i + 1), true); break;  // JP cc,nn
        case 3:
          if (y == 0) jump(word(i + 1), false);                                                     // JP nn
          else if (y == 3) writes(a);                                                               // IN A,(n)
          else if (y == 4) writes(index_pair);                                                      // EX (SP),HL
          else if (y == 5) writes(reg_bit(R::D) | reg_bit(R::E) | reg_bit(R::H) | reg_bit(R::L));  // EX DE,HL
          break;
        case 4: case 5:
          if (z == 5 && q == 0) break;  // PUSH
          e.may = kEveryRegister;       // CALL cc,nn; CALL nn: the callee may change every register
          e.call = true;
          e.target = word(i + 1);
          break;
        case 6: writes(y == 7 ? f : RegMask(a | f)); break;  // ALU n
        default: e.may = kEveryRegister;                     // RST: a call of the monitor or a handler
      }
  }
  return e;
}

// The register bytes that a call of `target` surely leaves a result in: a
// function of the program whose type gives the result's size, where its
// calling convention returns it.
RegMask call_result(u16 target) {
  StkFunction f;
  if (!stk_find_function(target, f) || f.start != target || f.type == 0) return 0;
  const u32 result = stk_result_type(f.type);
  const u32 size = result == 0 ? 0 : exp_type_size(result);
  StkPlace place;
  if (size == 0 || !stk_result_place(stk_function_convention(f.start, f.type), size, place)) return 0;
  RegMask m = 0;
  for (u8 i = 0; i < place.size; ++i)
    if (place.bytes[i].in_register) m |= reg_bit(place.bytes[i].reg);
  return m;
}

// Lines of source read above the line of the code before a jump back, to
// find where a `return NAME(...)` written over several lines begins, and
// lines at most from there to the jump's own line.
constexpr u16 kTailStatementReach = 32;
constexpr u16 kTailLinesMax = 64;

// Line `line` of `file`, as the code pane shows it; nullopt when it cannot
// be read.
std::optional<std::string> source_line(const std::string& file, u16 line) {
  const u16 saved_mode = SymSource.OutputMode;
  SymSource.OutputMode = kSourceToText;
  const bool read = sym_show_source_line(file.c_str(), line) != 0;
  SymSource.OutputMode = saved_mode;
  if (!read) return std::nullopt;
  return std::string(SymSource.Text);
}

// A token of C source: an identifier or number, or one other character.
struct SourceToken {
  std::string_view text;
  u16 line;
};

bool identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The tokens of `lines`, the first of them line `first` of its file, with
// comments and character and string literals left out. Nullopt when the
// text is not code from its first character on: a comment closes that
// never opened there (the first line lies inside a comment), or a literal
// does not close on its line. A comment still open at the end ends the
// tokens. Text is CP932: a double-byte character is one unit, whose trail
// byte may look like '\'.
std::optional<std::vector<SourceToken>> source_tokens(std::span<const std::string> lines, u16 first) {
  std::vector<SourceToken> out;
  bool in_comment = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view text = lines[n];
    const u16 line = u16(first + n);
    const auto next_is = [&](std::size_t i, char c) { return i + 1 < text.size() && text[i + 1] == c; };
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (in_comment) {
        if (c == '*' && next_is(i, '/')) in_comment = false, i += 2;
        else i += host_cp932_unit_length(text, i);
      } else if (c == '/' && next_is(i, '*')) {
        in_comment = true, i += 2;
      } else if (c == '*' && next_is(i, '/')) {
        return std::nullopt;  // a comment that began above the first line ends here
      } else if (c == '/' && next_is(i, '/')) {
        break;
      } else if (c == '"' || c == '\'') {
        std::size_t k = i + 1;
        while (k < text.size() && text[k] != c) k += text[k] == '\\' ? 2 : host_cp932_unit_length(text, k);
        if (k >= text.size()) return std::nullopt;
        i = k + 1;
      } else if (identifier_char(c)) {
        std::size_t k = i;
        while (k < text.size() && identifier_char(text[k])) ++k;
        out.push_back({text.substr(i, k - i), line});
        i = k;
      } else {
        const std::size_t unit = host_cp932_unit_length(text, i);
        if (c != ' ' && c != '\t') out.push_back({text.substr(i, unit), line});
        i += unit;
      }
    }
  }
  return out;
}

// Is the jump at `jump`, in the function that starts at `start`, a
// `return NAME(...);` of the function itself, by the source? sdcc makes
// such a call a jump to the start once it has put the arguments where the
// convention passes them (a call of its library that works out one of them
// returns it where no type record says). `previous` is the instruction
// before the jump in the straight-line code that ends in it (`jump` itself
// when there is none): the statement must hold its line, so that the jump
// is where the statement's code leads. The jump stands under a line of the
// statement, or, where the statement has lines of its own, under the
// closing brace right after it (sdcc records it there). Comments and
// literals are not code. False without the source.
bool returns_a_call_of_itself(u16 jump, u16 previous, u16 start) {
  StkFunction f;
  if (!stk_find_function(start, f) || f.start != start) return false;
  std::string_view label = f.label;
  if (!label.empty() && u8(label.front()) == kSymLabelStart) label.remove_prefix(1);
  std::size_t n = 0;
  while (n < label.size() && identifier_char(label[n])) ++n;
  // the name as the source spells it: the symbol's, or without its leading '_'
  const std::string name(label.substr(0, n));
  const std::string bare = name.size() > 1 && name.front() == '_' ? name.substr(1) : std::string();
  if (name.empty()) return false;

  u16 jump_line = 0, previous_line = 0;
  const char* found = sym_line_holding(jump, start, jump_line);
  if (found == nullptr) return false;
  const std::string file = found;
  found = sym_line_holding(previous, start, previous_line);
  if (found == nullptr || file != found || previous_line > jump_line || previous_line == 0) return false;
  // the lines from kTailStatementReach above the previous instruction's to the jump's
  const u16 top = previous_line > kTailStatementReach ? u16(previous_line - kTailStatementReach) : u16(1);
  if (jump_line - top >= kTailLinesMax) return false;
  std::vector<std::string> lines;
  for (u16 l = top; l <= jump_line; ++l) {
    std::optional<std::string> text = source_line(file, l);
    if (!text) return false;
    lines.push_back(std::move(*text));
  }

  // the statement that begins nearest above the previous instruction's line
  for (u16 first = previous_line; first >= top; --first) {
    if (lines[first - top].find("return") == std::string::npos) continue;
    const auto tokens = source_tokens(std::span(lines).subspan(first - top), first);
    if (!tokens) continue;
    const std::vector<SourceToken>& t = *tokens;
    for (std::size_t i = 0; i + 2 < t.size() && t[i].line == first; ++i) {
      if (t[i].text != "return" || (t[i + 1].text != name && t[i + 1].text != bare) || t[i + 2].text != "(") continue;
      // the call's closing parenthesis, then ';'
      std::size_t k = i + 2;
      int depth = 0;
      for (; k < t.size(); ++k) {
        const std::string_view w = t[k].text;
        if (w == ";" || w == "{" || w == "}") break;
        depth += w == "(" ? 1 : w == ")" ? -1 : 0;
        if (depth == 0) break;
      }
      if (k + 1 >= t.size() || t[k].text != ")" || t[k + 1].text != ";") continue;
      const u16 last = t[k + 1].line;
      const bool brace_next = k + 2 < t.size() && t[k + 2].text == "}";
      const bool under_statement = jump_line <= last && (first == last || brace_next);
      const bool under_brace = brace_next && t[k + 2].line == jump_line;
      if (previous_line <= last && (under_statement || under_brace)) return true;
    }
  }
  return false;
}

// A function whose code jumps back to its first instruction comes there by
// a call and by each such jump. Does every arrival find `place` (register
// bytes) holding what the function's code takes for the argument passed
// there? At the call the caller put it there; at a jump, when the code on
// every way from the first instruction to the jump leaves those bytes
// alone (the argument goes round again), when the straight-line code that
// ends in the jump surely writes them (sdcc's call of the function itself
// made a jump: it sets the arguments where the convention passes them; a
// call's result counts where the callee returns it), or when the jump goes
// without a condition where the code of a `return NAME(...)` of the
// function itself leads. Any other jump may come with the bytes holding
// anything: false.
bool arrivals_keep_place(u16 start, const StkPlace& place) {
  if (place.size == 0) return false;
  RegMask wanted = 0;
  for (u8 i = 0; i < place.size && i < place.bytes.size(); ++i) {
    if (!place.bytes[i].in_register) return false;
    wanted |= reg_bit(place.bytes[i].reg);
  }
  const std::vector<u8> code = function_code(start);
  if (code.empty()) return false;
  struct Instruction {
    u16 offset;
    Effect effect;
  };
  std::vector<Instruction> list;
  std::vector<int> index_at(code.size(), -1);
  for (std::size_t at = 0; at < code.size();) {
    const std::size_t n = instruction_length(code, at);
    if (n == 0) break;
    index_at[at] = int(list.size());
    list.push_back({u16(at), effect_of(code, at, u16(start + at))});
    at += n;
  }
  if (list.empty()) return false;
  const auto index_of_target = [&](u16 target) -> int {
    const u16 offset = u16(target - start);
    return offset < code.size() ? index_at[offset] : -2;  // -2: outside the function (a tail jump elsewhere)
  };

  // The bytes that some way from the first instruction may have written
  // before each instruction; the arrival by a jump back starts afresh.
  std::vector<RegMask> before(list.size(), 0);
  std::vector<bool> reached(list.size(), false), target_of_another(list.size(), false);
  std::vector<std::size_t> work{0};
  reached[0] = true;
  std::vector<std::size_t> jumps_back;
  while (!work.empty()) {
    const std::size_t k = work.back();
    work.pop_back();
    const Effect& e = list[k].effect;
    if (!e.known) return false;
    const RegMask after = RegMask(before[k] | e.may);
    const auto flow = [&](std::size_t to) {
      if (reached[to] && (before[to] | after) == before[to]) return;
      reached[to] = true;
      before[to] |= after;
      work.push_back(to);
    };
    if (e.jumps) {
      const int t = index_of_target(e.target);
      if (t == -1) return false;  // into the middle of an instruction: code this reader does not follow
      if (t == 0) {
        if (std::find(jumps_back.begin(), jumps_back.end(), k) == jumps_back.end()) jumps_back.push_back(k);
      } else if (t > 0) {
        target_of_another[std::size_t(t)] = true;
        flow(std::size_t(t));
      }
    }
    if (e.falls_through && k + 1 < list.size()) flow(k + 1);
  }

  for (const std::size_t j : jumps_back) {
    // the straight-line code that ends in the jump: back to a target of
    // another jump or an instruction that does not fall through
    std::size_t first = j;
    while (first > 0 && !target_of_another[first] && list[first - 1].effect.falls_through &&
           !list[first - 1].effect.jumps)
      --first;
    RegMask set = 0;
    for (std::size_t k = first; k <= j; ++k) {
      Effect e = list[k].effect;
      if (e.call) e.sure |= call_result(e.target);
      set = RegMask((set & ~e.may) | e.sure);
    }
    const RegMask kept = RegMask(~(before[j] | list[j].effect.may));
    if ((wanted & (set | kept)) == wanted) continue;
    if (list[j].effect.falls_through) return false;
    const u16 previous = u16(start + list[j > first ? j - 1 : j].offset);
    if (!returns_a_call_of_itself(u16(start + list[j].offset), previous, start)) return false;
  }
  return true;
}

// Does the code at `pc` return at once: pops (IX among them), LD SP,IX,
// INC SP and the push of the return address back over the arguments, then
// RET or JP (HL)? sdcc ends a function so, at its closing brace: there the
// registers hold the result, no variable of the function.
bool at_return(u16 pc) {
  std::array<u8, 16> code{};
  read_code(code, pc);
  for (std::size_t at = 0; at < code.size();) {
    const u8 op = code[at];
    if (op == 0xC9 || op == 0xE9) return true;                                      // RET, JP (HL)
    if (op == 0xC1 || op == 0xD1 || op == 0xE1 || op == 0xF1 || op == 0x33) ++at;  // POP rr, INC SP
    else if (op == 0xC5 || op == 0xD5 || op == 0xE5 || op == 0xF5) ++at;           // PUSH rr
    else if (op == 0xDD && at + 1 < code.size() && (code[at + 1] == 0xE1 || code[at + 1] == 0xF9)) at += 2;  // POP IX, LD SP,IX
    else return false;
  }
  return false;
}

// Does the function that starts at `start` remove its arguments from the
// stack before it returns, as sdcc does for its default convention's
// functions of small results: a JP (HL) after POP HL (the return address)
// and POP rr or INC SP over the arguments, or a RET after POP rr, pops of
// other pairs or INC SP, and PUSH of the first pair (the return address put
// back above them)? Other functions (--sdcccall 0, variable arguments, some
// of long results) leave them to the caller: a plain RET.
bool removes_stack_arguments(u16 start) {
  const std::vector<u8> code = function_code(start);
  const auto pop = [](u8 op) { return op == 0xC1 || op == 0xD1 || op == 0xE1 || op == 0xF1; };
  std::vector<u8> ops;  // the first bytes of the instructions decoded, DD/FD ones as 0
  for (std::size_t at = 0; at < code.size();) {
    const std::size_t n = instruction_length(code, at);
    if (n == 0) break;
    const u8 op = code[at] == 0xDD || code[at] == 0xFD ? 0 : code[at];
    if (op == 0xC9 || op == 0xE9) {
      std::size_t k = ops.size();
      u8 address_pair = 0xE1;  // JP (HL): the return address was popped into HL
      if (op == 0xC9) {
        if (k == 0 || (ops[k - 1] != 0xC5 && ops[k - 1] != 0xD5 && ops[k - 1] != 0xE5)) {
          ops.push_back(op);
          at += n;
          continue;
        }
        address_pair = u8(ops[--k] - 4);  // PUSH rr: POP rr is 4 below
      }
      std::size_t dropped = 0;
      while (k > 1 && (ops[k - 1] == 0x33 || (pop(ops[k - 1]) && ops[k - 1] != address_pair))) --k, ++dropped;
      if (dropped != 0 && k > 0 && ops[k - 1] == address_pair) return true;
    }
    ops.push_back(op);
    at += n;
  }
  return false;
}

// Is the removal of the arguments still ahead in the return sequence at
// `pc`: pops of two pairs, or INC SP, before its RET or JP (HL) (POP IX
// aside)?
bool removal_ahead(u16 pc) {
  std::array<u8, 16> code{};
  read_code(code, pc);
  int pops = 0;
  for (std::size_t at = 0; at < code.size(); ++at) {
    const u8 op = code[at];
    if (op == 0xC9 || op == 0xE9) return false;
    if (op == 0x33) return true;
    if (op == 0xDD) ++at;  // POP IX, LD SP,IX
    else if (op == 0xC1 || op == 0xD1 || op == 0xE1 || op == 0xF1) ++pops;
    if (pops >= 2) return true;
  }
  return false;
}

}  // namespace

bool stk_sdcc_frames() {
  const u16 kind = Sw.ToolchainKind;
  return kind == 3 || kind == 4 || (kind == 5 && Stk.FramePointerAddress == 0);
}

bool stk_function_jumps_to(u16 start, u16 target) {
  const std::vector<u8> body = function_code(start);
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t n = instruction_length(body, at);
    if (n == 0) break;
    const u8 op = body[at];
    const u16 here = u16(start + at);
    const bool relative = op == 0x10 || op == 0x18 || op == 0x20 || op == 0x28 || op == 0x30 || op == 0x38;
    const bool absolute = op == 0xC3 || (op & 0xC7) == 0xC2;
    if (relative && u16(here + 2 + i8(body[at + 1])) == target) return true;
    if (absolute && u16(body[at + 1] | body[at + 2] << 8) == target) return true;
    at += n;
  }
  return false;
}

bool stk_code_ends_before(u16 from, u16 address) {
  constexpr std::size_t kEndScanBytes = 64;
  constexpr u8 kJp = 0xC3, kJr = 0x18, kRet = 0xC9, kJpHl = 0xE9, kRetI = 0x4D, kRetN = 0x45;
  std::vector<u8> code(std::min<std::size_t>(u16(address - from), kEndScanBytes));
  tgt_read_block(code, from);
  for (std::size_t at = 0; at < code.size();) {
    const std::size_t n = instruction_length(code, at);
    if (n == 0) return false;
    const u8 op = code[at];
    const u8 next = n > 1 ? code[at + 1] : 0;
    const bool leaves = op == kJp || op == kJr || op == kRet || op == kJpHl ||
                        ((op == 0xDD || op == 0xFD) && next == kJpHl) || (op == 0xED && (next == kRetI || next == kRetN));
    at += n;
    if (leaves) return true;
  }
  return false;
}

StkEntry stk_entry_place(const StkEntryQuery& q, StkPlace& now) {
  now = q.debug;
  if (!stk_sdcc_frames() || q.size == 0 || q.size > q.debug.bytes.size()) return StkEntry::AsRecorded;
  if (q.debug.size != 0 && q.debug.size != q.size) return StkEntry::AsRecorded;
  if ((Run.ExecutionState & kExecRunning) != 0) return StkEntry::AsRecorded;
  const u16 pc = Run.Regs.pc;
  StkFunction f;
  if (!stk_find_function(pc, f)) return StkEntry::AsRecorded;
  StkReturn back;
  const bool returning =
      pc != f.start && at_return(pc) && stk_return_sequence(f.start, pc, Run.Regs.sp, Run.Regs.ix, true, back);
  // At the closing brace the registers hold the result, and a parameter on
  // the caller's stack is gone once the function has removed it: sdcc's
  // default convention removes a function's stack arguments before its RET,
  // and the closing line may stand at that RET, its return address moved up
  // over them. Where the return sequence tells where the return address
  // was, the frame is read there, and what the function removed lies below
  // SP (lost, as below).
  if (pc != f.start && at_return(pc)) {
    if (q.debug.size == 0 || q.debug.bytes[0].in_register) return StkEntry::Unknown;
    if (q.stack_parameter && !removal_ahead(pc) && removes_stack_arguments(f.start) && !returning)
      return StkEntry::Unknown;
  }
  // A frame variable below SP (the frame taken down, or not yet made) is
  // lost where the code gives no other place: the break that stopped the
  // program keeps its own data there. So is one under the return address
  // that the return sequence has put back over the arguments.
  bool below_sp = false;
  if (q.debug.size != 0 && !q.debug.bytes[0].in_register)
    for (u8 i = 0; i < q.size; ++i) {
      const u16 address = q.debug.bytes[i].address;
      below_sp = below_sp || address < Run.Regs.sp || (returning && u16(address - back.written) < back.written_size);
    }
  const StkEntry as_recorded = below_sp ? StkEntry::Unknown : StkEntry::AsRecorded;
  // the function's code, at most its first kCodeWindow bytes
  std::vector<u8> code = function_code(f.start);
  if (code.empty()) {
    code.resize(kCodeWindow);
    tgt_read_block(code, f.start);
  }
  code.resize(std::min<std::size_t>(code.size(), kCodeWindow));
  // the function-entry trap stands in the first byte: the function's own byte is in its record
  if (f.from_symbol && f.saved_code != kSymSavedCodeInitial && code[0] == sym_trap_byte()) code[0] = u8(f.saved_code);
  Follower follower(f.start, pc, code, callee_keeps_stack);
  const bool reached = follower.run();
  const std::size_t pc_index = reached ? follower.index_of(pc) : follower.end();
  const bool at_first = pc == f.start;

  // The entry SP: the PC's SP less what the followed code pushed, else IX
  // less where the start put it.
  std::optional<u16> entry_sp;
  if (reached && follower.at(pc_index).sp_known) {
    entry_sp = u16(Run.Regs.sp - follower.at(pc_index).sp);
  } else {
    const Machine& last = follower.at(follower.end());
    const Content low = last.get(reg_loc(R::IXL)), high = last.get(reg_loc(R::IXH));
    if (low.kind == Held::SpLow && high.kind == Held::SpHigh && low.v == high.v) entry_sp = u16(Run.Regs.ix - low.v);
  }
  const auto loc_of = [&](const StkBytePlace& b) -> std::optional<Loc> {
    if (b.in_register) return Loc{false, i32(b.reg)};
    if (!entry_sp) return std::nullopt;
    return Loc{true, i32(i16(u16(b.address - *entry_sp)))};
  };
  const auto place_of = [&](Loc l) {
    return l.stack ? StkBytePlace{false, R::A, u16(*entry_sp + l.at)} : StkBytePlace{true, R(l.at), 0};
  };

  // The recorded place, byte by byte (none for a variable recorded nowhere).
  std::array<Loc, 4> debug{};
  const bool recorded = q.debug.size != 0;
  if (recorded) {
    for (u8 i = 0; i < q.size; ++i) {
      const std::optional<Loc> l = loc_of(q.debug.bytes[i]);
      if (!l) return as_recorded;  // a frame the code gives no SP for
      debug[i] = *l;
    }
    // in the caller's stack area: a parameter passed on the stack is where it was passed
    if (debug[0].stack && debug[0].at >= 2) return as_recorded;
  }

  // Where the caller passed it: the convention's place, else the one of the
  // candidates that the start fills the recorded place from.
  StkPlace passed = q.passed;
  if (passed.size == 0 && recorded && q.candidate_count != 0) {
    // The start: its code up to the end of its first statement's line (sdcc
    // moves an argument in the first statement's code as well as before
    // it). What the code puts anywhere later is its body's own doing (a
    // local set from an argument).
    u16 body = f.start;
    for (int n = 0; n < 2; ++n) body = next_line(body, u16(f.start + code.size()));
    const std::size_t start_end = std::min(follower.index_of(body), follower.end());
    for (u8 c = 0; c < q.candidate_count && c < q.candidates.size(); ++c) {
      const StkPlace& candidate = q.candidates[c];
      if (candidate.size != q.size) continue;
      bool filled = true;
      for (u8 i = 0; i < q.size && filled; ++i) {
        const Content wanted = entry_value(Loc{false, i32(candidate.bytes[i].reg)});
        filled = !(follower.at(0).get(debug[i]) == wanted) && follower.held(debug[i], wanted, start_end);
      }
      if (!filled) continue;
      if (passed.size != 0) {  // two fit: the start does not tell which
        passed = StkPlace{};
        break;
      }
      passed = candidate;
    }
  }

  const bool passed_as_recorded = passed.size == q.size && recorded && same_place(passed, q.debug, q.size);
  // A function whose code jumps back to its first instruction comes there
  // by a call and by each jump: the argument is where it was passed only
  // when every arrival brings it there.
  const bool arrivals_hold =
      !branches_to_start(f.start) || (passed.size == q.size && arrivals_keep_place(f.start, passed));
  const bool entry = at_first && arrivals_hold;
  if (at_first) {
    if (!entry) return passed_as_recorded ? as_recorded : StkEntry::Unknown;
    // the arguments are where the caller passed them; nothing else has a value yet
    if (passed.size != q.size) return StkEntry::Unknown;
    now = passed;
    return passed_as_recorded ? as_recorded : StkEntry::Moved;
  }
  const bool loops = !arrivals_hold;
  if (passed.size != q.size || loops) {
    // A local has a value once the code has put one in its place; within
    // the code followed, a place the code has not yet written holds what it
    // held before the call (an argument's register, the frame slot of an
    // earlier call).
    if (!q.local || loops || !reached || !recorded) return as_recorded;
    for (u8 i = 0; i < q.size; ++i)
      if (follower.written(debug[i], pc_index)) return as_recorded;
    return StkEntry::Unknown;
  }

  std::array<Content, 4> wanted{};
  for (u8 i = 0; i < q.size; ++i) {
    const StkBytePlace& b = passed.bytes[i];
    if (b.in_register) {
      wanted[i] = entry_value(Loc{false, i32(b.reg)});
    } else {
      const std::optional<Loc> l = loc_of(b);
      if (!l) return as_recorded;
      wanted[i] = entry_value(*l);
    }
  }
  // Did the code move the value out of its recorded place and another
  // argument in, by state `last`? Then the record is not where the code
  // keeps the variable.
  const auto contradicted = [&](u8 i, std::size_t last) {
    bool had = false;
    for (std::size_t s = 0; s <= last && s <= follower.end(); ++s) {
      const Machine& m = follower.at(s);
      const Content held = m.get(debug[i]);
      if (held == wanted[i]) {
        had = true;
      } else if (had && from_caller(held) && find(m, wanted[i])) {
        return true;
      }
    }
    return false;
  };

  if (!reached) {
    // past the code followed: the record holds unless that code contradicts it
    if (!recorded) return StkEntry::Unknown;
    for (u8 i = 0; i < q.size; ++i)
      if (contradicted(i, follower.end())) return StkEntry::Unknown;
    return as_recorded;
  }
  const Machine& at_pc = follower.at(pc_index);
  if (!at_pc.sp_known) return as_recorded;
  bool moved = false;
  for (u8 i = 0; i < q.size; ++i) {
    if (recorded && !lost_at_stop(at_pc, debug[i])) {
      if (at_pc.get(debug[i]) == wanted[i]) continue;  // in its place
      if (follower.held(debug[i], wanted[i], pc_index)) {
        // Put in place earlier and changed since: in a frame slot that is
        // the program's doing, but a register may also be work space (sdcc
        // steps a pointer through what it points at in its register), and
        // what it holds is no value of the variable; unless an exchange
        // took the value elsewhere and another argument in.
        if (!debug[i].stack) {
          if (!contradicted(i, pc_index)) return StkEntry::Unknown;
        } else {
          continue;
        }
      }
    }
    const std::optional<Loc> where = find(at_pc, wanted[i]);
    if (!where) return StkEntry::Unknown;  // the code has written over it
    now.bytes[i] = place_of(*where);
    moved = true;
  }
  now.size = q.size;
  return moved ? StkEntry::Moved : as_recorded;
}

bool stk_passed_place(std::span<const StkParameterShape> parameters, std::size_t index, bool complete, u8 size,
                      StkEntryQuery& query) {
  query.passed = StkPlace{};
  query.candidate_count = 0;
  // the places of a variable of `size` bytes as the first or the second argument
  const auto add_candidates = [&](bool as_first, bool as_second) {
    const std::array<u32, 1> alone{size};
    const std::array<std::array<u32, 2>, 2> after{{{1, size}, {2, size}}};
    StkPlace p;
    if (as_first && stk_register_argument_place(alone, 0, p)) query.candidates[query.candidate_count++] = p;
    for (const auto& sizes : after) {
      if (!as_second || query.candidate_count >= query.candidates.size()) break;
      if (!stk_register_argument_place(sizes, 1, p)) continue;
      bool known = false;
      for (u8 c = 0; c < query.candidate_count; ++c) known = known || query.candidates[c].bytes == p.bytes;
      if (!known) query.candidates[query.candidate_count++] = p;
    }
    return query.candidate_count != 0;
  };
  if (parameters.empty()) return add_candidates(true, true);
  if (index >= parameters.size() || parameters[index].on_stack || parameters[index].size != size) return false;
  // those passed in registers lead the list, at most two of them
  std::size_t in_registers = 0;
  while (in_registers < parameters.size() && !parameters[in_registers].on_stack) ++in_registers;
  for (std::size_t i = in_registers; i < parameters.size(); ++i)
    if (!parameters[i].on_stack) return false;
  if (in_registers > 2) return false;
  std::vector<u32> sizes;
  for (const StkParameterShape& p : parameters) sizes.push_back(p.size);
  // the convention agrees: the ones listed in registers are passed there, the next one is not
  const auto fits = [&](std::span<const u32> list, std::size_t count) {
    StkPlace unused;
    for (std::size_t i = 0; i < count; ++i)
      if (!stk_register_argument_place(list, i, unused)) return false;
    return count >= list.size() || !stk_register_argument_place(list, count, unused);
  };
  if (complete || in_registers == 2) {
    if (!fits(sizes, in_registers)) return false;
    return stk_register_argument_place(sizes, index, query.passed);
  }
  // one listed in registers, and the first may be missing: a long is the
  // first, a shorter one either
  if (size == 4) return stk_register_argument_place(std::span(sizes).first(1), 0, query.passed);
  return add_candidates(true, true);
}

bool stk_register_argument_place(std::span<const u32> sizes, std::size_t index, StkPlace& out) {
  if (index >= sizes.size() || index > 1) return false;
  // the registers of the first parameter by its size, low byte first
  constexpr R kFirst1[] = {R::A}, kFirst2[] = {R::L, R::H}, kFirst4[] = {R::E, R::D, R::L, R::H};
  constexpr R kSecond1[] = {R::L}, kSecond2[] = {R::E, R::D};
  std::span<const R> bytes;
  const u32 first = sizes[0];
  if (index == 0) {
    if (first == 1) bytes = kFirst1;
    else if (first == 2) bytes = kFirst2;
    else if (first == 4) bytes = kFirst4;
  } else if (sizes[1] == 1 && first == 1) {
    bytes = kSecond1;
  } else if (sizes[1] == 2 && (first == 1 || first == 2)) {
    bytes = kSecond2;
  }
  if (bytes.empty()) return false;
  out = StkPlace{};
  out.size = u8(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) out.bytes[i] = {true, bytes[i], 0};
  return true;
}

namespace {

u16& register_word(R r) {
  RegisterImage& g = Run.Regs;
  switch (r) {
    case R::A: case R::F: return g.af;
    case R::B: case R::C: return g.bc;
    case R::D: case R::E: return g.de;
    case R::H: case R::L: return g.hl;
    case R::IXH: case R::IXL: return g.ix;
    default: return g.iy;
  }
}
bool high_byte(R r) { return r == R::A || r == R::B || r == R::D || r == R::H || r == R::IXH || r == R::IYH; }

}  // namespace

u8 stk_place_read(const StkBytePlace& place) {
  if (!place.in_register) return tgt_read_byte(place.address);
  const u16 word = register_word(place.reg);
  return u8(high_byte(place.reg) ? word >> 8 : word);
}

void stk_place_write(const StkBytePlace& place, u8 value) {
  if (!place.in_register) {
    tgt_write_byte(place.address, value);
    return;
  }
  u16& word = register_word(place.reg);
  word = high_byte(place.reg) ? u16((word & 0x00FF) | value << 8) : u16((word & 0xFF00) | value);
}

u32 stk_place_value(const StkPlace& place) {
  u32 value = 0;
  for (u8 i = 0; i < place.size && i < place.bytes.size(); ++i) value |= u32(stk_place_read(place.bytes[i])) << (8 * i);
  return value;
}

bool stk_register_place(int reg, u8 size, StkPlace& out) {
  // the register table's order: A, BC, B, C, DE, D, E, HL, H, L; IX 20, IY 21
  constexpr struct {
    int reg;
    u8 count;
    R low, high;
  } kRegisters[] = {{0, 1, R::A, R::A},   {1, 2, R::C, R::B}, {2, 1, R::B, R::B},     {3, 1, R::C, R::C},
                    {4, 2, R::E, R::D},   {5, 1, R::D, R::D}, {6, 1, R::E, R::E},     {7, 2, R::L, R::H},
                    {8, 1, R::H, R::H},   {9, 1, R::L, R::L}, {20, 2, R::IXL, R::IXH}, {21, 2, R::IYL, R::IYH}};
  for (const auto& r : kRegisters) {
    if (r.reg != reg) continue;
    if (size == 0 || size > r.count) return false;
    out = StkPlace{};
    out.size = size;
    out.bytes[0] = {true, r.low, 0};
    out.bytes[1] = {true, r.high, 0};
    return true;
  }
  return false;
}

bool stk_place_in_memory(const StkPlace& place, u16& address) {
  if (place.size == 0 || place.bytes[0].in_register) return false;
  address = place.bytes[0].address;
  for (u8 i = 1; i < place.size && i < place.bytes.size(); ++i)
    if (place.bytes[i].in_register || place.bytes[i].address != u16(address + i)) return false;
  return true;
}

namespace {

// An instruction of a return sequence, and the pair it pops or pushes.
enum class SeqKind : u8 { Other, Pop, Push, IncSp, LdSpIx, Ret, JpHl };
struct SeqOp {
  SeqKind kind = SeqKind::Other;
  u8 pair = 0;  // of POP and PUSH: kSeqBC ... kSeqIY
};
constexpr u8 kSeqBC = 0, kSeqDE = 1, kSeqHL = 2, kSeqAF = 3, kSeqIX = 4, kSeqIY = 5, kSeqPairs = 6;
// POP rr and PUSH rr name their pair in bits 4-5 in this order
static_assert(kSeqBC == 0 && kSeqDE == 1 && kSeqHL == 2 && kSeqAF == 3);
// The instructions followed of one return sequence on each side of the PC:
// more than sdcc's longest (LD SP,IX, POP IX, POP BC, a POP AF for every
// two bytes of arguments, INC SP, PUSH BC, RET).
constexpr std::size_t kMaxSequence = 24;

SeqOp sequence_op(std::span<const u8> code, std::size_t at) {
  const u8 op = code[at];
  if (op == 0xC9) return {SeqKind::Ret};
  if (op == 0xE9) return {SeqKind::JpHl};
  if (op == 0x33) return {SeqKind::IncSp};
  if ((op & 0xCF) == 0xC1) return {SeqKind::Pop, u8((op >> 4) & 3)};   // POP BC, DE, HL, AF
  if ((op & 0xCF) == 0xC5) return {SeqKind::Push, u8((op >> 4) & 3)};  // PUSH BC, DE, HL, AF
  if ((op == 0xDD || op == 0xFD) && at + 1 < code.size()) {
    const u8 pair = op == 0xDD ? kSeqIX : kSeqIY;
    if (code[at + 1] == 0xE1) return {SeqKind::Pop, pair};
    if (code[at + 1] == 0xE5) return {SeqKind::Push, pair};
    if (op == 0xDD && code[at + 1] == 0xF9) return {SeqKind::LdSpIx};
  }
  return {};
}

// A word the sequence moves: the stack slot it was popped from, when it
// came from the stack within the sequence, and its value, when known.
struct SeqWord {
  bool from_stack = false;
  u16 slot = 0;
  bool known = false;
  u16 value = 0;
};

}  // namespace

bool stk_return_sequence(u16 start, u16 pc, u16 sp, u16 ix, bool innermost, StkReturn& out) {
  out = StkReturn{};
  const std::vector<u8> code = function_code(start);
  const u16 pc_offset = u16(pc - start);
  if (pc_offset >= code.size()) return false;
  // the instructions from the function's start up to the PC's
  std::vector<u16> offsets;
  for (std::size_t at = 0; at <= pc_offset;) {
    const std::size_t n = instruction_length(code, at);
    if (n == 0) return false;
    offsets.push_back(u16(at));
    at += n;
  }
  if (offsets.back() != pc_offset) return false;  // the PC inside an instruction
  // Back from the PC over the pops, pushes and INC SP that lead to it (not
  // past LD SP,IX, which sets SP afresh): from there on SP moves by what
  // each instruction does, and the words the sequence pops tell their slots.
  std::size_t first = offsets.size() - 1;
  while (first > 0 && offsets.size() - first < kMaxSequence) {
    const SeqKind k = sequence_op(code, offsets[first - 1]).kind;
    if (k != SeqKind::Pop && k != SeqKind::Push && k != SeqKind::IncSp) break;
    --first;
  }
  i32 moved = 0;
  for (std::size_t i = first; i + 1 < offsets.size(); ++i) {
    const SeqKind k = sequence_op(code, offsets[i]).kind;
    moved += k == SeqKind::Pop ? 2 : k == SeqKind::Push ? -2 : 1;
  }

  // The sequence on words: before the PC only where each word came from;
  // from the PC on also the values, of the registers the PC's call has and
  // of the stack at and above SP (below it the break that stopped the
  // program keeps its own data).
  const RegisterImage& regs = Run.Regs;
  const std::array<u16, kSeqPairs> image{regs.bc, regs.de, regs.hl, regs.af, ix, regs.iy};
  std::array<SeqWord, kSeqPairs> reg{};
  std::map<u16, SeqWord> pushed;  // the words pushed, by address
  u16 at_sp = u16(sp - moved);
  bool past_pc = false;
  const auto pop = [&] {
    SeqWord w;
    if (const auto it = pushed.find(at_sp); it != pushed.end()) {
      w = it->second;
    } else if (pushed.count(u16(at_sp - 1)) == 0 && pushed.count(u16(at_sp + 1)) == 0) {  // else half of a pushed word
      w.from_stack = true;
      w.slot = at_sp;
      w.known = past_pc && u16(at_sp - sp) < 0x8000;  // at or above the PC's SP
      if (w.known) w.value = tgt_read_word(at_sp);
    }
    at_sp = u16(at_sp + 2);
    return w;
  };
  // where the return address was is the function's entry SP
  const auto returns = [&](const SeqWord& address, u16 sp_after) {
    if (!address.from_stack || !address.known || !reg[kSeqIX].known) return false;
    out.entry_sp = address.slot;
    out.to = address.value;
    out.sp = sp_after;
    out.ix = reg[kSeqIX].value;
    return true;
  };
  std::size_t at = offsets[first];
  for (std::size_t n = 0; n < 2 * kMaxSequence && at < code.size(); ++n) {
    if (at == pc_offset) {
      past_pc = true;
      for (u8 i = 0; i < kSeqPairs; ++i) {
        reg[i].known = innermost || i == kSeqIX;
        reg[i].value = image[i];
      }
      for (auto& [address, word] : pushed) {
        word.known = u16(address - sp) < 0x8000;  // at or above SP
        if (!word.known) continue;
        word.value = tgt_read_word(address);
        // the span of the words written (the map is in address order)
        if (out.written_size == 0) out.written = address;
        out.written_size = u16(address + 2 - out.written);
      }
    }
    const SeqOp op = sequence_op(code, at);
    switch (op.kind) {
      case SeqKind::Pop:
        reg[op.pair] = pop();
        break;
      case SeqKind::Push:
        at_sp = u16(at_sp - 2);
        pushed.erase(u16(at_sp - 1));
        pushed.erase(u16(at_sp + 1));
        pushed[at_sp] = reg[op.pair];
        break;
      case SeqKind::IncSp:
        at_sp = u16(at_sp + 1);
        break;
      case SeqKind::LdSpIx:  // at or after the PC: the way back ends before one
        if (!reg[kSeqIX].known) return false;
        at_sp = reg[kSeqIX].value;
        break;
      case SeqKind::Ret: {
        const SeqWord address = pop();
        return returns(address, at_sp);
      }
      case SeqKind::JpHl:
        return returns(reg[kSeqHL], at_sp);
      default:
        return false;  // other code: no return sequence
    }
    const std::size_t length = instruction_length(code, at);
    if (length == 0) return false;
    at += length;
  }
  return false;
}
