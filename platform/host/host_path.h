// The one rule for paths as users write them and the system shows them: "/"
// and "\" both separate, a path that begins with either is absolute, there are
// no drive letters. Paths are CP932 text here, so a 0x5C byte that is the
// second byte of a double-byte character is never a separator. What the system
// shows, stores and hands to another program is in the host's form ("/");
// the backslashed form is made only where a stored file or a peer needs it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Is `c` a path separator ("/" or "\")? Callers that walk CP932 text ask only
// at the start of a character.
constexpr bool host_is_path_separator(char c) { return c == '/' || c == '\\'; }
// The position of the last separator of `path`, or npos.
std::size_t host_path_last_separator(std::string_view path);
// Does `path` begin with a separator (a full path)?
bool host_path_is_absolute(std::string_view path);
// `path` with every separator as "/": the form shown and stored.
std::string host_path_native(std::string_view path);
// `path` with every separator as "\": for a file or a program that relies on it.
std::string host_path_backslashed(std::string_view path);
// `folder` and `name` with one "/" between them; `name` alone when `folder`
// is empty.
std::string host_path_join(std::string_view folder, std::string_view name);
// The folder that holds `path`: everything before its last separator, in the
// host's form; "/" for a name in the root, empty when `path` has no separator.
std::string host_path_folder(std::string_view path);
// The last component of `path` (everything after its last separator).
std::string_view host_path_name(std::string_view path);
// `text` as one argument of a command line: in double quotes when it holds a
// blank or is empty, as it is otherwise.
std::string host_quote_argument(std::string_view text);
