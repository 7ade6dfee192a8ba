// qorreg: prints the registry entries of the emulator's interface drivers to
// standard output. It takes no arguments. A store that isn't there, and a
// root whose store file can't be read, are named on standard error, and the
// run ends with a status other than 0.
#include <cstdio>
#include <string>

#include "qorreg/reg_dump.h"

int main() {
  std::string out;
  std::string faults;
  const int status = reg_dump_main(out, faults);
  // the listing ends without a line feed; a fault's line starts a line of its own
  if (!faults.empty()) out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  for (std::size_t at = 0; at < faults.size();) {
    const std::size_t end = faults.find('\n', at);
    const std::string line = faults.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::fprintf(stderr, "qorreg: %s\n", line.c_str());
    at = end == std::string::npos ? faults.size() : end + 1;
  }
  return status;
}
