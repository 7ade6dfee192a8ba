// Where a function's arguments are before its code has put them in place:
// its straight-line code from the first instruction is run on symbols (which
// entry register or entry stack byte each register and stack byte holds)
// rather than on values.
#include "halv80/engine/stk_entry.h"

#include <map>
#include <optional>
#include <vector>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/sym_entry_trap.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_symbols.h"

namespace {

// The code followed: the function's first bytes. sdcc's function starts (a
// frame, the arguments stored, a large frame's allocation) fit well inside.
constexpr u16 kCodeWindow = 128;
constexpr u16 kMaxInstructions = 64;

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
};
struct Content {
  Held kind = Held::Unknown;
  i32 v = 0;
  bool operator==(const Content&) const = default;
};

// A 16-bit value of a register pair: a constant, an address relative to the
// entry SP, or unknown.
struct Word {
  enum Kind : u8 { Unknown, Constant, SpRelative } kind = Unknown;
  i32 v = 0;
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

// The code of the function from its start, followed on symbols.
class Follower {
 public:
  Follower(u16 start, u16 pc, const std::array<u8, kCodeWindow>& code) : start_(start), pc_(pc), code_(code) {}

  // Follows the code until it branches, calls, returns or does what this
  // reader does not know. True when it passed the PC.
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
  // Did the location hold `s` at any point up to state `last`?
  bool held(Loc l, Content s, std::size_t last) const {
    for (std::size_t i = 0; i < states_.size() && i <= last; ++i)
      if (states_[i].second.get(l) == s) return true;
    return false;
  }

  // What the location held when the code first read it (other than by an
  // exchange, which moves what it holds away and something else in): the
  // value the function takes it for.
  std::optional<Content> first_use(Loc l) const {
    const auto it = first_use_.find(l);
    if (it == first_use_.end()) return std::nullopt;
    return it->second;
  }
  // Did the code read `s` anywhere (where it first read a location)?
  bool takes(Content s) const {
    for (const auto& [loc, held] : first_use_)
      if (held == s) return true;
    return false;
  }
  // What the location held, up to state `last`, that satisfies `wanted`,
  // first in the order of the code.
  template <typename Wanted>
  std::optional<Content> first_held(Loc l, std::size_t last, Wanted wanted) const {
    for (std::size_t i = 0; i < states_.size() && i <= last; ++i)
      if (const Content s = states_[i].second.get(l); wanted(s)) return s;
    return std::nullopt;
  }

 private:
  enum class Index : u8 { None, IX, IY };

  bool fetch(u8& out) {
    const u16 offset = u16(at_ - start_);
    if (offset >= kCodeWindow) return false;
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
  bool jump_to(u16 target) {
    if (u16(target - start_) >= kCodeWindow) return false;
    at_ = target;
    return true;
  }

  // A read of the location: an operation's operand, an address, a value
  // moved elsewhere. The exchanges alone read without this.
  Content use(Loc l) {
    const Content s = m_.get(l);
    first_use_.try_emplace(l, s);
    return s;
  }
  Content use(R r) { return use(reg_loc(r)); }
  Content move(R r) { return use(reg_loc(r)); }
  Content peek(R r) const { return m_.get(reg_loc(r)); }
  void set(R r, Content s) { m_.set(reg_loc(r), s); }
  void clobber(R r) { set(r, Content{}); }

  Word word_of(Content low, Content high) const {
    if (low.kind == Held::Constant && high.kind == Held::Constant) return {Word::Constant, low.v | high.v << 8};
    if (low.kind == Held::SpLow && high.kind == Held::SpHigh && low.v == high.v) return {Word::SpRelative, low.v};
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
      default:
        clobber(p.low);
        clobber(p.high);
    }
  }
  static Word add(Word a, Word b) {
    if (a.kind == Word::Constant && b.kind == Word::Constant) return {Word::Constant, (a.v + b.v) & 0xFFFF};
    if (a.kind == Word::Constant && b.kind == Word::SpRelative) return {Word::SpRelative, i32(i16(a.v)) + b.v};
    if (a.kind == Word::SpRelative && b.kind == Word::Constant) return {Word::SpRelative, a.v + i32(i16(b.v))};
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

  u16 start_, pc_;
  const std::array<u8, kCodeWindow>& code_;
  u16 at_ = 0;
  Machine m_;
  // before each instruction followed, by its address, then where it stopped
  std::vector<std::pair<u16, Machine>> states_;
  std::map<Loc, Content> first_use_;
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
      return false;  // CALL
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

// Where the machine keeps the symbol: its own entry place while that still
// holds it, else any register or stack byte that does.
std::optional<Loc> find(const Machine& m, Content s) {
  const Loc own = s.kind == Held::EntryStack ? Loc{true, s.v} : Loc{false, s.v};
  if (m.get(own) == s) return own;
  for (u8 i = 0; i < kStkRegBytes; ++i)
    if (m.reg[i] == s) return Loc{false, i};
  for (const auto& [offset, held] : m.stack)
    if (held == s) return Loc{true, offset};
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

bool sdcc_frames() {
  const u16 kind = Sw.ToolchainKind;
  return kind == 3 || kind == 4 || (kind == 5 && Stk.FramePointerAddress == 0);
}

}  // namespace

bool stk_entry_place(const StkPlace& debug, StkPlace& now, const StkPlace& passed) {
  if (!sdcc_frames() || debug.size == 0 || debug.size > debug.bytes.size()) return false;
  if ((Run.ExecutionState & kExecRunning) != 0) return false;
  const u16 pc = Run.Regs.pc;
  StkFunction f;
  if (!stk_find_function(pc, f) || u16(pc - f.start) >= kCodeWindow) return false;
  std::array<u8, kCodeWindow> code{};
  tgt_read_block(code, f.start);
  // the function-entry trap stands in the first byte: the function's own byte is in its record
  if (f.from_symbol && f.saved_code != kSymSavedCodeInitial && code[0] == sym_trap_byte()) code[0] = u8(f.saved_code);
  Follower follower(f.start, pc, code);
  if (!follower.run()) return false;
  const std::size_t pc_index = follower.index_of(pc);
  const Machine& at_pc = follower.at(pc_index);
  // The function's start: its code up to the end of its first statement's
  // line (sdcc moves an argument in the first statement's code as well as
  // before it). There it puts its arguments in place; what it puts anywhere
  // later is its body's own doing (a local set from an argument).
  u16 body = f.start;
  for (int n = 0; n < 2; ++n) body = next_line(body, u16(f.start + kCodeWindow));
  const std::size_t body_index = follower.index_of(body);
  if (!at_pc.sp_known) return false;
  const u16 entry_sp = u16(Run.Regs.sp - at_pc.sp);

  const auto loc_of = [&](const StkBytePlace& b) {
    return b.in_register ? Loc{false, i32(b.reg)} : Loc{true, i32(i16(u16(b.address - entry_sp)))};
  };
  const auto place_of = [&](Loc l) {
    return l.stack ? StkBytePlace{false, R::A, u16(entry_sp + l.at)} : StkBytePlace{true, R(l.at), 0};
  };
  // an argument the code takes: from the caller, and read somewhere
  const auto argument = [&](Content s) { return from_caller(s) && follower.takes(s); };

  now = debug;
  bool moved = false;
  bool placed = true;  // every byte put in its place by the start
  for (u8 i = 0; i < debug.size && placed; ++i) {
    const Loc d = loc_of(debug.bytes[i]);
    // the value the function takes the variable for: what its place held
    // when the code first used it; for a place the code does not read, the
    // argument it holds where the code stopped being followed, else the
    // first argument moved into it (exchanges move one in and out again),
    // else what it holds there
    const std::optional<Content> first = follower.first_use(d);
    const Content at_body = follower.at(body_index).get(d);
    const Content wanted = first                ? *first
                           : argument(at_body) ? at_body
                                               : follower.first_held(d, body_index, argument).value_or(at_body);
    if (!from_caller(wanted) || !follower.held(d, wanted, body_index)) {
      placed = false;
      break;
    }
    // put in place already (and perhaps changed since, as the program may)?
    if (follower.held(d, wanted, pc_index)) continue;
    const std::optional<Loc> where = find(at_pc, wanted);
    if (!where) return false;
    now.bytes[i] = place_of(*where);
    moved = true;
  }
  if (placed) return moved;

  // The start does not put the variable in its place. A parameter the code
  // takes where the caller passed it is there still, unless the code reads
  // the place as it was at entry (a value of its own there).
  if (passed.size != debug.size) return false;
  now = debug;
  for (u8 i = 0; i < debug.size; ++i) {
    const Loc d = loc_of(debug.bytes[i]);
    if (follower.first_use(d) == entry_value(d)) return false;
    if (follower.first_held(d, body_index, argument)) return false;
    const Content wanted = entry_value(loc_of(passed.bytes[i]));
    if (!argument(wanted)) return false;
    const std::optional<Loc> where = find(at_pc, wanted);
    if (!where) return false;  // the code has written over it
    now.bytes[i] = place_of(*where);
  }
  return true;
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
