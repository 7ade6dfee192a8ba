// qorreg: prints the registry entries of the emulator's interface drivers to
// standard output. It takes no arguments. Faults go to standard error, each
// on a line of its own. Status: 0 after a complete listing (a store whose
// entries are none of the maker's lists nothing); 1 when a root's store file
// can't be read (the other roots are listed); 2 when the listing can't be
// written; 255 when the store isn't there or holds no entries at all. Of
// several faults the first found gives the status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qorreg/reg_dump.h"

namespace {

constexpr int kStatusUnwritten = 2;  // standard output refused the listing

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

int main() {
  std::string out;
  std::string faults;
  int status = reg_dump_main(out, faults);
  // the listing ends without a line feed; a fault's line starts a line of its own
  if (!faults.empty()) out += '\n';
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
