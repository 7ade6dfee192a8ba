// The project file's text: "%"-sections, each opened by a line that holds
// only its name ("%SYS", "%OPT", ...), lines ending in CR LF, and one 0x1A
// byte after the last line. The debugger rewrites the sections it owns in
// place and the setup program rewrites the tail from "%OPT" on; both read and
// write the file through these routines, so the file has one reader and one
// writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class ProjectReadStatus {
  ok,
  open_failed,  // missing, a folder, or refused
  size_failed,  // the size could not be taken
  read_failed,  // a failed or short read
};

// Reads the whole file at `path` (a system path) into `text`, whatever its
// size. `text` is left empty unless the read succeeds.
ProjectReadStatus project_read(std::string_view path, std::string& text);

// `text` less the 0x1A bytes at its end.
std::string_view project_without_eof(std::string_view text);

// Where `name` stands as plain text at or after `from`; npos when absent.
std::size_t project_find(std::string_view text, std::string_view name, std::size_t from = 0);

// The one-line value of the section whose name starts at `at` (`name_size`
// bytes): from two bytes after the name (past its CR LF) to the next CR LF or
// the end of the text. A value that begins with "%" (the next section's name)
// is empty.
std::string_view project_line_after(std::string_view text, std::size_t at, std::size_t name_size);

// The setup sections that follow "%OPT", in the order the setup program writes them.
constexpr std::string_view kProjectSectionsAfterOptions[] = {"%DIR", "%PRJ", "%CPU", "%END"};

// The start options of a project file's text: the body of "%OPT" from the
// line after its name up to the nearest setup section after it ("%DIR",
// "%PRJ", "%CPU" or "%END"), less the CR LF that closes it.
// Empty when the text has no "%OPT", or no later section closes it. The
// debugger and the setup program both read the options through it.
std::string project_options(std::string_view text);

// What keeps a project file's text from being read whole, as both programs
// tell it. Bytes that a project file never holds are the control bytes other
// than TAB, CR, LF and the end mark 0x1A, DEL, and 0xFD to 0xFF; no byte of a
// double-byte character is one of them.
struct ProjectDamage {
  bool empty = false;       // no text at all (nothing, or only 0x1A bytes)
  bool no_options = false;  // no "%OPT" that a later setup section closes
  std::size_t bad_line = 0; // the first line with a byte no project file holds (from 1); 0: none
  std::string bad_section;  // the section that line lies in ("%SYS"); empty before the first
  bool any() const { return empty || no_options || bad_line != 0; }
};
ProjectDamage project_damage(std::string_view text);

// Writes `text` followed by one 0x1A byte through a temporary file and a
// rename, so a crash leaves the old file or the new one. `text` should not
// end in 0x1A itself (pass it through project_without_eof).
bool project_write(std::string_view path, std::string_view text);

enum class ProjectTailStatus {
  ok,
  open_failed,   // the file cannot be opened for writing (missing, a folder, write-protected)
  read_failed,   // a failed read
  no_marker,     // no marker in the file
  write_failed,  // the new file could not be written; the old one stays
};

// Rewrites the file at `path` from the first `marker` in it on (a zero byte
// before it is part of the head, as the readers take the whole file): every
// byte before the marker is kept, then `tail` and one 0x1A byte, and the file
// ends there. The file is read and written a piece at a time, so its size
// does not matter. The new file replaces the old one through a temporary file
// and a rename; where the folder refuses a new file (no write right, a
// read-only mount) and the file itself may be written, the tail is rewritten
// in place: the old tail is kept in memory and put back when the write fails.
ProjectTailStatus project_rewrite_tail(std::string_view path, std::string_view marker, std::string_view tail);
// The size of the pieces project_rewrite_tail reads and writes.
constexpr std::size_t kProjectPieceSize = 1u << 20;
