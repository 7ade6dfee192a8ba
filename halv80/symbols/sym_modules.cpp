// Modules and line tables. The open module's fields 1-7 and its block count
// live in SymModules while lines are added and go back into its record when it
// is ended; lookups read records, and the working copy only for the open module.
#include "halv80/symbols/sym_modules.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/symbols/sym_sort.h"
#include "platform/host/host_text.h"

constinit SymModuleState SymModules;

namespace {

constexpr std::size_t kPathScanLimit = 4096;  // a path is read no further than this

// The index selects a page by division and a byte offset inside it by remainder. For example,
// index 40 gives page 2 at offset 2 × 1654 = 3308. There is no bounds check: the page must already
// have been added, which sym_module_record ensures by testing the count.
ModuleRecord* module_at(u16 index) {
  u8* page = SymModules.ModulePages[index / kModulesPerPage];
  return reinterpret_cast<ModuleRecord*>(page + index % kModulesPerPage * sizeof(ModuleRecord));
}

// Record i of a module's line table; null when its block is not there.
LineRecord* line_in(const ModuleRecord& module, u32 index) {
  // For example, index 300 gives block slot 1 and record 44 in it, at byte offset 44 × 16 = 704.
  // Any index of 102,400 or more has no slot and gives null.
  if (index >= kLinesPerModule) return nullptr;
  const u32 token = module.line_pages[index / kLinesPerBlock].get();
  // Tokens start at 1, so the 0 that a freshly zeroed record holds in every slot reads as "no
  // block".
  if (token == 0 || token > SymModules.LineBlocks.size()) return nullptr;  // block never taken
  return reinterpret_cast<LineRecord*>(SymModules.LineBlocks[token - 1] +
                                       index % kLinesPerBlock * sizeof(LineRecord));
}

// Line count of a module as a lookup sees it: the working count for the open
// module, the record's otherwise; never more than its blocks hold.
u32 lines_of(u16 index, const ModuleRecord& module) {
  // The open module's record keeps old values until sym_end_module writes the working copy back,
  // so lookups on it must read the working copy instead.
  const bool open = SymModules.Open && SymModules.OpenModule == index;
  const u32 count = open ? SymModules.LineCount : module.line_count.get();
  const u32 pages = open ? SymModules.LinePageCount : module.line_page_count.get();
  // Blocks are capped at 400, and the count is clipped to what those blocks hold. For example,
  // count 600 with 2 blocks gives 512, so line_in is never asked for a record in a block that is
  // missing.
  const u32 held = u32(pages > kLineBlocksPerModule ? kLineBlocksPerModule : pages) * kLinesPerBlock;
  return count < held ? count : held;
}

// Reopening an existing module loads its saved fields into the working copy, so that new lines are
// appended after the earlier ones and the bounds keep growing from where they were.
void load_open_state(const ModuleRecord& m) {
  SymModules.LineCount = m.line_count.get();
  SymModules.Lowest = m.lowest.get();
  SymModules.Highest = m.highest.get();
  SymModules.LastAddress = m.last_address.get();
  SymModules.LastLine = m.last_line.get();
  SymModules.HighestLine = m.highest_line.get();
  SymModules.Unsorted = m.unsorted.get();
  SymModules.LinePageCount = m.line_page_count.get();
}

// Sets the current module for later sym_sort_lines, sym_line_record and index-slot calls. The
// index is not range-checked here.
ModuleRecord* make_current(u16 index) {
  SymModules.Current = index;
  SymModules.HasCurrent = 1;
  return module_at(index);
}

// The module name of a path: the file-name part after the last '\', '/' or
// ':', cut to 8.3 unless long names are on, upper-cased, at most
// kModuleNameSize - 1 bytes. A double-byte character is never split.
void module_name_of(std::string_view path, char (&out)[kModuleNameSize]) {
  // The path is walked in CP932 units, so that a trail byte equal to '\' inside a double-byte
  // character is never taken as a separator.
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t n = host_cp932_unit_length(path, i);
    if (n == 1 && (path[i] == '\\' || path[i] == '/' || path[i] == ':')) start = i + 1;
    i += n;
  }
  const std::string_view file = path.substr(start);

  std::size_t used = 0;
  // Appends n bytes of the file name. Each branch bounds `used`: the long-name branch stops at
  // kModuleNameSize - 1, and the 8.3 branch at 8 + 1 + 3 = 12, which leaves room for the NUL.
  auto put = [&](std::size_t from, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) out[used++] = file[from + k];
  };
  if (Sw.LongNames) {
    for (std::size_t i = 0; i < file.size();) {
      const std::size_t n = host_cp932_unit_length(file, i);
      // A unit that would not fit is dropped whole, and nothing after it is copied.
      if (used + n > kModuleNameSize - 1) break;
      put(i, n);
      i += n;
    }
  } else {
    // 8.3: at most 8 bytes before the first '.', then '.' and at most 3 more.
    std::size_t i = 0;
    std::size_t base = 0;
    bool cut = false;  // the name is a prefix: nothing after a character left out
    while (i < file.size() && file[i] != '.') {
      const std::size_t n = host_cp932_unit_length(file, i);
      // Once set, cut stays set, so a shorter unit after a dropped one is skipped too. For
      // example, seven single bytes followed by a double-byte character give 7 + 2 = 9 > 8, so the
      // base ends after 7 bytes.
      cut = cut || base + n > 8;
      if (!cut) {
        put(i, n);
        base += n;
      }
      i += n;
    }
    // The extension keeps at most 3 bytes. For example, README.TEXT becomes README.TEX, and a
    // double-byte unit that would cross the limit is left out.
    if (i < file.size()) {  // at the '.'
      put(i++, 1);
      std::size_t extension = 0;
      while (i < file.size()) {
        const std::size_t n = host_cp932_unit_length(file, i);
        if (extension + n > 3) break;
        put(i, n);
        extension += n;
        i += n;
      }
    }
  }
  out[used] = '\0';

  // A lead byte followed by a trail byte is skipped as a pair, so trail bytes that fall in the
  // ASCII letter range are not upper-cased. A lead byte at the very end is treated as a single
  // byte.
  for (std::size_t i = 0; i < used;) {
    const u8 c = u8(out[i]);
    if (host_cp932_lead(c) && i + 1 < used) {
      i += 2;
      continue;
    }
    out[i] = char(host_ascii_upper(c));
    ++i;
  }
}

// The kinds of match that sym_find_module ranks: Equal and WithoutExtension are taken at once,
// while BaseName is used only when nothing better is found.
enum class NameMatch { None, Equal, WithoutExtension, BaseName };

// Compares a query (upper-cased here, trail bytes as they are) with a stored
// module name.
NameMatch match_module_name(const char* query, const char* stored) {
  // Only the query is upper-cased. Stored names were upper-cased by module_name_of when they were
  // made. A byte after a lead byte is compared as it is.
  bool trail = false;
  for (std::size_t i = 0;; ++i) {
    u8 q = u8(query[i]);
    const u8 s = u8(stored[i]);
    if (!trail) q = host_ascii_upper(q);
    if (q == 0 && s == 0) return NameMatch::Equal;
    if (q == 0 && s == '.') return NameMatch::WithoutExtension;  // MAIN finds MAIN.C
    if (s == 0 && q == '.') return NameMatch::BaseName;          // MAIN.C finds MAIN
    if (q != s) return NameMatch::None;
    // Set after a lead byte and cleared after its trail byte, so a trail byte that happens to
    // equal a lead value does not start a new pair.
    trail = !trail && host_cp932_lead(q);
  }
}

// out_size must be at least 1. At most out_size - 1 bytes are copied and the result always ends in
// NUL; for example, a 300-byte text into 260 bytes keeps 259.
void copy_bounded(char* out, std::size_t out_size, const char* text) {
  const std::size_t n = strnlen(text, out_size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

void sym_reset_modules() {
  // Assigning a fresh state also empties LineBlocks and clears MainModule, so the next module
  // begun becomes the main one.
  SymModules = SymModuleState{};
}

u16 sym_begin_module(const char* path) {
  char name[kModuleNameSize];
  // A null path gives an empty name. The 4,096-byte bound keeps strnlen from running past an
  // unterminated path.
  module_name_of(path ? std::string_view(path, strnlen(path, kPathScanLimit)) : std::string_view(), name);
  // Ending the open module first writes its working copy back before load_open_state or the
  // new-module setup overwrites it.
  if (SymModules.Open) sym_end_module();

  // An existing module of this name (or of this name without its extension)
  // is reselected; a base-name candidate gets a module of its own.
  ModuleRecord* found = sym_find_module(name, sizeof name, 0);
  // sym_find_module has already made the found module current, so Current is its index.
  if (found && !SymModules.FoundByBaseName) {
    load_open_state(*found);
    SymModules.OpenModule = SymModules.Current;
    SymModules.Open = 1;
    SymFlag.ModulesNeedFinishing = 1;
    return 0;
  }

  // The limit is tested before any page or name is taken, so a full table changes nothing.
  if (SymModules.ModuleCount >= kModuleLimit) {
    SymFlag.FullTable = kFullTableModules;
    return 1;
  }
  // A page is added when the count reaches a page boundary. For example, with 19 modules and 1
  // page, 19 / 19 = 1 >= 1, so a second page is added.
  if (SymModules.ModuleCount / kModulesPerPage >= SymModules.ModulePageCount &&
      !sym_table_add_page(SymModules.ModulePages, SymModules.ModulePageCount, kModulePages))
    return 1;
  // The name is interned before the count grows, so a failure here leaves ModuleCount as it was.
  const NameHandle handle = sym_intern_name(name);
  if (handle == kNoName) return 1;

  const u16 index = SymModules.ModuleCount++;
  // The index is stored plus 1 so that 0 can mean no main module.
  if (SymModules.MainModule == 0) {
    SymModules.MainModule = u16(index + 1);
    copy_bounded(SymModules.MainFileName, sizeof SymModules.MainFileName, name);
  }
  ModuleRecord* m = module_at(index);
  // Zeroing sets every line_pages token to 0, so no block belongs to the new module until
  // sym_add_line takes one.
  std::memset(m, 0, sizeof *m);
  m->file_name.set(handle);
  m->view_top_line.set(1);
  m->view_field1.set(5);
  m->view_field3.set(5);

  make_current(index);
  SymModules.OpenModule = index;
  SymModules.Open = 1;
  SymModules.LineCount = 0;
  // kNoAddress in LastAddress is what makes the first sym_add_line set Lowest and Highest to its
  // address.
  SymModules.Lowest = SymModules.Highest = kNoAddress;
  SymModules.LastAddress = SymModules.LastLine = kNoAddress;
  SymModules.HighestLine = 0;
  SymModules.Unsorted = 0;
  SymModules.LinePageCount = 0;
  // The repeat bitmap is cleared only here, when a new module is begun; reselecting an existing
  // module does not clear it.
  SymModules.RepeatedLines.fill(0);
  SymFlag.ModulesNeedFinishing = 1;
  return 0;
}

u16 sym_add_line(u32 line, u32 address) {
  if (!SymModules.Open) return 2;                          // no module to add to
  if (line == 0 || line > kLineNumberMax) return 2;        // bit 15 is the repeat mark
  // Compared as stored: a repeat marked with bit 15 differs from its number.
  if (line == SymModules.LastLine) return 0;
  ModuleRecord* m = module_at(SymModules.OpenModule);

  // A block is taken when LineCount fills the blocks in use. For example, LineCount 256 with 1
  // block gives 256 / 256 = 1 >= 1. The token stored is LineBlocks' size after the push, that is,
  // the block's index + 1.
  if (SymModules.LineCount / kLinesPerBlock >= SymModules.LinePageCount) {
    if (SymModules.LinePageCount >= kLineBlocksPerModule) {
      SymFlag.FullTable = kFullTableLines;
      return 1;
    }
    u8* block = sym_block_alloc();
    if (block == nullptr) return 1;
    SymModules.LineBlocks.push_back(block);
    m->line_pages[SymModules.LinePageCount++].set(u32(SymModules.LineBlocks.size()));
  }

  if (Sw.ToolchainKind == 1 || Sw.ToolchainKind == 5) {
    u8& bits = SymModules.RepeatedLines[line / 8];  // line <= kLineNumberMax: inside the table
    const u8 bit = u8(1u << (line & 7));
    if (bits & bit) line |= kLineRepeated;
    else bits |= bit;
  }

  // The first line sets all three addresses and then falls through to store its record, because
  // this chain is if / else if.
  if (SymModules.LastAddress == kNoAddress) {
    SymModules.Lowest = SymModules.Highest = SymModules.LastAddress = address;
  } else if (address == SymModules.LastAddress && SymModules.LineCount > 0) {
    // One address, one line: the larger line number stays.
    LineRecord* previous = line_in(*m, SymModules.LineCount - 1);
    if (previous == nullptr) return 1;
    if ((previous->line.get() & kLineNumberMask) > (line & kLineNumberMask)) return 0;
    previous->line.set(line);
    SymModules.LastLine = line;
    if ((line & kLineNumberMask) > SymModules.HighestLine) SymModules.HighestLine = line & kLineNumberMask;
    return 0;
  }

  LineRecord* record = line_in(*m, SymModules.LineCount);
  if (record == nullptr) return 1;
  record->line.set(line);
  record->address.set(address);
  record->next.set(0);
  record->spare.set(0);
  // Any step backwards in address marks the table, and sym_finish_modules sorts it then.
  if (address < SymModules.LastAddress) SymModules.Unsorted = 1;
  SymModules.LastAddress = address;
  SymModules.LastLine = line;
  if (address < SymModules.Lowest) SymModules.Lowest = address;
  if (address > SymModules.Highest) SymModules.Highest = address;
  if ((line & kLineNumberMask) > SymModules.HighestLine) SymModules.HighestLine = line & kLineNumberMask;
  ++SymModules.LineCount;
  return 0;
}

u16 sym_end_module() {
  // With nothing open this is a no-op, so sym_begin_module and sym_finish_modules can call it
  // unconditionally.
  if (!SymModules.Open) return 0;
  ModuleRecord* m = module_at(SymModules.OpenModule);
  m->lowest.set(SymModules.Lowest);
  m->highest.set(SymModules.Highest);
  // The range lets sym_line_from_address reject a module with one unsigned compare.
  m->range.set(SymModules.Highest - SymModules.Lowest);
  m->last_address.set(SymModules.LastAddress);
  m->last_line.set(SymModules.LastLine);
  m->highest_line.set(SymModules.HighestLine);
  m->unsorted.set(SymModules.Unsorted);
  m->line_count.set(SymModules.LineCount);
  m->line_page_count.set(SymModules.LinePageCount);
  // An index built for fewer lines is dropped, so that finishing builds one of
  // the new size; the offsets in it are only a cache of the file.
  const u16 entries = u16(SymModules.HighestLine / kLinesPerIndexEntry);
  if (m->line_index.get() != kNoName && entries > m->index_count.get()) m->line_index.set(kNoName);
  m->index_count.set(entries);
  SymModules.Open = 0;
  return 0;
}

void sym_finish_modules() {
  // Ends any open module so that every record holds its final counts before the indexes are sized
  // from index_count.
  sym_end_module();
  for (u16 i = 0; i < SymModules.ModuleCount; ++i) {
    ModuleRecord* m = make_current(i);
    const bool unsorted = m->unsorted.get() != 0;
    m->unsorted.set(0);
    if (m->line_index.get() == kNoName) {
      // Each slot is one le32. A module whose highest line is below 20 still gets one 4-byte slot.
      const std::size_t bytes = m->index_count.get() ? std::size_t(m->index_count.get()) * 4 : 4;
      const NameHandle index = sym_store_bytes(bytes, nullptr);
      u8* slots = index != kNoName ? sym_store_ptr(index) : nullptr;
      // cmd_fail does not return, so the memset below is reached only with a valid slots pointer.
      if (slots == nullptr) {
        SymFlag.DatabaseFull = 1;
        cmd_fail(kMsgStoreFull);
      }
      std::memset(slots, 0, bytes);
      m->line_index.set(index);
    }
    // make_current(i) above is what makes sym_sort_lines work on this module. The flag was read
    // before it was cleared.
    if (unsorted) sym_sort_lines();
  }
  SymFlag.ModulesNeedFinishing = 0;
}

void sym_sort_lines() {
  if (!SymModules.HasCurrent) return;
  const ModuleRecord& m = *module_at(SymModules.Current);
  const u32 count = lines_of(SymModules.Current, m);
  // The callbacks compare and swap whole 16-byte records by index. The first reports a pair whose
  // addresses are out of ascending order, which is the order the binary searches in the lookups
  // rely on.
  sym_comb_sort(
      count, [&](u32 i, u32 j) { return line_in(m, i)->address.get() > line_in(m, j)->address.get(); },
      [&](u32 i, u32 j) { std::swap(*line_in(m, i), *line_in(m, j)); });
  // Chains built before the sort would name the wrong records.
  for (u32 i = 0; i < count; ++i) line_in(m, i)->next.set(0);
}

ModuleRecord* sym_find_module(char* name, std::size_t name_size, u16 start) {
  // Cleared first, so a null result or a direct hit never reports a base-name candidate left from
  // an earlier call.
  SymModules.FoundByBaseName = 0;
  // A name with no NUL within name_size is rejected.
  if (name == nullptr || name_size == 0 || strnlen(name, name_size) == name_size) return nullptr;
  char query[kModuleNameSize];
  copy_bounded(query, sizeof query, name);

  char stored[kModuleNameSize];
  i32 candidate = -1;
  // Searching starts at `start`, so a caller can resume past an earlier hit. For example, with the
  // query MAIN.C, a module MAIN at index 0 is only a candidate, and MAIN.C at index 3 is returned.
  for (u16 i = start; i < SymModules.ModuleCount; ++i) {
    sym_name_text(module_at(i)->file_name.get(), stored, sizeof stored);
    switch (match_module_name(query, stored)) {
      case NameMatch::Equal:
        return make_current(i);
      case NameMatch::WithoutExtension:
        // The full stored name is written back only when it fits the caller's buffer with its NUL.
        if (std::strlen(stored) < name_size) copy_bounded(name, name_size, stored);
        return make_current(i);
      case NameMatch::BaseName:
        if (candidate < 0) candidate = i;
        break;
      case NameMatch::None:
        break;
    }
  }
  if (candidate < 0) return nullptr;
  SymModules.FoundByBaseName = 1;
  return make_current(u16(candidate));
}

ModuleRecord* sym_module_record(u16 index) {
  return index < SymModules.ModuleCount ? module_at(index) : nullptr;
}

void sup_module_name(u16 n, char (&out)[kModuleNameBufferSize]) {
  out[0] = '\0';
  // out is an array reference, so sizeof out is 256 and longer names are cut there.
  if (const ModuleRecord* r = sym_module_record(n)) sym_name_text(r->file_name.get(), out, sizeof out);
}

LineRecord* sym_line_record(u32 index) {
  if (!SymModules.HasCurrent) return nullptr;
  const ModuleRecord& m = *module_at(SymModules.Current);
  // Checking against lines_of keeps the index inside the blocks the module holds.
  return index < lines_of(SymModules.Current, m) ? line_in(m, index) : nullptr;
}

le32* sym_line_index_slot(u32 entry) {
  if (!SymModules.HasCurrent) return nullptr;
  const ModuleRecord& m = *module_at(SymModules.Current);
  if (m.line_index.get() == kNoName || entry >= m.index_count.get()) return nullptr;
  u8* slots = sym_store_ptr(m.line_index.get());
  return slots ? reinterpret_cast<le32*>(slots + entry * sizeof(le32)) : nullptr;
}

// A null file searches for an empty name. sym_find_module makes the module current, which lines_of
// below depends on.
i32 sym_address_from_line(const char* file, u16 line, u16& address) {
  char name[kModuleNameSize];
  copy_bounded(name, sizeof name, file ? file : "");
  ModuleRecord* m = sym_find_module(name, sizeof name, 0);
  if (m == nullptr) return -1;
  const u32 count = lines_of(SymModules.Current, *m);

  u32 best_line = kNoLine;
  u32 best = 0;
  // Records are scanned in table order, comparing numbers without bit 15. The smallest line at or
  // above the one asked wins, the first record of it in the table order, and an exact match stops
  // the scan. For example, asking for 8 when only 7 and 9 exist gives 9.
  for (u32 i = 0; i < count; ++i) {
    const u32 n = line_in(*m, i)->line.get() & kLineNumberMask;
    if (n >= line && n < best_line) {  // the first record of the line wins
      best_line = n;
      best = i;
      if (n == line) break;
    }
  }
  if (best_line == kNoLine) return kNoLine;

  LineRecord* found = line_in(*m, best);
  // Records hold physical addresses; the caller gets the logical address, cut to 16 bits.
  address = u16(tgt_to_logical(found->address.get()));
  // A next of 0 means the chain was never built, so each line's chain is built only once.
  // sym_sort_lines resets every next to 0, because a sort invalidates the chains.
  if (found->next.get() == 0) {
    // Link the later records of the line (not its repeats, which have bit 15).
    LineRecord* previous = found;
    for (u32 i = best + 1; i < count; ++i) {
      LineRecord* r = line_in(*m, i);
      if (r->line.get() != best_line) continue;
      previous->next.set(i);
      previous = r;
    }
    previous->next.set(kLineChainEnd);
  }
  // ChainRecord is stored plus 1 so that 0 means no line has been found.
  SymModules.ChainModule = SymModules.Current;
  SymModules.ChainRecord = best + 1;
  SymModules.ChainNext = found->next.get();
  return i32(best_line);
}

bool sym_line_chain_next(u16& address) {
  // Stops when no line has been found, at the end of the chain, or when the link points past the
  // module's lines.
  const u32 at = SymModules.ChainNext;
  const ModuleRecord* m = sym_module_record(SymModules.ChainModule);
  if (SymModules.ChainRecord == 0 || m == nullptr || at == kLineChainEnd ||
      at >= lines_of(SymModules.ChainModule, *m))
    return false;
  const LineRecord* r = line_in(*m, at);
  if (r == nullptr) return false;
  address = u16(tgt_to_logical(r->address.get()));
  const u32 next = r->next.get();
  // A link that does not point forward, such as an unbuilt 0, ends the walk, so the walk can never
  // loop. kLineChainEnd passes this test and is stopped by the next call's check.
  SymModules.ChainNext = next > at ? next : kLineChainEnd;  // links only go forward
  return true;
}

namespace {

// The line record nearest at or below `address`, of any module, but not
// below `lowest` (both physical); its module in `module`. Null when none.
const LineRecord* line_at_or_below(u32 address, u32 lowest, u16& module) {
  // Each module is searched independently, and the results are merged by address.
  const LineRecord* best = nullptr;
  for (u16 mi = 0; mi < SymModules.ModuleCount; ++mi) {
    const ModuleRecord& m = *module_at(mi);
    const u32 count = lines_of(mi, m);
    if (count == 0) continue;
    // the last record at or below the address
    u32 lo = 0, hi = count;
    // Given an ascending table, lo ends at the last record at or below the address. For example,
    // with 0x100, 0x120 and 0x140, address 0x130 ends at 0x120. When every record lies above the
    // address, lo stays 0 and the check below rejects it.
    while (hi - lo > 1) {
      const u32 half = lo + (hi - lo) / 2;
      if (address < line_in(m, half)->address.get()) hi = half;
      else lo = half;
    }
    const LineRecord* r = line_in(m, lo);
    const u32 at = r->address.get();
    // Records below `lowest` belong to code before the holding function and are skipped.
    if (at > address || at < lowest) continue;
    // The highest address at or below the target wins across modules; on a tie, the earlier module
    // keeps it.
    if (best == nullptr || at > best->address.get()) {
      best = r;
      module = mi;
    }
  }
  return best;
}

}  // namespace

const char* sym_line_holding(u32 address, u32 lowest, u16& line) {
  // Records are physical, so a logical address is translated unless addresses are already
  // physical.
  const u32 physical = SymFlag.PhysicalAddress ? address : tgt_to_physical(address);
  const u32 low = SymFlag.PhysicalAddress ? lowest : tgt_to_physical(lowest);
  u16 module = 0;
  const LineRecord* best = line_at_or_below(physical, low, module);
  if (best == nullptr) return nullptr;
  line = u16(best->line.get() & kLineNumberMask);
  // The name lands in a shared buffer that the next lookup overwrites.
  sym_name_text(module_at(module)->file_name.get(), SymModules.FileNameText, sizeof SymModules.FileNameText);
  return SymModules.FileNameText;
}

bool sym_after_last_line(u32 address, u32 lowest, u32& past) {
  const u32 physical = SymFlag.PhysicalAddress ? address : tgt_to_physical(address);
  const u32 low = SymFlag.PhysicalAddress ? lowest : tgt_to_physical(lowest);
  u16 module = 0;
  const LineRecord* best = line_at_or_below(physical, low, module);
  // True only when the line found is the module's highest line address. For example, with highest
  // 0x2F0 and address 0x2F6, past is 6.
  if (best == nullptr || best->address.get() != module_at(module)->highest.get()) return false;
  past = physical - best->address.get();
  return true;
}

const char* sym_line_from_address(u32 address, u16& line) {
  // Reset so that a miss never reports a nearest line left from an earlier call.
  SymModules.NearestModule = kNoModule;
  const u32 physical = SymFlag.PhysicalAddress ? address : tgt_to_physical(address);
  u32 nearest_distance = 0xFFFFFFFF;

  for (u16 mi = 0; mi < SymModules.ModuleCount; ++mi) {
    const ModuleRecord& m = *module_at(mi);
    const u32 count = lines_of(mi, m);
    const bool open = SymModules.Open && SymModules.OpenModule == mi;
    const u32 lowest = open ? SymModules.Lowest : m.lowest.get();
    const u32 range = open ? SymModules.Highest - SymModules.Lowest : m.range.get();
    // The subtraction is unsigned, so an address below lowest wraps to a huge value and one
    // compare rejects both sides. For example, with lowest 0x100 and range 0x80, address 0xF0
    // wraps and 0x190 gives 0x90; both are skipped.
    if (count == 0 || physical - lowest > range) continue;

    // Halving len keeps lo at the last record at or below the address. Because the range test
    // passed, record 0 is not above it.
    u32 lo = 0, hi = count, len = count;
    while (len != 1) {
      const u32 half = len / 2;
      if (physical < line_in(m, lo + half)->address.get()) hi -= half;
      else lo += half;
      len = hi - lo;
    }
    const LineRecord& found = *line_in(m, lo);
    // FoundLine is set for every module searched, even without an exact hit, so after a miss it
    // holds the last searched module's record.
    SymModules.FoundLine = found.line.get();
    if (found.address.get() == physical) {
      line = u16(SymModules.FoundLine & kLineNumberMask);
      sym_name_text(m.file_name.get(), SymModules.FileNameText, sizeof SymModules.FileNameText);
      return SymModules.FileNameText;
    }
    // The record after lo is the first one above the address in this module. Across modules, the
    // one with the smallest gap is kept as the nearest.
    if (lo + 1 < count) {
      const LineRecord& following = *line_in(m, lo + 1);
      const u32 at = following.address.get();
      if (at > physical && at - physical < nearest_distance) {
        nearest_distance = at - physical;
        SymModules.NearestModule = mi;
        SymModules.NearestRecord = lo + 1;
        SymModules.NearestLine = following.line.get() & kLineNumberMask;
        SymModules.NearestAddress = at;
      }
    }
  }
  return nullptr;
}
