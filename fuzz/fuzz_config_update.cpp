// The setup program's update of the interface entry of a configuration file
// (cfg_update_file) on any file: the input up to its first NUL is the value
// the interface dialogs give (at most 64 bytes), the rest the file. The file
// is updated as QQN80.CFG, whose name makes it a configuration file, and as
// NOTES.TXT, which is only journaled.
//
// Afterwards NOTES.TXT is as it was, and every file visited is named in the
// journal change.log. QQN80.CFG keeps every line that holds no key before a
// comment, and (for a value that is not empty and holds no line end) as
// many line ends as before; a second update with the same value changes
// nothing more (for a value of printable ASCII without blanks, not empty,
// which stays one token).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "platform/host/host_ui.h"
#include "rz7set/cfg_ioset.h"
#include "rz7set/set_state.h"

namespace {

constexpr std::size_t kMaxValue = 64;

int silent_box(std::string_view, std::string_view, unsigned) { return kAnswerYes; }

// The scratch folder of this process and its current folder, also the
// install folder BIN, where the journal goes.
struct Folder {
  FuzzScratch dir;
  Folder() {
    dir.enter();
    host_set_message_box_sink(silent_box);
  }
  std::string read(std::string_view name) const {
    std::ifstream in(std::string(dir.path()) + "/" + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::size_t n = end == std::string_view::npos ? text.size() : end + 2;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

// The key stands before any comment of the line.
bool names_the_key(std::string_view line) {
  return line.substr(0, line.find(';')).find(kCfgPortKey) != std::string_view::npos;
}

// A value that the next update finds again as the token it replaces: not
// empty (the token after an empty one is the next word of the line).
bool one_token(std::string_view value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos || nul > kMaxValue) return 0;
  const std::string value(input.substr(0, nul));
  const std::string_view text = input.substr(nul + 1);
  const std::span<const u8> bytes(reinterpret_cast<const u8*>(text.data()), text.size());
  if (!folder.dir.write("QQN80.CFG", bytes) || !folder.dir.write("NOTES.TXT", bytes)) return 0;

  set_reset_state();
  MainSt.BinDir = folder.dir.system_path();
  const std::string config = folder.dir.system_path("QQN80.CFG");
  const std::string notes = folder.dir.system_path("NOTES.TXT");
  if (!cfg_update_file(notes, value) || !cfg_update_file(config, value)) std::abort();
  cfg_journal_close();

  if (folder.read("NOTES.TXT") != text) std::abort();
  const std::string updated = folder.read("QQN80.CFG");
  const std::vector<std::string_view> before = lines_of(text);
  const std::vector<std::string_view> after = lines_of(updated);
  // (A value with a line end, or an empty one between the CR and LF of a
  // lone CR and LF, makes lines of its own.)
  if (!value.empty() && value.find_first_of("\r\n") == std::string::npos) {
    if (after.size() != before.size()) std::abort();
    for (std::size_t i = 0; i < before.size(); ++i)
      if (!names_the_key(before[i]) && after[i] != before[i]) std::abort();
  }
  const std::string journal = folder.read(kCfgJournalName);
  if (journal.find("\n" + notes) == std::string::npos || journal.find("\n" + config) == std::string::npos)
    std::abort();

  if (one_token(value)) {
    if (!cfg_update_file(config, value)) std::abort();
    cfg_journal_close();
    if (folder.read("QQN80.CFG") != updated) std::abort();
  }
  set_reset_state();
  return 0;
}
