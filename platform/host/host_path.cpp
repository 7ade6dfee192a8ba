// Paths as users write them: both separators, the host's form shown.
#include "platform/host/host_path.h"

#include "platform/host/host_text.h"

namespace {

// `path` with each separator replaced by `to`, double-byte characters kept.
std::string with_separator(std::string_view path, char to) {
  std::string out(path);
  // Stepping by the character's length moves past the second byte of a double-byte character, so
  // only bytes that start a character are tested.
  for (std::size_t i = 0; i < out.size(); i += host_cp932_unit_length(out, i))
    if (host_is_path_separator(out[i])) out[i] = to;
  return out;
}

}  // namespace

std::size_t host_path_last_separator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  // Each separator found replaces the previous one, so the position left is that of the last one.
  for (std::size_t i = 0; i < path.size(); i += host_cp932_unit_length(path, i))
    if (host_is_path_separator(path[i])) last = i;
  return last;
}

bool host_path_is_absolute(std::string_view path) { return !path.empty() && host_is_path_separator(path[0]); }

std::string host_path_native(std::string_view path) { return with_separator(path, '/'); }
std::string host_path_backslashed(std::string_view path) { return with_separator(path, '\\'); }

std::string host_path_join(std::string_view folder, std::string_view name) {
  std::string out = host_path_native(folder);
  // A folder that already ends in a separator gets no second one: "a\" and "b" give "a/b", since
  // "\" has become "/" by then.
  if (!out.empty() && out.back() != '/') out += '/';
  out += host_path_native(name);
  return out;
}

std::string host_path_folder(std::string_view path) {
  const std::size_t cut = host_path_last_separator(path);
  if (cut == std::string_view::npos) return {};
  // Without this case, "\x" would give an empty folder, the same result as a path with no
  // separator.
  if (cut == 0) return "/";  // a name in the root
  return host_path_native(path.substr(0, cut));
}

std::string_view host_path_name(std::string_view path) {
  const std::size_t cut = host_path_last_separator(path);
  // A trailing separator gives an empty name: "a/b/" gives "".
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string host_quote_argument(std::string_view text) {
  // Only a space or a tab counts as a blank here.
  if (!text.empty() && text.find_first_of(" \t") == std::string_view::npos) return std::string(text);
  return "\"" + std::string(text) + "\"";
}
