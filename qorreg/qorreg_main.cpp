// qorreg: prints the registry entries of the emulator's interface drivers to
// standard output. It takes no arguments but -h or --help, which print the
// usage; any other is refused with the usage on standard error. Faults go to
// standard error, each on a line of its own. Status: 0 after a complete
// listing (a store whose entries are none of the maker's lists nothing) and
// for the usage; 1 when a root's store file can't be read (the other roots
// are listed); 2 when the listing can't be written, or an argument is
// refused; 255 when the store isn't there or holds no entries at all. Of
// several faults the first found gives the status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "qorreg/reg_dump.h"

namespace {

constexpr int kStatusUnwritten = 2;  // standard output refused the listing
constexpr int kStatusBadArgument = 2;

constexpr std::string_view kUsage =
    "usage: qorreg [-h | --help]\n"
    "\n"
    "Lists the registry entries of the emulator's interface drivers and of the\n"
    "maker's software: every key and value whose name holds QOR, RZ7IF or WQ5IF\n"
    "(in any case), with everything below such a key, the resource lists decoded.\n"
    "It only reads the registry store, which halv80 and halv80c fill with the\n"
    "driver's entries when they start, and rz7set with its settings.\n"
    "\n"
    "The registry store is the folder\n"
    "  $HALV80_REGISTRY_DIR              when it is set and not empty, else\n"
    "  $XDG_CONFIG_HOME/halv80/registry  when XDG_CONFIG_HOME is an absolute folder,\n"
    "  $HOME/.config/halv80/registry     else,\n"
    "with one file for each root (HKEY_LOCAL_MACHINE.txt, ...).\n"
    "\n"
    "Exit status:\n"
    "  0    a complete listing (a store without the maker's entries lists nothing)\n"
    "  1    a root's store file is damaged or unreadable (the other roots are listed)\n"
    "  2    the listing cannot be written, or an argument is not -h or --help\n"
    "  255  there is no store to read, or it holds no entries at all\n";

// Writes the whole listing to standard output and flushes it; false with
// errno set when a byte of it did not get out.
bool write_listing(const std::string& out) {
  errno = 0;
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
    if (errno == 0) errno = EIO;  // a stream that failed without saying why
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
  }
  if (argc > 1) {
    std::fprintf(stderr, "qorreg: unknown argument: %s\n", argv[1]);
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return kStatusBadArgument;
  }
  std::string out;
  std::string faults;
  int status = reg_dump_main(out, faults);
  out += '\n';  // the walk starts each line with its line end; the last one ends here
  if (!write_listing(out)) {
    faults += std::string("cannot write the listing: ") + std::strerror(errno) + "\n";
    if (status == 0) status = kStatusUnwritten;
  }
  for (std::size_t at = 0; at < faults.size();) {
    const std::size_t end = faults.find('\n', at);
    const std::string line = faults.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::fprintf(stderr, "qorreg: %s\n", line.c_str());
    at = end == std::string::npos ? faults.size() : end + 1;
  }
  return status;
}
