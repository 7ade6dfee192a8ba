// Breakpoints with pass counts met inside the calls that T, P and G go over
// (the corpus program passes: a function called twice, and a recursion),
// converted by sdcc2dbg and debugged through halv80c as a user would. A
// breakpoint's pass that does not count down to a stop is no stop: a step
// over the call goes on to its own end, and a run goes on without printing a
// position. A stop of any kind reloads every pass count. Where each case
// ends is checked against where a plain G ,/W from the start stops with the
// same breakpoint, which counts its passes without stepping.
#include <gtest/gtest.h>

#include "corpus_session.h"

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::ReplyCursor;
using corpus::Session;

const char kProgram[] = "passes";

fs::path source_dir() { return fs::path(CORPUS_SOURCE_DIR) / kProgram; }

// The line of pc.c that holds `text`, as text for a command; "0" when none does.
std::string line_of(const std::string& text) {
  std::istringstream in(corpus::read_file(source_dir() / "pc.c"));
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(text) != std::string::npos) return std::to_string(number);
  }
  return "0";
}

// PC and SP of an R reply ("P=0212 S=FEFA"); empty when missing.
std::string pc_and_sp(const std::string& reply) {
  std::smatch p, s;
  if (!std::regex_search(reply, p, std::regex(" P=([0-9A-F]{4}) ")) ||
      !std::regex_search(reply, s, std::regex(" S=([0-9A-F]{4}) ")))
    return {};
  return "P=" + p[1].str() + " S=" + s[1].str();
}

// The pass column of breakpoint 1 in a BP list; -1 when it is not listed.
int pass_of_first(const std::string& list) {
  std::smatch m;
  if (!std::regex_search(list, m, std::regex(R"((^|\n) *1 +[ED] +\S+ +([0-9]+) )"))) return -1;
  return std::stoi(m[2].str());
}

// How many rows of a reply show a stop position ("=> ...").
int position_rows(const std::string& reply) {
  int rows = 0;
  std::istringstream in(reply);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("=> ", 0) == 0) ++rows;
  return rows;
}

// The commands of a script, one a line.
std::vector<std::string> commands_of(const std::string& script) {
  std::vector<std::string> out;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

class CorpusPassesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new Session(kProgram);
    session_->place(fs::path(CORPUS_BUILD_DIR) / kProgram, source_dir());
    ASSERT_EQ(session_->convert("-a"), 0) << session_->convert_output();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // Where a plain G ,/W from the start stops with breakpoint `bp` (none:
  // the program's end): PC and SP.
  std::string reference(const std::string& bp) {
    auto known = references_.find(bp);
    if (known != references_.end()) return known->second;
    const std::string script = "L passes\n" + (bp.empty() ? "" : "BP " + bp + "\n") + "G ,/W\nR\n";
    const std::string transcript = session_->debug(script, "-XM");
    const std::string at = pc_and_sp(ReplyCursor(transcript).next("R"));
    EXPECT_FALSE(at.empty()) << transcript;
    return references_[bp] = at;
  }

  static Session* session_;
  std::map<std::string, std::string> references_;
};

Session* CorpusPassesTest::session_ = nullptr;

// Each case stops the program at a line, sets one breakpoint with a count,
// types its steps and ends with R and BP: the target stands where the plain
// run from the start stops with breakpoint `ends` ("" the program's end),
// the breakpoint's pass column shows the passes left to its next stop (its
// count again after a stop), and each step or run printed one position.
TEST_F(CorpusPassesTest, PassesInsideCallsAreNoStopsOfStepsAndRuns) {
  const std::string first_call = line_of("    age();");  // the first of the two
  const std::string after_call = line_of("hits = 1;");
  const std::string second_call = std::to_string(std::stoi(after_call) + 1);
  const std::string recursion = line_of("hits = depth(4);");
  const std::string deeper = line_of("return depth(i - 1) + 1;");
  ASSERT_NE(first_call, "0");
  ASSERT_NE(recursion, "0");
  ASSERT_NE(deeper, "0");
  const auto at = [](const std::string& line) { return "BP .pc.c:" + line + "\nG ,/W\nBC *\n"; };
  const std::string at_first_call = at(first_call);
  const struct {
    const char* what;
    std::string start;  // after L: commands that stop the target where the case starts
    const char* bp;     // the breakpoint with its count
    std::string steps;  // typed then, one a line
    std::string ends;   // the breakpoint whose plain run stops where the case ends
    int pass;           // the pass column afterwards
    const char* more = "";  // more switches
  } cases[] = {
      // a step over the call: the entry's pass counts, the step ends behind the call
      {"P over the first call, count 2", at_first_call, "age,2", "P", ".pc.c:" + after_call, 1},
      {"P over the first call, count 3", at_first_call, "age,3", "P", ".pc.c:" + after_call, 2},
      {"P with -ST, count 2", at_first_call, "age,2", "P", ".pc.c:" + after_call, 1, " -ST"},
      {"P over the CALL instruction", at_first_call, "age,2", "U\nP", ".pc.c:" + after_call, 1},
      {"P over the first call, then G", at_first_call, "age,2", "P\nG ,/W", "age,2", 2},
      {"P over both calls, count 2", at_first_call, "age,2", "P\nP\nP", "age,2", 2},
      {"P over both calls, count 3", at_first_call, "age,3", "P\nP\nP", ".pc.c:" + recursion, 1},
      // a step into the call ends there as a step: the pass still counts
      {"T into the first call", at_first_call, "age,2", "T", "age", 1},
      {"T into the CALL instruction", at_first_call, "age,2", "U\nT", "age", 1},
      // runs
      {"G", at_first_call, "age,2", "G ,/W", "age,2", 2},
      {"G to the next line", at_first_call, "age,2", "G .pc.c:" + after_call, ".pc.c:" + after_call, 2},
      {"G to the next line, then G", at_first_call, "age,2", "G .pc.c:" + after_call + "\nG ,/W", "", 1},
      {"G to the line after the second call", at_first_call, "age,3", "G .pc.c:" + recursion, ".pc.c:" + recursion, 3},
      {"G from a stop at the second call", at(second_call), "age,2", "G ,/W", "", 1},
      // through the recursion
      {"P over the recursion, count 3", at(recursion), "depth,3", "P", "depth,3", 3},
      {"P over the recursion, count 2", at(recursion), "depth,2", "P", "depth,2", 2},
      {"P over the recursive CALL", at(recursion), "depth,3", "U\nP\nP", "depth,3", 3},
      {"P over a deeper call", "BP depth\nG ,/W\nBC *\nG .pc.c:" + deeper + "\n", "depth,3", "P", "depth,4", 3},
      {"T into the recursion", at(recursion), "depth,2", "T\nG ,/W", "depth,2", 2},
      {"G @ past the deeper entries", "BP depth\nG ,/W\nBC *\n", "depth,2", "G @", "depth,3", 2},
      {"G @ out of the recursion", "BP depth,4\nG ,/W\nBC *\n", "depth,2", "G @\nG ,/W", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string script = "L passes\n" + c.start + "BP " + c.bp + "\n" + c.steps + "\nR\nBP\n";
    const std::string transcript = session_->debug(script, std::string("-XM") + c.more);
    EXPECT_EQ(session_->status(), 0) << transcript;
    ReplyCursor replies(transcript);
    for (const std::string& command : commands_of(c.steps)) {
      const std::string reply = replies.next(command);
      if (command == "U") continue;  // lists the code pane whole
      EXPECT_EQ(position_rows(reply), 1) << command << "\n" << transcript;
    }
    EXPECT_EQ(pc_and_sp(replies.next("R")), reference(c.ends)) << transcript;
    EXPECT_EQ(pass_of_first(replies.next("BP")), c.pass) << transcript;
  }
}

// A run that passes a counting breakpoint on its way to a stop prints only
// the stop's position: with a second breakpoint, to G's stop address, and
// out of the recursion with G @, whose deeper returns pass its address too.
TEST_F(CorpusPassesTest, ARunPrintsOnlyWhereItStops) {
  const std::string after_call = line_of("hits = 1;");
  const std::string recursion = line_of("hits = depth(4);");
  const struct {
    const char* what;
    std::string script;  // after L; its last command is the run
    std::string shown;   // the one position printed, from its start
  } cases[] = {
      {"two breakpoints", "BP .pc.c:" + after_call + "\nG ,/W\nBC *\nBP age,2\nBP .pc.c:" + recursion + "\nG ,/W",
       "=> PC.C:" + recursion + ":"},
      {"G's stop address", "BP .pc.c:" + line_of("    age();") + "\nG ,/W\nBC *\nBP age,2\nG .pc.c:" + after_call,
       "=> PC.C:" + after_call + ":"},
      {"G @ from the deepest call but one", "BP depth,4\nG ,/W\nBC *\nG @", ""},
      {"G @ with a counting breakpoint", "BP depth,4\nG ,/W\nBC *\nBP depth,2\nG @", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string transcript = session_->debug("L passes\n" + c.script + "\n", "-XM");
    const std::vector<std::string> commands = commands_of(c.script);
    ReplyCursor replies(transcript);
    std::string reply;
    for (const std::string& command : commands) reply = replies.next(command);
    EXPECT_EQ(position_rows(reply), 1) << transcript;
    EXPECT_NE(reply.find(c.shown), std::string::npos) << transcript;
  }
}

}  // namespace
