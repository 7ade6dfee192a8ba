#include "halv80/symbols/dbi_d01.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/emu_areas.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/sup_host.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/symbols/dbi_load.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_source.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"
#include "platform/host/host_file.h"

constinit D01State D01;

namespace {

// Record tags.
constexpr u8 kTagModuleEnd = 0x00;
constexpr u8 kTagModuleStart = 0x01;
constexpr u8 kTagCode = '9';
constexpr u8 kTagSkip8 = '=';
constexpr u8 kTagSkip2a = '?';
constexpr u8 kTagLine = 'G';
constexpr u8 kTagBlockBegin = 'H';
constexpr u8 kTagBlockEnd = 'I';
constexpr u8 kTagType = 'J';
constexpr u8 kTagSymbol = 'L';
constexpr u8 kTagSkip3 = 'M';
constexpr u8 kTagSkipNamed = 'N';
constexpr u8 kTagSkip2b = 'O';
constexpr u8 kTagFunction = 'P';
constexpr u8 kTagAddress = 'Q';
constexpr u8 kTagSkip1 = 'R';
constexpr u8 kTagSkip2c = 'S';
constexpr u8 kTagEnd = 0xFF;

constexpr u8 kBlockStartMark = 14;  // after a line record: the address starts a block

// Type-definition kinds.
constexpr u8 kTypePointer = 15;
constexpr u8 kTypeArray = 16;
constexpr u8 kTypeStruct = 17;
constexpr u8 kTypeUnion = 18;
constexpr u8 kTypeBitField = 19;
constexpr u8 kTypeFunction = 20;
constexpr u8 kTypeAlias = 21;

// Symbol and variable kinds.
constexpr u8 kSymCode = 1;
constexpr u8 kSymData = 2;
constexpr u8 kSymStatic = 4;
constexpr u8 kVarFrame = 7;

constexpr u16 kFirstUserNumber = 100;
constexpr std::array<u8, 13> kBaseCodes = {0x85, 0x84, 0x80, 0x85, 0x81, 0x85, 0x81,
                                           0x86, 0x82, 0x88, 0x88, 0x85, 0x85};
constexpr u32 kOtherBaseCode = 0x85;
constexpr u16 kD01Void = 0;  // the base type number of void

using Name = char[kDbiNameMax + 1];

// A struct whose bit-field members wait for their kind-19 details: the record
// and, per placeholder, where its member type and its bit-field bytes lie.
struct D01WaitingStruct {
  u16 number = 0;  // the file's type number
  NameHandle record = kNoName;
  struct Slot {
    u32 type_at;
    u32 bits_at;
  };
  std::vector<Slot> slots;  // in member order
  std::size_t next = 0;     // the placeholder the next kind-19 record patches
};

// Code bytes gathered from records that follow on from one another, written
// as one block: a program's code comes a line or so per record, and each write
// to target RAM is a monitor request of its own.
constexpr std::size_t kCodeGatherMax = 4096;

// A struct or union member as read: its name lies in D01Work::member_names.
struct MemberIn {
  u32 offset = 0;
  u32 type = 0;
  u32 name_at = 0;  // into member_names
  u8 name_length = 0;
};

// The inner blocks of a function are kept from its record to its end record,
// and only then written: a block gets a record of its own only where it
// declares a name that is already in scope there (the function's, an
// enclosing block's, or one an earlier block left in the same record); the
// variables of every other block go into the record of the block around it.
// Kept to the end, the records can be written in the order the searches
// need: a record's variables right after it, an inner record after its outer
// one's variables.
constexpr u32 kNoEntry = 0xFFFFFFFF;  // the end of a chain below

// A variable of the open function, read from a list: its name lies in
// D01Work::names. Every entry declares its name; only statics and frame
// variables get a record (an entry of another kind, a register variable,
// still hides an outer variable of its name and is hidden by an inner one).
struct VariableIn {
  u16 kind = 0;  // kScopeStatic or kScopeFrame; 0 no record
  u32 type = 0;
  u32 location = 0;
  u32 name_at = 0;  // into names
  u8 name_length = 0;
  u32 next = kNoEntry;  // the next variable the same record holds
};

// The open function (index 0) and its inner blocks, in the order they open.
struct InnerBlock {
  u32 start = 0;
  u32 end = 0;      // past its last byte, once its end record came
  bool open = true;
  bool ended = false;
  u32 home = 0;     // the block whose record holds its variables: itself, or one around it
  u32 first = kNoEntry, last = kNoEntry;  // the inner blocks' variables this block's record holds
};

// One declaration of a name in a record that is still open: the names of the
// function form stacks, the innermost record on top.
struct Declaration {
  u32 home = 0;           // the block whose record holds it
  u32 below = kNoEntry;   // the declaration it hides
};

// A name declared in the open function: a variable that spells it, and its
// innermost declaration.
struct DeclaredName {
  u32 variable = 0;
  u32 top = kNoEntry;
};
constexpr std::size_t kDeclaredSlotsMin = 64;  // a power of two

// What one load collects on the way and drops at its end.
struct D01Work {
  // one struct record's members, kept from record to record for their room
  std::vector<MemberIn> members;
  std::string member_names;
  std::vector<std::pair<u32, u32>> by_offset;  // (offset, member index), sorted
  std::vector<bool> shared;
  std::vector<u32> type_at;
  std::unordered_map<u32, u32> symbol_types;  // symbol value -> type, from the first segment-1 symbol on
  std::deque<D01WaitingStruct> waiting;       // oldest first
  std::vector<u8> code;                       // gathered code bytes not yet written
  u32 code_at = 0;                            // the address of code[0]
  // the open function's variables and inner blocks, until its end
  std::vector<VariableIn> variables;          // its own list first, then its blocks' lists
  std::string names;
  u32 own_variables = 0;                      // how many of them are the function's own
  std::vector<InnerBlock> blocks;             // [0] the function
  // the function's names, from its first block on: an open-addressing table
  // of indexes into declared_names (kNoEntry empty), at most half full
  std::vector<u32> declared_slots;
  std::vector<DeclaredName> declared_names;
  std::vector<Declaration> declarations;
};
constinit D01Work* Work = nullptr;  // the load running now

// Each reader returns false after setting the abort code; the record loop
// stops on the code.
bool fail(i16 code) {
  if (D01.Abort == 0) D01.Abort = code;
  return false;
}
bool bad() { return fail(kLoadBadFormat); }
bool full() { return fail(kLoadFull); }

bool u8_(u8& v) { return dbi_read_u8(v) || bad(); }
bool u16_(u16& v) { return dbi_read_be16(v) || bad(); }
bool u32_(u32& v) { return dbi_read_be32(v) || bad(); }
bool skip(u32 n) { return dbi_skip(n) || bad(); }
bool name_(Name& out) { return dbi_copy_name(out) || bad(); }
bool skip_name() {
  Name ignored;
  return name_(ignored);
}

u32 type_of(u16 number) { return dbi_d01_type_code(number); }

void write_code(u16 address, std::span<const u8> bytes) {
  if (D01.CodeWriter)
    D01.CodeWriter(address, bytes);
  else
    tgt_write_block(bytes, address);
}

// Writes the gathered code bytes, if any.
void flush_code() {
  if (Work->code.empty()) return;
  write_code(u16(Work->code_at), Work->code);
  Work->code.clear();
}

// May the bytes at `at` join the gathered ones? Only where one block writes
// them exactly as a write per record would: without memory management (each
// logical byte is its own physical one, so the block meets the monitor's code
// only where one of its records does) and where the write cannot end the
// command (a block never carries a record that meets the monitor's code).
bool code_gathers(u16 at, u8 count) {
  if (D01.CodeWriter) return true;
  if (Cfg.MmuKind != kMmuNone) return false;
  return !emu_range_hits_monitor(at, count) || EmuArea.SystemDebugMode;
}

// Puts a code record's bytes to the target: appended to the gathered ones
// when they follow on, else after writing those.
void put_code(u16 at, std::span<const u8> bytes) {
  std::vector<u8>& code = Work->code;
  if (!code_gathers(at, u8(bytes.size()))) {
    flush_code();
    write_code(at, bytes);  // may end the command, with every earlier byte in place
    return;
  }
  const bool follows = Work->code_at + code.size() == at && code.size() + bytes.size() <= kCodeGatherMax;
  if (!follows) flush_code();
  if (code.empty()) Work->code_at = at;
  code.insert(code.end(), bytes.begin(), bytes.end());
}

void end_line_module() {
  if (D01.Pending & kD01LineModuleOpen) sym_end_module();
  D01.Pending &= u16(~kD01LineModuleOpen);
}

ScopeRecord* scope(u16 index_plus_one) { return index_plus_one ? sym_scope_record(u16(index_plus_one - 1u)) : nullptr; }

bool add_scope(u16 kind, u32 type, u32 location, std::string_view name) {
  return dbi_add_scope(kind, type, location, name) == 0 || full();
}

// u16 count; per entry kind, 2 bytes, u32 value, name, u16 type. With
// symbols, the entries are appended to Work->variables.
bool variable_list() {
  u16 count = 0;
  if (!u16_(count)) return false;
  for (u16 i = 0; i < count; ++i) {
    u8 kind = 0;
    u32 value = 0;
    u16 type = 0;
    Name name;
    if (!u8_(kind) || !skip(2) || !u32_(value) || !name_(name) || !u16_(type)) return false;
    if (!D01.WithSymbols) continue;
    VariableIn v;
    v.kind = kind == kSymStatic ? kScopeStatic : kind == kVarFrame ? kScopeFrame : 0;
    v.type = type_of(type);
    v.location = value;
    v.name_at = u32(Work->names.size());
    v.name_length = u8(std::strlen(name));  // a name ends at its first 0
    Work->names.append(name, v.name_length);
    Work->variables.push_back(v);
  }
  return true;
}

std::string_view name_of(const VariableIn& v) { return std::string_view(Work->names).substr(v.name_at, v.name_length); }

bool add_variable(const VariableIn& v) { return v.kind == 0 || add_scope(v.kind, v.type, v.location, name_of(v)); }

// Writes the records of variables [first, end) of Work->variables, after the
// records before them.
bool add_variables(u32 first, u32 end) {
  for (u32 i = first; i < end; ++i)
    if (!add_variable(Work->variables[i])) return false;
  return true;
}

// The slot of `name` in the table of declared names: the one that holds it,
// else the empty one where it would go.
u32& declared_slot(std::string_view name) {
  std::vector<u32>& slots = Work->declared_slots;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = std::hash<std::string_view>{}(name) & mask;; i = (i + 1) & mask) {
    const u32 entry = slots[i];
    if (entry == kNoEntry || name_of(Work->variables[Work->declared_names[entry].variable]) == name) return slots[i];
  }
}

// The innermost declaration of variable `v`'s name (kNoEntry none), to read
// or replace; a name not seen before is added.
u32& declared_top(u32 v) {
  const std::string_view name = name_of(Work->variables[v]);
  u32* slot = &declared_slot(name);
  if (*slot != kNoEntry) return Work->declared_names[*slot].top;
  std::vector<DeclaredName>& names = Work->declared_names;
  if (2 * (names.size() + 1) > Work->declared_slots.size()) {
    // twice the room, every name in its new place
    Work->declared_slots.assign(2 * Work->declared_slots.size(), kNoEntry);
    for (u32 i = 0; i < names.size(); ++i) declared_slot(name_of(Work->variables[names[i].variable])) = i;
    slot = &declared_slot(name);
  }
  *slot = u32(names.size());
  names.push_back({v, kNoEntry});
  return names.back().top;
}

// A declaration of variable `v`'s name in the record of block `home`, unless
// that record holds one already.
void declare(u32 v, u32 home) {
  u32& top = declared_top(v);
  if (top != kNoEntry && Work->declarations[top].home == home) return;
  Work->declarations.push_back({home, top});
  top = u32(Work->declarations.size() - 1);
}

// Is variable `v`'s name declared in a record that is still open?
// Declarations in records that have ended are dropped on the way: no later
// block lies inside them.
bool in_scope(u32 v) {
  u32& top = declared_top(v);
  while (top != kNoEntry && !Work->blocks[Work->declarations[top].home].open) top = Work->declarations[top].below;
  return top != kNoEntry;
}

// Is variable `v`'s name a global's (a symbol the file typed) or a static
// item's of the open module? Those are in scope in the whole function, so a
// block that declares the name again hides it.
bool names_outer(u32 v) {
  const std::string_view name = name_of(Work->variables[v]);
  if (name.empty()) return false;
  const std::string global = "_" + std::string(name);
  if (const u16 found = sym_find_by_name(global, kSymFindExact); found != 0)
    if (const SymRecord* r = sym_record(u16(found - 1)); r != nullptr && r->type.get() != 0) return true;
  char text[256];
  for (u16 i = D01.ModuleScope; i != 0 && i < SymScopes.ScopeCount; ++i) {
    const ScopeRecord* r = sym_scope_record(i);
    if (r == nullptr || r->kind.get() == kScopeModule) break;
    if (r->kind.get() != kScopeStatic) continue;
    sym_name_text(NameHandle(r->name.get()), text, sizeof text);
    if (std::string_view(text) == name) return true;
  }
  return false;
}

// Forgets the open function's variables and blocks: block 0 stands for the
// function, whose own variables begin the list.
void begin_function_blocks() {
  Work->variables.clear();
  Work->names.clear();
  Work->own_variables = 0;
  Work->blocks.assign(1, InnerBlock{});
  Work->declared_slots.clear();
  Work->declared_names.clear();
  Work->declarations.clear();
}

// Writes the records of the open function's inner blocks, once: first the
// variables that go into the function's record (after its own), then each
// block that has a record of its own, in the order they opened (an outer one
// before the ones inside it), each followed by the variables it holds. A
// block whose end never came keeps an empty range.
bool end_function_blocks() {
  std::vector<InnerBlock>& blocks = Work->blocks;
  if (blocks.size() <= 1 && (blocks.empty() || blocks[0].first == kNoEntry)) {
    blocks.clear();
    return true;
  }
  bool ok = true;
  for (u32 b = 0; b < blocks.size() && ok; ++b) {
    const InnerBlock& block = blocks[b];
    if (block.home != b) continue;
    if (b != 0) {
      ok = add_scope(kScopeBlock, kNoType, block.start, "");
      if (ok && block.ended && block.end >= block.start)
        sym_scope_record(u16(SymScopes.ScopeCount - 1u))->size.set(u16(std::min<u32>(block.end - block.start, 0xFFFF)));
    }
    for (u32 v = block.first; v != kNoEntry && ok; v = Work->variables[v].next) ok = add_variable(Work->variables[v]);
  }
  blocks.clear();
  return ok;
}

bool record_module_end() {
  end_line_module();
  if (!end_function_blocks()) return false;  // a function the module ended without its end record
  u8 head[7];
  for (u8& b : head)
    if (!u8_(b)) return false;
  if (!skip(head[6])) return false;
  D01.Pending = 0;
  D01.InModule = false;
  D01.ModuleScope = 0;
  return true;
}

bool record_module_start() {
  end_line_module();
  if (!skip(6) || !name_(D01.ModuleName)) return false;
  D01.InModule = true;
  if (!D01.WithSymbols) return true;
  if (std::strcmp(D01.ModuleName, "CSTARTUP") == 0) D01.StartUp = true;
  D01.Pending = kD01ModuleNeedsStart | kD01LineModuleDue;
  if (!add_scope(kScopeModule, kNoType, 0, D01.ModuleName)) return false;
  D01.ModuleScope = SymScopes.ScopeCount;
  return true;
}

bool record_code() {
  u8 count = 0;
  if (!u8_(count) || !dbi_buffer_ensure(count)) return bad();
  std::array<u8, 255> bytes{};
  for (u8 i = 0; i < count; ++i) dbi_read_u8(bytes[i]);
  if (D01.StartUp) {
    reg_set(kRegPC, u16(D01.Address));
    D01.StartUp = false;
  }
  const u16 at = u16(D01.Address);
  // the bytes end by 0xFFFF: none of them wraps into page zero
  if (count > 0x10000u - at) return fail(kD01PastTop);
  if (!D01.CodeWriter && tgt_range_meets_monitor(at, count)) return fail(kD01MonitorArea);
  if (count != 0) put_code(at, std::span<const u8>(bytes.data(), count));
  D01.Address += count;
  return true;
}

bool record_line() {
  u16 line = 0;
  if (!D01.InModule) return bad();  // lines belong to a module
  if (!u16_(line) || !skip(6)) return false;
  if (D01.WithSymbols) {
    if (D01.Pending & kD01LineModuleDue) {
      const std::string file = std::string(D01.ModuleName) + Sw.DefaultSourceExtension;
      if (sym_begin_module(file.c_str()) != 0) return full();
      D01.Pending = u16((D01.Pending & ~kD01LineModuleDue) | kD01LineModuleOpen);
    }
    if (sym_add_line(line, D01.Address) == 1) return full();
    Lst.ListingMode = kListingSource;
  }
  // a following byte 14 marks the address as a block's start
  if (dbi_buffer_ensure(1) && DbiBuf.Data[DbiBuf.Cursor] == kBlockStartMark) {
    DbiBuf.Cursor += 1;
    D01.BlockStart = D01.Address;
  }
  return true;
}

// An inner block of the open function: it begins at the current address and
// holds the variables of its list; its end record stands past its last byte.
// Its variables mean their names within it; where one hides a name already
// in scope there the block gets a record of its own, else they join the
// record around it.
bool record_block_begin() {
  if (D01.Depth >= kD01BlockDepthMax) return bad();
  const u32 first = u32(Work->variables.size());
  if (!variable_list()) return false;
  u32 index = 0;  // none: no function whose records are kept
  if (D01.WithSymbols && (D01.Pending & kD01FunctionOpen) && D01.FunctionBlock != 0 && !Work->blocks.empty()) {
    std::vector<InnerBlock>& blocks = Work->blocks;
    if (blocks.size() == 1) {  // the first block: the function's own names come first
      Work->declared_slots.assign(kDeclaredSlotsMin, kNoEntry);
      for (u32 i = 0; i < Work->own_variables; ++i) declare(i, 0);
    }
    const u32 end = u32(Work->variables.size());
    bool hides = false;
    for (u32 i = first; i < end; ++i)
      if (Work->variables[i].kind != 0 && (in_scope(i) || names_outer(i))) hides = true;
    index = u32(blocks.size());
    const u32 outer = D01.Depth > 0 ? D01.InnerBlocks[D01.Depth - 1] : 0;
    const u32 around = outer < blocks.size() ? outer : 0;
    InnerBlock block;
    block.start = D01.Address;
    block.home = hides ? index : blocks[around].home;
    blocks.push_back(block);
    InnerBlock& home = blocks[block.home];
    for (u32 i = first; i < end; ++i) {
      declare(i, block.home);
      if (Work->variables[i].kind == 0) continue;  // no record to hold
      if (home.last == kNoEntry) home.first = i;
      else Work->variables[home.last].next = i;
      home.last = i;
    }
  } else if (D01.WithSymbols) {
    // outside a function whose records are kept: written where they stand
    if (!add_variables(first, u32(Work->variables.size()))) return false;
    if (first < Work->variables.size()) Work->names.resize(Work->variables[first].name_at);
    Work->variables.resize(first);
  }
  D01.InnerBlocks[D01.Depth] = index;
  D01.Depth = u16(D01.Depth + 1);
  return true;
}

bool record_block_end() {
  if (D01.Depth > 0) {
    D01.Depth = u16(D01.Depth - 1);
    if (const u32 index = D01.InnerBlocks[D01.Depth]; index != 0 && index < Work->blocks.size()) {
      InnerBlock& b = Work->blocks[index];
      b.end = D01.Address;
      b.ended = true;
      b.open = false;
    }
    return true;
  }
  if (!(D01.Pending & kD01FunctionOpen)) return bad();  // no function to end
  D01.Pending &= u16(~kD01FunctionOpen);
  if (!D01.WithSymbols) return true;
  if (!end_function_blocks()) return false;
  for (ScopeRecord* r : {scope(D01.FunctionStatic), scope(D01.FunctionBlock)})
    if (r && D01.Address >= r->location.get()) r->size.set(u16(D01.Address - r->location.get()));
  SymFlag.CodeHigh = std::max(SymFlag.CodeHigh, D01.Address);
  // the module's range reaches to the end of its last function
  if (ScopeRecord* m = scope(D01.ModuleScope); m && D01.Address > m->location.get())
    m->size.set(u16(std::max<u32>(m->size.get(), D01.Address - m->location.get())));
  return true;
}

bool record_function() {
  Name name;
  if (!name_(name)) return false;
  if (!end_function_blocks()) return false;  // a function still open ends here
  const u32 start = D01.BlockStart;
  if (D01.WithSymbols && D01.InModule) {
    if (D01.Pending & kD01ModuleNeedsStart) {
      if (ScopeRecord* m = scope(D01.ModuleScope)) m->location.set(start);
      D01.Pending &= u16(~kD01ModuleNeedsStart);
    }
    const auto typed = Work->symbol_types.find(start);
    if (!add_scope(kScopeStatic, typed != Work->symbol_types.end() ? typed->second : kNoType, start, name))
      return false;
    D01.FunctionStatic = SymScopes.ScopeCount;
    if (!add_scope(kScopeBlock, kNoType, start, name)) return false;
    D01.FunctionBlock = SymScopes.ScopeCount;
    if (!D01.HaveCodeLow || start < SymFlag.CodeLow) SymFlag.CodeLow = start;
    D01.HaveCodeLow = true;
  } else {
    D01.FunctionStatic = D01.FunctionBlock = 0;
  }
  D01.Pending |= kD01FunctionOpen;
  D01.Depth = 0;
  begin_function_blocks();
  if (!skip(8) || !variable_list()) return false;
  Work->own_variables = u32(Work->variables.size());
  return add_variables(0, Work->own_variables);
}

bool record_address() { return skip(1) && u32_(D01.Address); }

bool record_symbol() {
  u8 kind = 0;
  if (!u8_(kind)) return false;
  if (kind != kSymCode && kind != kSymData && kind != kSymStatic) {
    // the same layout (10 bytes and a name), then one more name
    u8 head[7];  // the last one is the name's length
    for (u8& b : head)
      if (!u8_(b)) return false;
    return skip(u32(head[6]) + 2) && skip_name();
  }
  u16 segment = 0, type = 0;
  u32 value = 0;
  Name name;
  if (!u16_(segment) || !u32_(value) || !name_(name) || !u16_(type)) return false;
  if (!D01.WithSymbols) return true;
  const u32 code = D01.InModule ? type_of(type) : kNoType;  // no type outside a module
  if (kind == kSymStatic) return name[0] == '?' || add_scope(kScopeStatic, code, value, name);
  if (segment == 1) D01.SegmentOneSeen = true;
  // the symbol's name is the file's with a '_' in front (up to its first 0)
  char lead_name[kDbiNameMax + 2] = {'_'};
  const std::size_t length = std::strlen(name);
  std::memcpy(lead_name + 1, name, length);
  if (sym_add(std::string_view(lead_name, length + 1), value, code) != 0) return full();
  if (D01.SegmentOneSeen) Work->symbol_types.emplace(value, code);
  return true;
}

// --- type definitions

bool define_type(u32 index, TypeBuilder& builder) {
  if (builder.failed() || !builder.define(index)) return full();
  return true;
}


// struct: name, u32 size, u16 count, per member u32 offset, name, u16 type.
// union: name, u16 size, u32 count, per member name, u16 type.
bool type_struct(u16 number, u32 index, bool is_union) {
  Name tag;
  u32 size = 0, count = 0;
  if (!name_(tag)) return false;
  if (is_union) {
    u16 size16 = 0;
    if (!u16_(size16) || !u32_(count)) return false;
    size = size16;
  } else {
    u16 count16 = 0;
    if (!u32_(size) || !u16_(count16)) return false;
    count = count16;
  }
  // a member takes at least 3 (union) or 7 bytes: a count beyond what the
  // file can hold fails at its end, never in memory first
  std::vector<MemberIn>& members = Work->members;
  std::string& names = Work->member_names;
  members.clear();
  names.clear();
  for (u32 i = 0; i < count; ++i) {
    MemberIn m;
    u16 type = 0;
    Name name;
    if (!is_union && !u32_(m.offset)) return false;
    if (!name_(name) || !u16_(type)) return false;
    m.type = type_of(type);
    m.name_at = u32(names.size());
    m.name_length = u8(std::strlen(name));  // a name ends at its first 0
    names.append(name, m.name_length);
    members.push_back(m);
  }
  if (!D01.WithSymbols) return true;

  // members sharing an offset with another are bit fields, detailed later
  std::vector<bool>& shared = Work->shared;
  shared.assign(members.size(), false);
  if (!is_union) {
    std::vector<std::pair<u32, u32>>& by_offset = Work->by_offset;
    by_offset.clear();
    for (std::size_t i = 0; i < members.size(); ++i) by_offset.emplace_back(members[i].offset, u32(i));
    std::sort(by_offset.begin(), by_offset.end());
    for (std::size_t i = 1; i < by_offset.size(); ++i)
      if (by_offset[i].first == by_offset[i - 1].first) shared[by_offset[i].second] = shared[by_offset[i - 1].second] = true;
  }
  TypeBuilder builder;
  builder.put_byte(kKindStruct);
  builder.put_size(size);
  builder.put_count(count);
  builder.put_name(tag);
  D01WaitingStruct waiting;
  waiting.number = number;
  std::vector<u32>& type_at = Work->type_at;
  type_at.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    type_at[i] = u32(builder.built());
    builder.put_type(members[i].type);
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    builder.put_name(std::string_view(names).substr(members[i].name_at, members[i].name_length));
    if (shared[i]) {
      waiting.slots.push_back({type_at[i], u32(builder.built())});
      builder.put_bit_field(0, 0);
    } else {
      builder.put_number(is_union ? 0 : members[i].offset);
    }
  }
  const NameHandle record = builder.failed() ? kNoName : builder.finish();
  if (record == kNoName || !sym_type_define(index, record)) return full();
  if (!waiting.slots.empty()) {
    waiting.record = record;
    Work->waiting.push_back(std::move(waiting));
  }
  return true;
}

// One bit-field member of the oldest waiting struct: width, offset, u16 type.
bool type_bit_field(u16 number) {
  u8 width = 0, offset = 0;
  u16 type = 0;
  if (!u8_(width) || !u8_(offset) || !u16_(type)) return false;
  if (!D01.WithSymbols) return true;
  if (Work->waiting.empty() || Work->waiting.front().number != number) return bad();
  D01WaitingStruct& w = Work->waiting.front();
  std::size_t length = 0;
  u8* prefix = sym_store_ptr(w.record);
  if (prefix == nullptr) return bad();
  u8* bytes = prefix + (sym_store_read_length(prefix, length) - prefix);  // past the length prefix
  const D01WaitingStruct::Slot slot = w.slots[w.next];
  if (slot.type_at + 5 > length || slot.bits_at + 3 > length) return bad();
  const u32 code = type_of(type);
  for (int i = 0; i < 4; ++i) bytes[slot.type_at + 1 + i] = u8(code >> (8 * i));
  bytes[slot.bits_at + 1] = width;
  bytes[slot.bits_at + 2] = offset;
  if (++w.next == w.slots.size()) Work->waiting.pop_front();
  return true;
}

bool record_type() {
  u16 number = 0;
  u8 kind = 0;
  if (!u16_(number) || !u8_(kind)) return false;
  if (number < kFirstUserNumber) return bad();  // below the first user type
  const u32 index = u32(number) - kFirstUserNumber + kFirstTypeIndex;
  TypeBuilder builder;
  switch (kind) {
    case kTypePointer: {
      u16 target = 0;
      if (!u16_(target)) return false;
      if (!D01.WithSymbols) return true;
      builder.pointer_record(kPointerNear, type_of(target));
      return define_type(index, builder);
    }
    case kTypeArray: {
      u16 element = 0;
      u32 size = 0;
      if (!u16_(element) || !u32_(size) || !skip(2)) return false;
      if (!D01.WithSymbols) return true;
      builder.put_byte(kKindArray);
      builder.put_size(size);
      builder.put_type(type_of(element));
      return define_type(index, builder);
    }
    case kTypeStruct: return type_struct(number, index, false);
    case kTypeUnion: return type_struct(number, index, true);
    case kTypeBitField: return type_bit_field(number);
    case kTypeFunction: {
      u16 result = 0;
      u8 params = 0;
      if (!u16_(result) || !skip(1) || !u8_(params) || !skip(2u * params)) return false;
      if (!D01.WithSymbols) return true;
      // a function that returns nothing has a void result, which the call trace prints no value of
      builder.function_record(result == kD01Void ? kBaseVoid : type_of(result), params);
      return define_type(index, builder);
    }
    case kTypeAlias: {
      u16 target = 0;
      if (!skip(1) || !u16_(target)) return false;
      if (!D01.WithSymbols) return true;
      builder.alias_record(type_of(target));
      return define_type(index, builder);
    }
    default: {
      if (!D01.WithSymbols) return true;
      const NameHandle empty = sym_store_bytes(0, "");
      if (empty == kNoName || !sym_type_define(index, empty)) return full();
      return true;
    }
  }
}

// One record; false when the load ends (the end record, or the abort code set).
bool record() {
  u8 tag = 0;
  if (!dbi_read_u8(tag)) return bad();  // the file ends before its end record
  switch (tag) {
    case kTagModuleEnd: return record_module_end();
    case kTagModuleStart: return record_module_start();
    case kTagCode: return record_code();
    case kTagSkip8: return skip(8);
    case kTagSkip2a:
    case kTagSkip2b:
    case kTagSkip2c: return skip(2);
    case kTagLine: return record_line();
    case kTagBlockBegin: return record_block_begin();
    case kTagBlockEnd: return record_block_end();
    case kTagType: return record_type();
    case kTagSymbol: return record_symbol();
    case kTagSkip3: return skip(3);
    case kTagSkipNamed: {
      u16 n = 0;
      return skip_name() && u16_(n) && skip(n);
    }
    case kTagFunction: return record_function();
    case kTagAddress: return record_address();
    case kTagSkip1: return skip(1);
    case kTagEnd: return false;
    default: return fail(kD01UnknownRecord);
  }
}

u16 helper(std::string_view name, u16 otherwise) {
  u16 address = 0;
  return sym_lookup_value(name, address) != 0 ? address : otherwise;
}

void find_helpers() {
  D01Helpers& h = D01.Helpers;
  h.Entry01 = helper("_?ENT01_L11", 0);
  h.Entry11 = helper("_?ENT11_L11", 0);
  h.Entry10 = helper("_?ENT10_L11", 0);
  h.StoreBitsC = helper("_?STORE_BITS_C_L04", h.StoreBitsC);
  h.StoreBitsE = helper("_?STORE_BITS_E_L04", h.StoreBitsE);
  h.LoadBits = helper("_?LOAD_BITS_L04", h.LoadBits);
  h.SwitchC = helper("_?VC_SWITCH_L05", h.SwitchC);
  h.SwitchI = helper("_?VI_SWITCH_L05", h.SwitchI);
}

}  // namespace

void dbi_d01_reset() {
  const D01CodeWriter writer = D01.CodeWriter;
  D01 = D01State{};
  D01.CodeWriter = writer;
}

u32 dbi_d01_type_code(u16 number) {
  if (number >= kFirstUserNumber) return u32(number) - kFirstUserNumber + kFirstTypeIndex;
  return number < kBaseCodes.size() ? kBaseCodes[number] : kOtherBaseCode;
}

u16 dbi_add_scope(u16 kind, u32 type, u32 location, std::string_view name) {
  ScopeRecord r{};
  r.kind.set(kind);
  r.location.set(location);
  r.type.set(type);
  const NameHandle handle = sym_intern_name(name);
  if (handle == kNoName && !name.empty()) return 1;
  r.name.set(handle);
  return sym_add_scope(r);
}

i16 dbi_load_d01(const char* path, bool with_symbols) {
  const SupFileCloser file(sup_file_open(path ? path : "", kFileModeRead));
  if (file.handle == -1) return kD01FileMissing;
  if (dbi_buffer_init() < kDbiBufferMinimum) return kD01BufferTooSmall;

  const D01Helpers helpers = D01.Helpers;
  dbi_d01_reset();
  D01.Helpers = helpers;
  D01.WithSymbols = with_symbols;

  D01Work work;
  Work = &work;
  sym_source_reset();
  if (!dbi_buffer_start(file.handle, 0)) D01.Abort = kLoadBadFormat;
  work.code.reserve(kCodeGatherMax);
  while (D01.Abort == 0 && record()) dbi_buffer_refill();
  // the records read so far, the failing one aside, leave their code in place
  flush_code();
  if (with_symbols) {
    end_line_module();
    end_function_blocks();  // those of a function the file ended in; a failure keeps its first code
  }
  if (D01.Abort == 0 && with_symbols) find_helpers();
  const i16 result = D01.Abort;
  Work = nullptr;
  DbiBuf.Handle = -1;
  return result;
}
