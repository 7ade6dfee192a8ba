// The macro store's entries and slots.
#include "halv80/engine/mac_store.h"

#include <algorithm>
#include <cstring>

#include "halv80/engine/cmd_core.h"
#include "platform/host/host_text.h"

// Entries lie in Text as name, NUL, body, NUL; Slots hold each entry's offset and built-in flag,
// kept in descending byte order of names.
constinit MacroStore Store;

namespace {

// Bytes of the NUL-terminated text at `offset`, never past the text area.
std::size_t text_length(u32 offset) {
  if (offset >= Store.Text.size()) return 0;
  const char* p = reinterpret_cast<const char*>(Store.Text.data()) + offset;
  // The bound makes a text with no NUL before the end count as the rest of the area.
  return strnlen(p, Store.Text.size() - offset);
}

// The whole entry at `offset`: name, NUL, body, NUL.
u32 entry_length(u32 offset) {
  const std::size_t name = text_length(offset) + 1;
  const std::size_t body = text_length(u32(offset + name)) + 1;
  // Clamped so that an entry reaching the end of the text area is never longer than what is left.
  return u32(std::min(name + body, Store.Text.size() - offset));
}

// a > b in unsigned byte order of the texts
bool name_above(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // Bytes compare unsigned, so a lead byte of 0x80 or above sorts above every ASCII name.
    if (*a != *b) return u8(*a) > u8(*b);
    if (*a == '\0') return false;
  }
}

// Removes `length` bytes at `offset`; everything above moves down.
void remove_text(u32 offset, u32 length) {
  // Nothing moves for an empty removal or one starting at or above WritePos; a length past
  // WritePos is cut to it.
  if (length == 0 || offset >= Store.WritePos) return;
  length = std::min(length, Store.WritePos - offset);
  u8* base = Store.Text.data();
  std::memmove(base + offset, base + offset + length, Store.WritePos - offset - length);
  Store.WritePos -= length;
  // The freed tail is zeroed so that bytes above WritePos stay 0.
  std::memset(base + Store.WritePos, 0, length);
  if (Store.EntriesEnd > offset) Store.EntriesEnd -= std::min(length, Store.EntriesEnd - offset);
  // Offsets above the removed run move down by its length; offsets below it stay.
  if (Store.Defining && Store.DefineStart > offset) Store.DefineStart -= length;
  for (u16 i = 0; i < Store.Count; ++i)
    if (Store.Slots[i].offset > offset) Store.Slots[i].offset -= length;
}

}  // namespace

void mac_store_setup(u32 units) {
  // Units of 16 bytes: with 1000 units after the clamp, total is 16000, SlotTotal is 16000 / 64 +
  // 100 = 350, and Text gets 16000 - 4 * 350 = 14600 bytes.
  units = std::clamp(units, kMacroUnitsMin, kMacroUnitsMax);
  const u32 total = units * 16;
  Store.SlotTotal = total / 64 + 100;
  Store.Text.assign(total - 4 * Store.SlotTotal, 0);
  Store.Slots.assign(Store.SlotTotal, MacroSlot{});
  mac_store_clear();
}

void mac_store_clear() {
  std::fill(Store.Text.begin(), Store.Text.end(), u8(0));
  std::fill(Store.Slots.begin(), Store.Slots.end(), MacroSlot{});
  Store.Count = 0;
  Store.WritePos = 0;
  Store.EntriesEnd = 0;
  Store.Defining = 0;
  Store.DefineStart = 0;
}

// Unlike mac_store_clear, the text area and slots are emptied, not zeroed, so mac_store_setup must
// run again before use.
void mac_store_reset() { Store = MacroStore{}; }

const char* mac_entry_name(int slot) {
  return reinterpret_cast<const char*>(Store.Text.data()) + Store.Slots[std::size_t(slot)].offset;
}

const char* mac_entry_body(int slot) {
  const u32 offset = Store.Slots[std::size_t(slot)].offset;
  // The body starts one past the name's NUL.
  return reinterpret_cast<const char*>(Store.Text.data()) + offset + text_length(offset) + 1;
}

bool mac_entry_builtin(int slot) { return Store.Slots[std::size_t(slot)].builtin != 0; }

int mac_store_find_prefix(std::string_view text) {
  for (int i = 0; i < Store.Count; ++i) {
    const char* name = mac_entry_name(i);
    std::size_t k = 0;
    while (name[k] != '\0' && k < text.size() && host_ascii_upper(text[k]) == name[k]) ++k;
    // Because of the descending order, "ABC" is tried before "AB", so the text "ABCD" finds ABC;
    // the text is upper-cased byte by byte, while names are already stored upper-case.
    if (name[k] == '\0') return i;
  }
  return -1;
}

int mac_store_find_exact(std::string_view name) {
  for (int i = 0; i < Store.Count; ++i)
    if (name == mac_entry_name(i)) return i;
  return -1;
}

u32 mac_store_begin_define(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = host_ascii_upper(c);
  const int existing = mac_store_find_exact(upper);
  // Redefining a built-in fails; a user macro of the same name is replaced at commit.
  if (existing >= 0 && mac_entry_builtin(existing)) cmd_fail(kMsgBuiltinName);
  // the store holds at most SlotTotal - 2 entries
  if (existing < 0 && u32(Store.Count) + 1 >= Store.SlotTotal - 1) return kNoRoom;
  const std::size_t room = Store.Text.size() - Store.WritePos;
  // kBlockMargin bytes are kept free beyond the name and its NUL, and the room check fails before
  // the subtraction could wrap.
  if (room < kBlockMargin || upper.size() + 1 > room - kBlockMargin) return kNoRoom;
  Store.Defining = 1;
  Store.DefineStart = Store.WritePos;
  std::memcpy(Store.Text.data() + Store.WritePos, upper.data(), upper.size());
  Store.Text[Store.WritePos + upper.size()] = 0;
  // The returned offset is where the body is to be written.
  return u32(Store.WritePos + upper.size() + 1);
}

void mac_store_commit_define(bool builtin) {
  if (!Store.Defining) return;
  const u32 start = Store.DefineStart;
  const char* name = reinterpret_cast<const char*>(Store.Text.data()) + start;
  const int existing = mac_store_find_exact(name);
  if (existing >= 0) {
    // the entry takes the old slot; the old text goes, and the new one moves down
    const u32 old = Store.Slots[std::size_t(existing)].offset;
    // The slot is rewritten before the removal so that the removal's offset pass moves the new
    // text's offset down with it.
    Store.Slots[std::size_t(existing)] = MacroSlot{start, u8(builtin)};
    Store.EntriesEnd = Store.WritePos;
    Store.Defining = 0;
    remove_text(old, entry_length(old));
    return;
  }
  int at = 0;
  while (at < Store.Count && name_above(mac_entry_name(at), name)) ++at;
  for (int i = Store.Count; i > at; --i) Store.Slots[std::size_t(i)] = Store.Slots[std::size_t(i - 1)];
  Store.Slots[std::size_t(at)] = MacroSlot{start, u8(builtin)};
  ++Store.Count;
  Store.EntriesEnd = Store.WritePos;
  Store.Defining = 0;
}

void mac_store_undo_define() {
  if (!Store.Defining) return;
  // Only the unfinished entry's bytes go back to 0; committed entries below DefineStart are
  // untouched.
  std::fill(Store.Text.begin() + Store.DefineStart, Store.Text.begin() + Store.WritePos, u8(0));
  Store.WritePos = Store.DefineStart;
  Store.Defining = 0;
}

void mac_store_remove(int slot) {
  if (slot < 0 || slot >= Store.Count) return;
  const u32 offset = Store.Slots[std::size_t(slot)].offset;
  for (int i = slot; i + 1 < Store.Count; ++i) Store.Slots[std::size_t(i)] = Store.Slots[std::size_t(i + 1)];
  --Store.Count;
  // The vacated last slot is cleared before the entry's text is removed.
  Store.Slots[Store.Count] = MacroSlot{};
  remove_text(offset, entry_length(offset));
}
