// The relay program of the corpus, by the routes with C types: its
// initialised static locals take VAL in their function and the program goes
// on with what was assigned; its file-static function is known, from another
// module, by the name X lists and K shows, and by its bare name.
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

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The line of the relay's `file` that holds `text`; 0 when none does.
int line_of(const char* file, const std::string& text) {
  std::istringstream in(read_text(fs::path(CORPUS_SOURCE_DIR) / "relay" / file));
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

struct RelayRoute {
  const char* name;
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
  const char* deliver;   // the file-static function's name as X lists it
};
constexpr RelayRoute kRoutes[] = {
    {"abs", "-a", "-XM", "_deliver"},
    {"d01", "-d", "-XI", "_deliver"},
    {"lsi", "-l", "-XL3", "deliver@link.c"},
};

// The relay converted by `route` in a scratch folder, and halv80c typing
// `script` there; the transcript.
std::string debug_relay(const RelayRoute& route, const std::string& script) {
  char templ[] = "/tmp/halv80-relay-XXXXXX";
  if (mkdtemp(templ) == nullptr) std::abort();
  const fs::path folder = templ;
  for (const char* ext : {".ihx", ".cdb", ".noi", ".map"})
    fs::copy_file(fs::path(CORPUS_BUILD_DIR) / "relay" / (std::string("relay") + ext), folder / ("relay" + std::string(ext)));
  for (const auto& e : fs::directory_iterator(fs::path(CORPUS_SOURCE_DIR) / "relay"))
    fs::copy_file(e.path(), folder / e.path().filename());
  std::ofstream(folder / "script.txt", std::ios::binary) << script << "EXIT\n";
  const std::string runner = HALV80C_PATH;
  const std::string line = "cd '" + folder.string() + "' && '" SDCC2DBG_PATH "' " + route.option +
                           " relay > out.txt 2>&1 && PATH='" + fs::path(runner).parent_path().string() + ":" +
                           std::getenv("PATH") + "' HALV80_REGISTRY_DIR='" + (folder / "registry").string() + "' '" +
                           runner + "' script.txt " + route.switches + " >> out.txt 2>&1";
  const int status = WEXITSTATUS(std::system(line.c_str()));
  std::string transcript = read_text(folder / "out.txt");
  if (status != 0) transcript += "\n(status " + std::to_string(status) + ")";
  std::error_code ec;
  fs::remove_all(folder, ec);
  return transcript;
}

// What each typed command printed, in order: (command, text).
std::vector<std::pair<std::string, std::string>> typed_replies(const std::string& transcript) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') out.emplace_back(line.substr(1), "");
    else if (!out.empty() && !line.empty()) out.back().second += line + "\n";
  }
  return out;
}

// The reply to the nth (from 1) typing of `command`.
std::string reply(const std::string& transcript, const std::string& command, int nth = 1) {
  for (const auto& [typed, text] : typed_replies(transcript))
    if (typed == command && --nth == 0) return text;
  return "(no reply to " + command + ")";
}

// VAL on an initialised static local, at its function's stop: the next call
// starts from the assigned value, and `?` shows what the program made of it.
TEST(CorpusRelayTest, InitialisedStaticLocalsTakeValAndTheProgramGoesOnWithIt) {
  const int in_feed = line_of("main.c", "/*@1,2 ");
  const int in_deliver = line_of("link.c", "/*@3,4 ");
  ASSERT_TRUE(in_feed && in_deliver);
  for (const RelayRoute& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const std::string t = debug_relay(
        route, "L relay\nBP .main.c:" + std::to_string(in_feed) + "\nBP .link.c:" + std::to_string(in_deliver) +
                   "\nG ,/W\nVAL gap=20\nVAL total=-5\nG ,/W\n? got.gap\n? gap\n? got.total\n? total\n"
                   "G ,/W\nVAL count=64\nG ,/W\n? got.count\n? count\n");
    // feed(4) found gap 20 + 3 and total -5 + 23; deliver found count 64 + 1
    const struct {
      const char* seen;  // what the program read into got
      const char* now;   // the local itself
      const char* value;
    } checks[] = {{"? got.gap", "? gap", " 23 (0x17)"},
                  {"? got.total", "? total", " 18 (0x12)"},
                  {"? got.count", "? count", " 65 (0x41)"}};
    for (const auto& c : checks) {
      EXPECT_NE(reply(t, c.seen).find(c.value), std::string::npos) << c.seen << "\n" << t;
      EXPECT_EQ(reply(t, c.now), reply(t, c.seen)) << c.now;
    }
  }
}

// Stopped in main.c, outside the file-static function's module: the name X
// lists is the one K shows, and BP, U and G take it; BP takes the bare name.
TEST(CorpusRelayTest, AFileStaticFunctionIsNamedFromAnotherModuleAsXAndKShowIt) {
  const int in_feed = line_of("main.c", "/*@1,2 ");
  const int head = line_of("link.c", "static unsigned char deliver(");
  ASSERT_TRUE(in_feed && head);
  for (const RelayRoute& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const std::string n = route.deliver;
    const std::string t = debug_relay(route, "L relay\nBP .main.c:" + std::to_string(in_feed) +
                                                 "\nG ,/W\nX *deliver*\nBC *\nBP deliver\nBP\nBC *\nBP " + n +
                                                 "\nBP\nBC *\nU " + n + "\nG " + n + "\nK\n");
    const std::string listed = reply(t, "X *deliver*");
    ASSERT_EQ(listed.size(), 4 + 1 + n.size() + 1) << listed;  // "AAAA name"
    EXPECT_EQ(listed.substr(5), n + "\n");
    const std::string address = listed.substr(0, 4);
    EXPECT_EQ(reply(t, "BP deliver"), "");
    EXPECT_EQ(reply(t, "BP " + n), "");
    // each sets its breakpoint on the function's first byte
    const std::string at = "LINK.C:" + std::to_string(head);
    EXPECT_NE(reply(t, "BP", 1).find(at), std::string::npos) << reply(t, "BP", 1);
    EXPECT_NE(reply(t, "BP", 2).find(at), std::string::npos) << reply(t, "BP", 2);
    EXPECT_EQ(reply(t, "U " + n).rfind("   " + n + ":\n", 0), 0u) << reply(t, "U " + n);
    // the stop, shown by its line, or by its address in U's instruction mode
    const std::string stop = reply(t, "G " + n);
    EXPECT_TRUE(stop.find("=> " + at + ":") != std::string::npos || stop.find("=> " + address + " ") != std::string::npos)
        << stop;
    // the newest call, as K shows it
    const std::string k = reply(t, "K");
    const std::size_t last = k.rfind('\n', k.size() - 2);
    const std::string newest = k.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(newest.rfind(" " + n + "(", 0), 0u) << k;
  }
}

}  // namespace
