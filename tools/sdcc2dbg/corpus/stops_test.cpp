// Stops and steps across the calls of a C program built by sdcc (the corpus
// program calls: small wrappers, one of which tail-jumps to another, and a
// recursion), converted by sdcc2dbg and debugged through halv80c as a user
// would: a breakpoint met by the first instruction after a resume, a step
// over a call of a function that calls itself, and a run whose stack is lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kProgram[] = "calls";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The line of calls.c that holds `text`; 0 when none does.
int line_of(const std::string& text) {
  std::istringstream in(read_file(fs::path(CORPUS_SOURCE_DIR) / kProgram / "calls.c"));
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

// The three formats sdcc2dbg writes that carry C information.
struct Route {
  const char* name;
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
};
constexpr Route kRoutes[] = {{"abs", "-a", "-XM"}, {"d01", "-d", "-XI"}, {"lsi", "-l", "-XL3"}};

// What the nth (from 1) typing of `command` printed, up to the next prompt;
// the whole transcript, to show, when it was not typed that often.
std::string nth_reply(const std::string& transcript, const std::string& command, int nth) {
  std::istringstream in(transcript);
  std::string reply;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '>') {
      if (inside) return reply;
      inside = line.substr(1) == command && --nth == 0;
    } else if (inside) {
      reply += line + "\n";
    }
  }
  return inside ? reply : "(no reply to " + command + ")\n" + transcript;
}

// A scratch folder with the program's files, where sdcc2dbg and halv80c run.
class Session {
 public:
  Session() {
    char templ[] = "/tmp/halv80-stops-XXXXXX";
    if (mkdtemp(templ) == nullptr) std::abort();
    folder_ = templ;
    for (const char* ext : {".ihx", ".cdb", ".noi", ".map"})
      fs::copy_file(fs::path(CORPUS_BUILD_DIR) / kProgram / (std::string(kProgram) + ext),
                    folder_ / (std::string(kProgram) + ext));
    fs::copy_file(fs::path(CORPUS_SOURCE_DIR) / kProgram / "calls.c", folder_ / "calls.c");
  }
  ~Session() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // sdcc2dbg with `option`; its exit status.
  int convert(const std::string& option) {
    const std::string line = "cd '" + folder_.string() + "' && '" SDCC2DBG_PATH "' " + option + " " + kProgram +
                             " > convert.txt 2>&1";
    return WEXITSTATUS(std::system(line.c_str()));
  }
  // halv80c with `switches` through the library's `backend`, typing `script`.
  std::string debug(const std::string& script, const std::string& switches, const std::string& backend = "driver") {
    std::ofstream(folder_ / "script.txt", std::ios::binary) << script << "EXIT\n";
    const std::string runner = HALV80C_PATH;
    const std::string line = "cd '" + folder_.string() + "' && PATH='" + fs::path(runner).parent_path().string() +
                             ":" + std::getenv("PATH") + "' HALV80_REGISTRY_DIR='" + (folder_ / "registry").string() +
                             "' HALV80_BACKEND=" + backend + " '" + runner + "' script.txt " + switches +
                             " > out.txt 2>&1";
    status_ = WEXITSTATUS(std::system(line.c_str()));
    return read_file(folder_ / "out.txt");
  }
  int status() const { return status_; }

 private:
  fs::path folder_;
  int status_ = 0;
};

// The value of register `name` ("S", "P", "H") in an R reply; -1 when missing.
long register_of(const std::string& reply, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex(" " + name + "=([0-9A-F]{4}) "))) return -1;
  return std::stol(m[1].str(), nullptr, 16);
}

// The source line the code pane shows at the stop ("=> CALLS.C:12:"); 0 none.
int shown_line(const std::string& reply) {
  std::smatch m;
  if (!std::regex_search(reply, m, std::regex("=> CALLS\\.C:([0-9]+):"))) return 0;
  return std::stoi(m[1].str());
}

// outer begins with its tail jump to inner, where a breakpoint waits: the
// run resumed from outer's breakpoint stops in inner, and so does the next
// run, when other calls inner (hits counts the calls that got through).
// Steps from outer's breakpoint stop there too. Through the driver entry and
// through the card's ports.
TEST(CorpusStopsTest, ABreakpointTheFirstInstructionAfterAResumeLeadsToStops) {
  const int body = line_of("hits++;");
  ASSERT_NE(body, 0);
  Session s;
  ASSERT_EQ(s.convert("-a"), 0);
  for (const char* backend : {"driver", "direct"}) {
    for (const char* step : {"G ,/W", "T", "P"}) {
      SCOPED_TRACE(std::string(backend) + " " + step);
      const std::string transcript = s.debug(
          std::string("L calls\nBP outer\nBP inner\nG ,/W\n") + step + "\n? hits\nG ,/W\n? hits\n", "-XM", backend);
      EXPECT_EQ(s.status(), 0) << transcript;
      EXPECT_NE(nth_reply(transcript, "G ,/W", 1).find("No.= 1"), std::string::npos) << transcript;
      // the step or run off outer's breakpoint: into inner, before its count
      const int nth = std::string(step) == "G ,/W" ? 2 : 1;
      const std::string into = nth_reply(transcript, step, nth);
      EXPECT_EQ(shown_line(into), body) << transcript;
      EXPECT_NE(into.find("No.= 2"), std::string::npos) << transcript;
      EXPECT_NE(nth_reply(transcript, "? hits", 1).find("(int ) 0 "), std::string::npos) << transcript;
      // the next run: inner once more, from other
      const std::string again = nth_reply(transcript, "G ,/W", nth + 1);
      EXPECT_EQ(shown_line(again), body) << transcript;
      EXPECT_NE(again.find("No.= 2"), std::string::npos) << transcript;
      EXPECT_NE(nth_reply(transcript, "? hits", 2).find("(int ) 1 "), std::string::npos) << transcript;
    }
  }
}

// Stopped in rec(3) at its recursive call (the line's second pass), with the
// breakpoint gone: P ends on the next line in the same call (SP as it was),
// although the deeper calls rec(2), rec(1) and rec(0) return to the same
// address first; so with -ST, which follows the calls instruction by
// instruction, and P over the CALL itself with the pane showing
// instructions. T goes one call deeper, to rec's first line; G @ from there
// comes back to rec(3), past the deeper returns to the same address, and
// finishes its statement there.
TEST(CorpusStopsTest, AStepOverARecursiveCallEndsInTheCallersFrame) {
  const int call = line_of("r = rec(n - 1);");
  const int next = line_of("return r + n;");
  const int first = line_of("if (n == 0)");
  ASSERT_TRUE(call && next && first);
  for (const auto& route : kRoutes) {
    Session s;
    ASSERT_EQ(s.convert(route.option), 0) << route.name;
    const std::string stop = "L calls\nBP .calls.c:" + std::to_string(call) + ",2\nG ,/W\nR\nBC *\n";
    const struct {
      const char* what;
      const char* steps;  // typed at the stop, the last of them R
      const char* more;   // more switches
      int line;           // where the pane stands afterwards, 0 on an instruction
      const char* ends;   // the command whose reply shows that
    } cases[] = {
        {"P", "P\nR\n", "", next, "P"},
        {"P with -ST", "P\nR\n", " -ST", next, "P"},
        {"P over the CALL", "U\nP 5\nR\nP\nR\n", "", 0, "P"},
        {"T", "T\nR\n", "", first, "T"},
        {"T, then G @", "T\nG @\nR\n", "", next, "G @"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(route.name) + ": " + c.what);
      const std::string transcript = s.debug(stop + c.steps, std::string(route.switches) + c.more);
      EXPECT_EQ(s.status(), 0) << transcript;
      ASSERT_EQ(shown_line(nth_reply(transcript, "G ,/W", 1)), call) << transcript;
      const std::string at_stop = nth_reply(transcript, "R", 1);
      const std::string after = nth_reply(transcript, "R", c.line != 0 ? 2 : 3);
      const long sp = register_of(after, "S");
      if (c.line == 0) {
        // P at the CALL: on behind it, SP as at the CALL
        const std::string at_call = nth_reply(transcript, "R", 2);
        EXPECT_NE(at_call.find("CALL"), std::string::npos) << transcript;
        EXPECT_EQ(register_of(after, "P"), register_of(at_call, "P") + 3) << transcript;
        EXPECT_EQ(sp, register_of(at_call, "S")) << transcript;
        continue;
      }
      const std::string step = nth_reply(transcript, c.ends, 1);
      EXPECT_EQ(shown_line(step), c.line) << transcript;
      if (c.line == next) {
        EXPECT_EQ(sp, register_of(at_stop, "S")) << transcript;
      } else {
        // one call deeper: its return address and the argument the caller saved
        EXPECT_LT(sp, register_of(at_stop, "S")) << transcript;
        EXPECT_GE(sp, register_of(at_stop, "S") - 8) << transcript;
      }
    }
  }
}

// G @ from rec(4), which main called in the middle of a line that goes on to
// call twice: the run comes back into that line and finishes main's
// statement, over the call of twice, on main's next line.
TEST(CorpusStopsTest, AReturnIntoTheMiddleOfALineFinishesTheCallersStatement) {
  const int next = line_of("hits += 100;");
  ASSERT_NE(next, 0);
  for (const auto& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Session s;
    ASSERT_EQ(s.convert(route.option), 0);
    const std::string transcript = s.debug("L calls\nBP rec\nG ,/W\nBC *\nG @\n", route.switches);
    EXPECT_EQ(shown_line(nth_reply(transcript, "G @", 1)), next) << transcript;
  }
}

// With the stack in the emulated ROM the program's calls keep no return
// address, and the break the program runs into at last none of its own: the
// run stops where nothing explains it, and says the target hung, as a step
// does.
TEST(CorpusStopsTest, ARunWithItsStackInRomReportsTheHungTarget) {
  Session s;
  ASSERT_EQ(s.convert("-a"), 0);
  const std::string transcript = s.debug("L calls\nBP rec\nG =start,/W\nBC *\nR _SP=0010\nG ,/W\n", "-XM");
  EXPECT_NE(nth_reply(transcript, "G =start,/W", 1).find("No.= 1"), std::string::npos) << transcript;
  const std::string lost = nth_reply(transcript, "G ,/W", 1);
  EXPECT_NE(lost.find("ﾀｰｹﾞｯﾄCPUがﾊﾝｸﾞｱｯﾌﾟしました"), std::string::npos) << transcript;
}

}  // namespace
