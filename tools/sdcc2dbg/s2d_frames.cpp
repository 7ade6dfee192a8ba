// The frame variables of a function checked against its code. sdcc's
// records of a function's frame are mostly right, but where the function
// sets up an initialised static local sdcc compiles that set-up with the
// function and writes the function's records a second time, and the frame
// offsets of its records may then be those of that compilation: a parameter
// at the slot of a local, an array over a long. The function's start shows
// where each parameter passed in registers really goes (its stores of the
// argument registers, in sdcc's IX frame), and how deep its frame reaches.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

// sdcc's IX frame: PUSH IX; LD IX,0; ADD IX,SP.
constexpr std::array<u8, 8> kIxFrame = {0xDD, 0xE5, 0xDD, 0x21, 0x00, 0x00, 0xDD, 0x39};
// The start is followed this far at most: the stores of the arguments come
// before the first statement's work.
constexpr int kStartInstructions = 48;

// The registers the start moves the arguments through.
enum Reg : u8 { A, B, C, D, E, H, L, F, IYL, IYH, kRegCount };

// What a register or a frame byte holds: byte `byte` of parameter
// `parameter`, or nothing the check follows (parameter -1).
struct Held {
  int parameter = -1;
  u32 byte = 0;
};

// A 16-bit value of a pair that LD SP takes: a constant, or an offset from IX.
struct Word {
  enum Kind : u8 { Unknown, Constant, FromIx } kind = Unknown;
  i32 v = 0;
};

// What the start did: where it first stored each byte of each parameter in
// its frame (offsets from IX), and the bytes of the frame it made before it
// did anything else (pushes, DEC SP, an LD SP).
struct Start {
  std::vector<std::map<u32, i32>> first_store;
  i32 frame_size = 0;
};

std::optional<u8> code_at(const Program& p, u32 address) {
  for (const CodeRun& run : p.code)
    if (address >= run.start && address - run.start < run.bytes.size()) return u8(run.bytes[address - run.start]);
  return std::nullopt;
}

// The registers sdcc's default calling convention passes the parameters in
// that the list leads with (at most two, passed in registers: not in the
// caller's stack area), low byte first; empty for a list that fits no
// convention (then nothing is checked).
std::vector<std::vector<Reg>> passed_registers(const Function& f) {
  std::vector<std::vector<Reg>> out;
  for (const Variable& v : f.parameters) {
    if (v.storage == Storage::Frame && v.offset > 0) break;  // on the stack: the rest are too
    const u32 size = v.type.size;
    const u32 first = f.parameters[0].type.size;
    if (out.empty()) {
      if (size == 1) out.push_back({A});
      else if (size == 2) out.push_back({L, H});
      else if (size == 4) out.push_back({E, D, L, H});
      else return {};
    } else if (out.size() == 1 && size == 1 && first == 1) {
      out.push_back({L});
    } else if (out.size() == 1 && size == 2 && (first == 1 || first == 2)) {
      out.push_back({E, D});
    } else {
      return {};
    }
  }
  return out;
}

// Follows the start of a function with sdcc's IX frame from its first
// instruction after the frame is made, as long as it does what this reader
// knows: pushes, SP moves, register moves, exchanges, and loads and stores
// of frame bytes. Nothing when the function makes no such frame.
std::optional<Start> follow_start(const Program& p, const Function& f, const std::vector<std::vector<Reg>>& passed) {
  for (u32 i = 0; i < kIxFrame.size(); ++i)
    if (code_at(p, f.start + i) != kIxFrame[i]) return std::nullopt;
  std::array<Held, kRegCount> reg{};
  for (std::size_t n = 0; n < passed.size(); ++n)
    for (std::size_t b = 0; b < passed[n].size(); ++b) reg[passed[n][b]] = {int(n), u32(b)};
  std::map<i32, Held> frame;
  Start out;
  out.first_store.resize(passed.size());
  i32 sp = 0;  // from IX, which the frame set to SP
  Word hl, iy;
  const auto store = [&](i32 at, Held h) {
    frame[at] = h;
    if (h.parameter >= 0 && at < 0) out.first_store[std::size_t(h.parameter)].try_emplace(h.byte, at);
  };
  const auto held = [&](i32 at) {
    const auto it = frame.find(at);
    return it == frame.end() ? Held{} : it->second;
  };
  const auto push = [&](Reg low, Reg high) {
    sp -= 2;
    store(sp, reg[low]);
    store(sp + 1, reg[high]);
  };
  constexpr Reg kByOperand[8] = {B, C, D, E, H, L, F, A};  // 6, (HL), is no register
  u32 at = f.start + u32(kIxFrame.size());
  bool making = true;  // still making the frame
  for (int n = 0; n < kStartInstructions && at <= f.last; ++n) {
    const std::optional<u8> op = code_at(p, at);
    const std::optional<u8> b1 = code_at(p, at + 1), b2 = code_at(p, at + 2), b3 = code_at(p, at + 3);
    if (!op) break;
    const u8 o = *op;
    // what makes room: a push, DEC SP, INC SP, and LD rr,nn; ADD rr,SP; LD SP,rr
    const bool room = o == 0xC5 || o == 0xD5 || o == 0xE5 || o == 0xF5 || o == 0x3B || o == 0x33 || o == 0x21 ||
                      o == 0x39 || o == 0xF9 || (o == 0xFD && b1 && (*b1 == 0x21 || *b1 == 0x39 || *b1 == 0xF9));
    if (making && !room) {
      making = false;
      out.frame_size = -sp;
    }
    if (o == 0xC5 || o == 0xD5 || o == 0xE5) {  // PUSH BC, DE, HL
      constexpr Reg kLow[] = {C, E, L}, kHigh[] = {B, D, H};
      push(kLow[(o >> 4) & 3], kHigh[(o >> 4) & 3]);
      at += 1;
    } else if (o == 0xF5) {  // PUSH AF: sdcc makes room so; what A holds is no store of it
      sp -= 2;
      frame[sp] = frame[sp + 1] = {};
      at += 1;
    } else if (o == 0xC1 || o == 0xD1 || o == 0xE1 || o == 0xF1) {  // POP BC, DE, HL, AF
      constexpr Reg kLow[] = {C, E, L, F}, kHigh[] = {B, D, H, A};
      reg[kLow[(o >> 4) & 3]] = held(sp);
      reg[kHigh[(o >> 4) & 3]] = held(sp + 1);
      if (o == 0xE1) hl = {};
      sp += 2;
      at += 1;
    } else if (o == 0x3B || o == 0x33) {  // DEC SP, INC SP
      sp += o == 0x3B ? -1 : 1;
      at += 1;
    } else if (o == 0x00) {  // NOP
      at += 1;
    } else if (o == 0xAF) {  // XOR A
      reg[A] = reg[F] = {};
      at += 1;
    } else if (o == 0xEB) {  // EX DE,HL
      std::swap(reg[D], reg[H]);
      std::swap(reg[E], reg[L]);
      hl = {};
      at += 1;
    } else if (o == 0xE3) {  // EX (SP),HL
      const Held low = held(sp), high = held(sp + 1);
      store(sp, reg[L]);
      store(sp + 1, reg[H]);
      reg[L] = low;
      reg[H] = high;
      hl = {};
      at += 1;
    } else if ((o == 0x01 || o == 0x11 || o == 0x21) && b2) {  // LD rr,nn
      const Reg low = o == 0x01 ? C : o == 0x11 ? E : L, high = o == 0x01 ? B : o == 0x11 ? D : H;
      reg[low] = reg[high] = {};
      if (o == 0x21) hl = {Word::Constant, i32(i16(u16(*b1 | *b2 << 8)))};
      at += 3;
    } else if (o == 0x39) {  // ADD HL,SP
      if (hl.kind != Word::Constant) break;
      hl = {Word::FromIx, hl.v + sp};
      at += 1;
    } else if (o == 0xF9) {  // LD SP,HL
      if (hl.kind != Word::FromIx) break;
      sp = hl.v;
      at += 1;
    } else if ((o & 0xC7) == 0x06 && o != 0x36 && b1) {  // LD r,n
      reg[kByOperand[(o >> 3) & 7]] = {};
      if (o == 0x26 || o == 0x2E) hl = {};
      at += 2;
    } else if (o >= 0x40 && o < 0x80 && o != 0x76 && (o & 7) != 6 && ((o >> 3) & 7) != 6) {  // LD r,r'
      reg[kByOperand[(o >> 3) & 7]] = reg[kByOperand[o & 7]];
      if (((o >> 3) & 7) == 4 || ((o >> 3) & 7) == 5) hl = {};
      at += 1;
    } else if (o == 0xFD && b1 && *b1 == 0x21 && b3) {  // LD IY,nn
      reg[IYL] = reg[IYH] = {};
      iy = {Word::Constant, i32(i16(u16(*b2 | *b3 << 8)))};
      at += 4;
    } else if (o == 0xFD && b1 && *b1 == 0x39) {  // ADD IY,SP
      if (iy.kind != Word::Constant) break;
      iy = {Word::FromIx, iy.v + sp};
      at += 2;
    } else if (o == 0xFD && b1 && *b1 == 0xF9) {  // LD SP,IY
      if (iy.kind != Word::FromIx) break;
      sp = iy.v;
      at += 2;
    } else if (o == 0xFD && b1 && *b1 == 0xE5) {  // PUSH IY
      push(IYL, IYH);
      at += 2;
    } else if (o == 0xDD && b1 && b2 && *b1 >= 0x70 && *b1 <= 0x77 && *b1 != 0x76) {  // LD (IX+d),r
      store(i8(*b2), reg[kByOperand[*b1 & 7]]);
      at += 3;
    } else if (o == 0xDD && b1 && b2 && (*b1 & 0xC7) == 0x46 && *b1 != 0x76) {  // LD r,(IX+d)
      reg[kByOperand[(*b1 >> 3) & 7]] = held(i8(*b2));
      if (*b1 == 0x66 || *b1 == 0x6E) hl = {};
      at += 3;
    } else if (o == 0xDD && b1 && b3 && *b1 == 0x36) {  // LD (IX+d),n
      store(i8(*b2), {});
      at += 4;
    } else {
      break;  // a call, a branch, arithmetic: the arguments are stored by now
    }
  }
  if (making) out.frame_size = -sp;
  return out;
}

std::string offset_text(i32 offset) { return "IX" + std::string(offset < 0 ? "-" : "+") + std::to_string(offset < 0 ? -offset : offset); }

// Two frame variables whose bytes meet.
bool overlap(const Variable& a, const Variable& b) {
  return a.offset < b.offset + i32(b.type.size) && b.offset < a.offset + i32(a.type.size);
}

}  // namespace

std::vector<std::string> check_frames(Program& program, std::string_view cdb_name) {
  std::vector<std::string> warnings;
  const std::string file(cdb_name);
  for (Function& f : program.functions) {
    if (!f.recorded_twice) continue;
    const std::vector<std::vector<Reg>> passed = passed_registers(f);
    const std::optional<Start> start = follow_start(program, f, passed);
    if (!start) continue;
    // a parameter passed in registers and kept in the frame is where the start stores it
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < passed.size(); ++i) {
      Variable& v = f.parameters[i];
      if (v.storage != Storage::Frame) continue;
      const std::map<u32, i32>& stores = start->first_store[i];
      if (v.type.size == 0 || stores.size() != v.type.size) continue;  // not all its bytes stored: the code does not tell
      const i32 at = stores.begin()->second;
      bool together = true;
      for (const auto& [byte, offset] : stores) together = together && offset == at + i32(byte);
      if (!together || at == v.offset) continue;
      moved.push_back(v.name + " from " + offset_text(v.offset) + " to " + offset_text(at));
      v.offset = at;
    }
    // The other frame variables of a function recorded twice: kept where
    // their records fill the frame the start makes exactly, each in a place
    // of its own; else the code does not tell where they are, and they are
    // left out.
    std::vector<Variable*> in_frame;
    for (auto* list : {&f.parameters, &f.locals})
      for (Variable& v : *list)
        if (v.storage == Storage::Frame && v.offset < 0) in_frame.push_back(&v);
    std::string why;
    i32 bytes = 0;
    for (std::size_t i = 0; i < in_frame.size() && why.empty(); ++i) {
      const Variable& v = *in_frame[i];
      bytes += i32(v.type.size);
      if (v.offset < -start->frame_size)
        why = v.name + " at " + offset_text(v.offset) + " lies below the frame the start makes (" +
              std::to_string(start->frame_size) + " bytes)";
      for (std::size_t j = i + 1; j < in_frame.size() && why.empty(); ++j)
        if (overlap(v, *in_frame[j]))
          why = v.name + " at " + offset_text(v.offset) + " and " + in_frame[j]->name + " at " +
                offset_text(in_frame[j]->offset) + " overlap";
    }
    if (why.empty() && bytes != start->frame_size)
      why = "the start makes a frame of " + std::to_string(start->frame_size) + " bytes, the records place " +
            std::to_string(bytes);
    const std::string twice =
        ": warning: function " + f.name + ": sdcc recorded it twice (the second time for the initialised static "
        "local it sets up), and its frame records may be of that compilation";
    if (why.empty()) {
      if (!moved.empty()) {
        std::string list;
        for (const std::string& m : moved) list += (list.empty() ? "" : ", ") + m;
        warnings.push_back(file + twice + ": the parameters where its start stores them (" + list + ")");
      }
      continue;
    }
    // A parameter left out keeps its place in the list, as one kept in no
    // register: the debugger still knows where it was passed.
    std::string dropped;
    for (Variable* v : in_frame) dropped += (dropped.empty() ? "" : ", ") + v->name;
    for (Variable& v : f.parameters)
      if (v.storage == Storage::Frame && v.offset < 0) {
        v.storage = Storage::Register;
        v.registers.clear();
      }
    f.locals.erase(std::remove_if(f.locals.begin(), f.locals.end(),
                                  [](const Variable& v) { return v.storage == Storage::Frame && v.offset < 0; }),
                   f.locals.end());
    warnings.push_back(file + twice + ", which its code does not bear out (" + why + "): left out " + dropped);
  }
  return warnings;
}

}  // namespace sdcc2dbg
