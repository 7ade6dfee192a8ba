// Text helpers that sdcc2dbg's readers share: lines of an input file with
// their numbers, and bounded number parsing. Internal to the library.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_types.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {

// The lines of a text, LF or CR LF ended, each without its end.
class TextLines {
 public:
  explicit TextLines(const InputText& input) : text_(input.text) {}
  bool next(std::string_view& line) {
    if (at_ >= text_.size()) return false;
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    ++number_;
    return true;
  }
  u32 number() const { return number_; }  // of the line next() gave, from 1

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  u32 number_ = 0;
};

// A preprocessor line of a C text, from its '#' at `i`: the index of the
// last character before its line end (or the text's end), `continued`
// called for each line that a backslash continues.
template <typename Continued>
std::size_t past_preprocessor_line(std::string_view text, std::size_t i, Continued continued) {
  for (; i < text.size() && text[i] != '\n'; ++i)
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continued();
    }
  return i < text.size() ? i - 1 : i;
}

// A comment of a C text from its "//" at `i`: the index of its last character.
inline std::size_t past_line_comment(std::string_view text, std::size_t i) {
  while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
  return i;
}

// A comment from its "/*" at `i`: the index of its closing '/' (or past the
// text's end), `newline` called for each line end inside it.
template <typename Newline>
std::size_t past_block_comment(std::string_view text, std::size_t i, Newline newline) {
  for (i += 2; i < text.size() && !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'); ++i)
    if (text[i] == '\n') newline();
  return i + 1;
}

// A string or character constant from its quote at `i`: the index of its
// closing quote, or of the last character before the line end that cuts
// an unterminated one.
inline std::size_t past_quoted(std::string_view text, std::size_t i) {
  const char quote = text[i];
  for (++i; i < text.size() && text[i] != quote && text[i] != '\n'; ++i)
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
  if (i < text.size() && text[i] == '\n') --i;
  return i;
}

// Decimal digits only, at most `max`; nothing for anything else.
std::optional<u32> parse_decimal(std::string_view text, u32 max);
// An optional '-', then decimal digits; the magnitude at most `max`.
std::optional<i32> parse_signed(std::string_view text, u32 max);
// Hexadecimal digits only (no prefix), at most `max`.
std::optional<u32> parse_hex(std::string_view text, u32 max);

// Which module the linker's map names as each public name's definer; empty
// when the map's text is empty.
std::map<std::string, std::string> read_map_owners(const InputText& map);
// Every name of the symbol list (`is_map` false) or of the map with its
// value, the linker's own (s__CODE, l__DATA) among them. Throws InputError.
std::vector<PublicSymbol> read_link_symbols(const InputText& symbols, bool is_map);

// Throws InputError when `input` is empty, or when its last line has no line
// end (a page break after the last one is the map's end).
void check_whole(const InputText& input);
// The bytes of the file `path`, taken as written; nothing, with `why` saying
// why ("no such file"), when it cannot be opened. Throws InputError for a
// file larger than kFileMax.
std::optional<std::string> read_input_file(const std::string& path, std::string& why);

}  // namespace sdcc2dbg
