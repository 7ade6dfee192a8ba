// Search paths, environment look-ups and relative file names.
#include "halv80/engine/sup_paths.h"

#include <cstring>

#include "halv80/engine/cmd_switches.h"
#include "platform/host/host_dir.h"
#include "platform/host/host_env.h"
#include "platform/host/host_text.h"

// SupPath is the state shared by the calls below: EnvValue holds the text whose pointer
// sup_env_lookup returns, so each look-up overwrites the last one, and PathBuffer with PathCursor
// carries a path list between sup_path_list_begin and sup_path_list_next, with -1 meaning no list
// or an exhausted one.
SupPathState SupPath;

namespace {

// Bytes of the character at text[i]; a lead byte at the very end is one.
std::size_t unit_length(std::string_view text, std::size_t i) {
  // A lead byte in the last position counts as one byte, so the loops that step by this length
  // never pass the end.
  return host_cp932_lead(u8(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// The last character of `text`, or 0 for an empty text; a double-byte
// character gives its lead byte.
u8 last_character(std::string_view text) {
  u8 last = 0;
  // Stepping by whole characters keeps a CP932 second byte of 0x5C from being taken for a final
  // backslash.
  for (std::size_t i = 0; i < text.size(); i += unit_length(text, i)) last = u8(text[i]);
  return last;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (host_ascii_upper(a[i]) != host_ascii_upper(b[i])) return false;
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view current_directory() {
  return std::string_view(Sw.CurrentDirectory, strnlen(Sw.CurrentDirectory, sizeof Sw.CurrentDirectory));
}

}  // namespace

bool sup_ends_in_backslash(std::string_view text) { return last_character(text) == '\\'; }

std::string sup_path_for_display(std::string_view path) {
  std::string out(path);
  // Only single-byte backslashes change; second bytes of double-byte characters are skipped over.
  for (std::size_t i = 0; i < out.size(); i += host_cp932_unit_length(out, i))
    if (out[i] == '\\') out[i] = '/';
  return out;
}

const char* sup_env_lookup(std::string_view name) {
  // QNSRC is answered from the start-up switches first (the folder list, then the override) and
  // only otherwise from the environment.
  if (equal_ignoring_case(name, "QNSRC")) {
    if (Sw.HasSourceFolderList) return Sw.SourceFolderList.c_str();
    if (Sw.HasSourceDirectoryOverride) return Sw.SourceDirectoryOverride.c_str();
  }
  std::optional<std::string> value = host_env_lookup(name);
  if (!value) return nullptr;
  std::size_t skip = 0;
  while (skip < value->size() && u8((*value)[skip]) <= 0x20) ++skip;
  SupPath.EnvValue.assign(*value, skip);
  return SupPath.EnvValue.c_str();
}

bool sup_path_list_begin(std::string_view name) {
  // The list is emptied first, so after a failed look-up sup_path_list_next gives false at once.
  SupPath.PathCursor = -1;
  SupPath.PathBuffer[0] = '\0';
  const char* value = sup_env_lookup(name);
  if (value == nullptr) return false;
  const std::string_view text(value);
  const std::size_t n = host_cp932_fit(text, kPathBufferSize - 1);
  std::memcpy(SupPath.PathBuffer, text.data(), n);
  SupPath.PathBuffer[n] = '\0';
  SupPath.PathCursor = 0;
  return true;
}

// For the list " C:\inc;;D:" the calls give "C:\inc\", then "D:", then false: blanks before an
// element and empty elements are skipped, and a backslash is added unless the element ends in ':'
// or '\'.
bool sup_path_list_next(char (&out)[kPathElementSize]) {
  out[0] = '\0';
  if (SupPath.PathCursor < 0) return false;
  const std::string_view list(SupPath.PathBuffer, strnlen(SupPath.PathBuffer, kPathBufferSize));
  std::size_t pos = std::size_t(SupPath.PathCursor);
  for (;;) {
    while (pos < list.size() && blank(list[pos])) ++pos;
    if (pos >= list.size()) {
      SupPath.PathCursor = -1;  // exhausted
      return false;
    }
    // ";" is below every second byte of a double-byte character
    const std::size_t end = std::min(list.find(';', pos), list.size());
    const std::string_view element = list.substr(pos, end - pos);
    pos = end < list.size() ? end + 1 : end;
    if (element.empty()) continue;
    const std::size_t n = host_cp932_fit(element, kPathElementMax);
    std::memcpy(out, element.data(), n);
    std::size_t length = n;
    const u8 last = last_character(element.substr(0, n));
    if (last != ':' && last != '\\') out[length++] = '\\';
    out[length] = '\0';
    SupPath.PathCursor = int(pos);
    return true;
  }
}

// Unlike strchr, this never matches the second byte of a double-byte character; asking for '\0'
// returns the terminator.
const char* sup_strchr(const char* text, char c) {
  for (const char* p = text;; ++p) {
    if (*p == c) return p;
    if (*p == '\0') return nullptr;
    if (host_cp932_lead(u8(*p)) && p[1] != '\0') ++p;  // over the second byte
  }
}

// Returns 1 when the current directory was put in front, 0 when the name is left alone (no current
// directory, an empty name, or one starting with '.', '\', '/' or "X:"), and -1 when the name is
// unterminated or the result would not fit.
int sup_path_make_absolute(std::span<char> name) {
  const std::size_t length = strnlen(name.data(), name.size());
  if (length == name.size()) return -1;  // no terminator
  const std::string_view dir = current_directory();
  if (dir.empty() || length == 0) return 0;
  const char first = name[0];
  if (first == '.' || first == '\\' || first == '/' || (length >= 2 && name[1] == ':')) return 0;
  const std::size_t separator = sup_ends_in_backslash(dir) ? 0 : 1;
  // directory, separator, name and terminator must all fit
  if (dir.size() + separator > name.size() - 1 - length) return -1;
  // The name moves first, terminator included, because the two ranges overlap.
  std::memmove(name.data() + dir.size() + separator, name.data(), length + 1);
  std::memcpy(name.data(), dir.data(), dir.size());
  if (separator) name[dir.size()] = '\\';
  return 1;
}

// The system resolves the path by becoming the current directory; the previous one is restored,
// and the result is kept only when it fits with its terminator.
bool sup_canonical_dir(std::string_view path) {
  const std::string previous = host_current_dir();
  if (!host_set_current_dir(path)) return false;
  const std::string full = host_current_dir();
  if (!previous.empty()) host_set_current_dir(previous);
  if (full.empty() || full.size() >= kDirectorySize) return false;
  std::memcpy(Sw.CurrentDirectory, full.data(), full.size());
  Sw.CurrentDirectory[full.size()] = '\0';
  return true;
}
