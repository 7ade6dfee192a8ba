// G's call trace (OPTION 2) of a program of functions of every result type,
// built in both calling conventions, against what a host C compiler computes
// for the same sources. The results program's main marks each call with a
// comment "@result NAME SHOWN VAR"; the test builds the sources on the host
// with each mark turned into a statement that prints VAR, runs that, then
// traces the sdcc builds through halv80c: every "return" the trace prints
// for a function must show the host's value of that call, or no value —
// never another one, and none for a void function. Under -XM every value is
// shown. The toolchain of -XI takes no trace mode: there G runs plainly,
// and nothing the run prints may be a wrong value. The command's reply
// shows the program counter's row once, at the stop, after all of the
// trace's lines.
#include <gtest/gtest.h>

#include "corpus_session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::read_file;
using corpus::ReplyCursor;
using corpus::Session;

// One mark: the function called on its line, how the trace shows its result
// (byte, word, long, ulong, float, void) and the variable that took it.
struct Mark {
  std::string function, shown, variable;
};

const std::regex kMark(R"(/\*@result\s+(\w+)\s+(\w+)(?:\s+(\w+))?\s*@\*/)");

std::map<std::string, Mark> marks_of(const std::vector<fs::path>& sources) {
  std::map<std::string, Mark> out;
  corpus::each_mark(sources, kMark, [&](const std::string&, int, const std::smatch& m) {
    out[m[1]] = {m[1], m[2], m[3]};
  });
  return out;
}

// The host's results: for each function, the values its calls returned, in
// the order of the calls. Empty, with `error` set, when the host build fails.
std::map<std::string, std::vector<double>> host_results(const std::vector<fs::path>& sources, const fs::path& dir,
                                                        std::string& error) {
  // each mark a statement that prints the function's name and the variable's value
  const std::string printed = corpus::host_output(
      sources, dir, kMark, "void hc_result(const char *function, double value);",
      [](const std::smatch& m) {
        const std::string value = m[3].matched ? "(double)(" + m[3].str() + ")" : "0";
        return "hc_result(\"" + m[1].str() + "\", " + value + ");";
      },
      "void hc_result(const char *function, double value) { printf(\"%s\\t%.17g\\n\", function, value); }", error);
  if (!error.empty()) return {};
  std::map<std::string, std::vector<double>> out;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) out[line.substr(0, tab)].push_back(std::stod(line.substr(tab + 1)));
  }
  return out;
}

// Whether the value the trace printed (empty: none) is the host's, as the
// trace shows a result of that kind: a word of hexadecimal digits (a byte
// zero-extended), a long by its decimal number before its hexadecimal form,
// a float in the debugger's six digits.
bool same_value(const std::string& shown, const std::string& kind, double host) {
  char expected[64];
  if (kind == "byte" || kind == "word") {
    const long long mask = kind == "byte" ? 0xFF : 0xFFFF;
    std::snprintf(expected, sizeof expected, "%04llX", static_cast<long long>(host) & mask);
    return shown == expected;
  }
  if (kind == "float") {
    std::snprintf(expected, sizeof expected, "%.6e", host);
    return shown == expected;
  }
  // long, ulong: "N (0xH)"
  std::snprintf(expected, sizeof expected, "%lld (0x", static_cast<long long>(host));
  return shown.rfind(expected, 0) == 0;
}

struct Route {
  const char* name;
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
  bool traces;           // the toolchain takes OPTION 2
};
constexpr Route kRoutes[] = {{"abs", "-a", "-XM", true}, {"d01", "-d", "-XI", false}};

// A function of variable arguments takes its first one on the stack, as one
// marked __sdcccall(0) does, which returns elsewhere: in a program of the
// default convention its result is left out.
bool undecided(const std::string& program, const std::string& function) {
  return program == std::string("results") && function == "sum_of";
}

TEST(CorpusTraceTest, EveryTracedResultIsTheHostCompilersOrLeftOut) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "results";
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  const std::map<std::string, Mark> marks = marks_of(sources);
  ASSERT_FALSE(marks.empty());
  std::string error;
  Session host_session("results");
  const std::map<std::string, std::vector<double>> host = host_results(sources, host_session.run() / "host", error);
  ASSERT_TRUE(error.empty()) << error;
  for (const auto& [name, mark] : marks) ASSERT_FALSE(host.count(name) == 0) << "the host never called " << name;

  const std::regex entry(R"(^( *)_(\w+)\()"), result(R"(^( *)return(?: (.*))?$)");
  for (const char* program : {"results", "results0"}) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(program) + " " + route.name);
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, source_dir);
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      const std::string transcript = s.debug("L " + std::string(program) + "\nOPTION 2\nG ,/W\n", route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      const std::string reply = ReplyCursor(transcript).next("G ,/W");

      // the calls open, by their indentation; a return two blanks deeper
      // than a call's line is that call's (a call that never returned, as
      // one left by a tail jump, is passed over)
      std::vector<std::pair<std::size_t, std::string>> open;
      std::map<std::string, std::size_t> returned;  // per function: its returns read
      int right = 0, left_out = 0, pc_rows = 0;
      bool after_stop_row = false;
      std::istringstream lines(reply);
      for (std::string line; std::getline(lines, line);) {
        if (line.rfind("=> ", 0) == 0) {
          ++pc_rows;
          after_stop_row = true;
          continue;
        }
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
          EXPECT_FALSE(after_stop_row) << "a call after the stop's row:\n" << reply;
          open.emplace_back(m[1].length(), m[2]);
          continue;
        }
        if (!std::regex_match(line, m, result)) continue;
        EXPECT_FALSE(after_stop_row) << "a return after the stop's row:\n" << reply;
        const std::size_t depth = m[1].length();
        while (!open.empty() && open.back().first + 2 > depth) open.pop_back();
        ASSERT_FALSE(open.empty() || open.back().first + 2 != depth) << "a return of no call: " << line << "\n"
                                                                      << reply;
        const std::string function = open.back().second;
        open.pop_back();
        const auto mark = marks.find(function);
        if (mark == marks.end()) continue;  // a function of the start-up's
        const std::vector<double>& values = host.at(function);
        const std::size_t call = returned[function]++;
        ASSERT_LT(call, values.size()) << function << " returned more often than on the host:\n" << reply;
        SCOPED_TRACE(function + " call " + std::to_string(call + 1));
        const std::string shown = m[2].matched ? m[2].str() : "";
        if (mark->second.shown == "void") {
          EXPECT_EQ(shown, "") << "a value of a void function";
          continue;
        }
        if (undecided(program, function)) {
          EXPECT_EQ(shown, "") << "a value where the convention is not known";
          continue;
        }
        if (shown.empty()) {
          ++left_out;
          continue;
        }
        if (same_value(shown, mark->second.shown, values[call]))
          ++right;
        else
          ADD_FAILURE() << shown << " where the host has " << values[call];
      }
      EXPECT_EQ(pc_rows, 1) << reply;
      std::printf("%s %s: %d right, %d left out\n", program, route.name, right, left_out);
      if (route.traces) {
        // every call traced, every result shown
        for (const auto& [name, values] : host) EXPECT_EQ(returned[name], values.size()) << name;
        EXPECT_EQ(left_out, 0) << reply;
      }
    }
  }
}

// A traced G that stops at a breakpoint on the instruction right after a
// call (the line after `store(k);` begins at store's return address) shows
// that call's return before it stops.
TEST(CorpusTraceTest, AReturnIsShownWhereABreakpointStopsTheTrace) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "results";
  int line = 0;
  corpus::each_mark(corpus::c_sources(source_dir), std::regex(R"(/\*@result next_count )"),
                    [&](const std::string&, int n, const std::smatch&) { line = n; });
  ASSERT_NE(line, 0);
  Session s("results");
  s.place(fs::path(CORPUS_BUILD_DIR) / "results", source_dir);
  ASSERT_EQ(s.convert("-a"), 0) << s.convert_output();
  const std::string transcript =
      s.debug("L results\nOPTION 2\nBP .main.c:" + std::to_string(line) + "\nG ,/W\n", "-XM");
  const std::string reply = ReplyCursor(transcript).next("G ,/W");
  const std::size_t store = reply.find("_store(");
  const std::size_t stop = reply.find("\n=> ");
  ASSERT_NE(store, std::string::npos) << reply;
  ASSERT_NE(stop, std::string::npos) << reply;
  // the rows from store's call to the stop: its call, then its return (a
  // void one: "return" alone, two blanks deeper)
  std::istringstream rows(reply.substr(store, stop - store));
  std::vector<std::string> lines;
  for (std::string row; std::getline(rows, row);) lines.push_back(row);
  ASSERT_EQ(lines.size(), 2u) << reply;
  const std::size_t depth = reply.rfind('\n', store) == std::string::npos ? store : store - reply.rfind('\n', store) - 1;
  EXPECT_EQ(lines[1], std::string(depth + 2, ' ') + "return") << reply;
}

// The backtrace of a call under a function that another one jumped to at
// its end (twice_plus jumps to plus_one, which calls add_two): plus_one
// returns to main, where twice_plus was called.
TEST(CorpusTraceTest, TheBacktracePassesAFunctionReachedByAJump) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "results";
  Session s("results");
  s.place(fs::path(CORPUS_BUILD_DIR) / "results", source_dir);
  ASSERT_EQ(s.convert("-a"), 0) << s.convert_output();
  const std::string transcript = s.debug("L results\nBP add_two\nG ,/W\nK\n", "-XM");
  const std::string k = ReplyCursor(transcript).next("K");
  EXPECT_TRUE(std::regex_search(k, std::regex(R"(^ _main\+\w+\(\)\n _plus_one\+\w+\(x=\?\)\n _add_two\(x=)"))) << k;
}

// The backtrace from a routine of sdcc's library that another one called
// (the float multiplication calls the long one), where the debug
// information describes neither: the caller is a frame of its own, found by
// the return address at the routine's SP, and the walk goes on through it to
// the C function that multiplied.
TEST(CorpusTraceTest, TheBacktraceGoesThroughLibraryCode) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "logger";
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Session s("logger");
    s.place(fs::path(CORPUS_BUILD_DIR) / "logger", source_dir);
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug("L logger\nBP ___muluint2ulong\nG ,/W\nK\n", route.switches);
    const std::string k = ReplyCursor(transcript).next("K");
    EXPECT_TRUE(std::regex_search(
        k, std::regex(R"(^ _main\+\w+\(\)\n _fconv\+\w+\([^)\n]*\)\n ___fsmul\+\w+\(\)\n ___muluint2ulong\(\)\n)")))
        << k;
  }
}

}  // namespace
