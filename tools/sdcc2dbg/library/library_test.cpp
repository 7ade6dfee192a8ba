// sdcc's own library modules, as a user's program holds them: each program
// that the build linked of them (every module of sdcc's library sources that
// compiles for the Z80, with its debug records) converts by every route of
// sdcc2dbg without an error or a warning, keeps every module, and loads and
// runs to main in halv80c.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// A scratch copy of one program's files, where sdcc2dbg and halv80c run.
class Scratch {
 public:
  Scratch() {
    char templ[] = "/tmp/halv80-library-XXXXXX";
    if (mkdtemp(templ) == nullptr) std::abort();
    folder_ = templ;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& folder() const { return folder_; }

  // The command's status; its output (both streams) in `said`.
  int run(const std::string& command, std::string& said) const {
    const fs::path out = folder_ / "said.txt";
    const std::string line = "cd '" + folder_.string() + "' && " + command + " > '" + out.string() + "' 2>&1";
    const int status = WEXITSTATUS(std::system(line.c_str()));
    said = read_file(out);
    return status;
  }

 private:
  fs::path folder_;
};

struct Route {
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
};
constexpr Route kRoutes[] = {{"-a", "-XM"}, {"-d", "-XI"}, {"-l", "-XL3"}, {"-s", ""}};

TEST(SdccLibraryTest, EveryModuleConvertsByEveryRouteAndLoads) {
  int modules_seen = 0;
  for (int n = 1; n <= LIBRARY_PROGRAMS; ++n) {
    const std::string name = "library" + std::to_string(n);
    SCOPED_TRACE(name);
    const fs::path build = fs::path(LIBRARY_BUILD_DIR) / name;
    const std::vector<std::string> modules = lines_of(read_file(build / "modules.txt"));
    ASSERT_FALSE(modules.empty()) << build;
    modules_seen += int(modules.size());
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(route.option);
      Scratch s;
      for (const char* ext : {".ihx", ".cdb", ".noi", ".map"})
        fs::copy_file(build / (name + ext), s.folder() / (name + ext));
      fs::copy_file(fs::path(LIBRARY_SOURCE_DIR) / "library_main.c", s.folder() / "library_main.c");
      std::string said;
      EXPECT_EQ(s.run(std::string("'" SDCC2DBG_PATH "' ") + route.option + " " + name, said), 0) << said;
      EXPECT_EQ(said, "");

      // every module is in the debug files: the listing route's line file
      // names each, the text route writes a line file for each
      if (std::string(route.option) == "-l") {
        const std::string lin = read_file(s.folder() / (name + ".lin"));
        for (const std::string& m : modules)
          EXPECT_NE(lin.find("*    " + m + ".c\r\n"), std::string::npos) << m;
      } else if (std::string(route.option) == "-s") {
        for (const std::string& m : modules) EXPECT_TRUE(fs::exists(s.folder() / (m + ".c.lin"))) << m;
      }

      std::ofstream(s.folder() / "script.txt") << "L " << name << "\nBP main\nG =start,/W\nEXIT\n";
      const std::string runner = HALV80C_PATH;
      const int status = s.run("PATH='" + fs::path(runner).parent_path().string() + ":" + std::getenv("PATH") +
                                   "' HALV80_REGISTRY_DIR='" + (s.folder() / "registry").string() + "' '" + runner +
                                   "' script.txt " + route.switches,
                               said);
      EXPECT_EQ(status, 0) << said;
      EXPECT_NE(said.find("=> LIBRARY_MAIN.C:"), std::string::npos) << said;
    }
  }
  // sdcc's library has well over a hundred modules for the Z80: a build
  // that compiled only a few has lost the others
  EXPECT_GT(modules_seen, 100);
}

}  // namespace
