// The corpus: real C programs of several modules, built by sdcc, converted by
// sdcc2dbg and debugged through halv80c as a user would. Each program marks
// its check points in its source with a comment
//
//     /*@1,3 n=got.n head->value=got.v @*/
//
// on the line where the debugger stops (a breakpoint at that line), the
// numbers saying at which stops of the run, in order, the line is reached,
// and each pair an expression and one the program stored its value in
// beforehand. At every stop `? expr` must print what `? stored` prints: the
// same type and value (an aggregate's address aside), in each route that has
// C types (.abs, .d01, the listing), unless the route's format cannot hold
// the variable or member (then the debugger does not know it). The backtrace
// at each stop of the panel program must list the calls a table below gives.
#include <gtest/gtest.h>

#include "corpus_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::read_file;
using corpus::Session;
using corpus::upper;

// One check point of a program's source.
struct Pair {
  std::string expr, stored;
};
struct CheckPoint {
  std::string file;  // the source's name, as the debug information names it
  int line = 0;
  std::vector<int> stops;  // at which stops of the run (1-based)
  std::vector<Pair> pairs;
};

std::vector<CheckPoint> check_points(const fs::path& folder) {
  std::vector<CheckPoint> out;
  static const std::regex marker(R"(/\*@([0-9,]+)\s+(.*?)\s*@\*/)");
  corpus::each_mark(corpus::c_sources(folder), marker, [&](const std::string& file, int line, const std::smatch& m) {
    CheckPoint c;
    c.file = file;
    c.line = line;
    std::istringstream stops(m[1].str());
    for (std::string n; std::getline(stops, n, ',');) c.stops.push_back(std::stoi(n));
    std::istringstream pairs(m[2].str());
    for (std::string p; pairs >> p;) {
      const std::size_t eq = p.find('=');
      c.pairs.push_back({p.substr(0, eq), p.substr(eq + 1)});
    }
    out.push_back(c);
  });
  return out;
}

using corpus::Reply;
using corpus::replies;

// What the nth (from 1) typing of `command` printed; the whole transcript,
// to show, when it was not typed that often.
std::string nth_reply(const std::string& transcript, const std::string& command, int nth) {
  for (const Reply& r : replies(transcript))
    if (r.command == command && --nth == 0) return r.text;
  return "(no reply to " + command + ")\n" + transcript;
}

// The value part of a `?` reply: an aggregate's "@address" is dropped, so
// that two variables of one type and value print alike.
std::string value_text(const std::string& reply) {
  static const std::regex address(R"(@[0-9A-F]{4} )");
  std::string text = std::regex_replace(reply, address, "");
  while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct Route {
  const char* name;
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
  bool registers;        // the format holds a variable that lives in a register or register pair
  bool bit_fields;       // the format holds a struct's bit fields
  bool arguments;        // the backtrace shows each call's parameters
};
constexpr Route kAbs{"abs", "-a", "-XM", true, true, true};
constexpr Route kD01{"d01", "-d", "-XI", false, true, true};
constexpr Route kLsi{"lsi", "-l", "-XL3", false, false, true};
constexpr Route kText{"sym", "-s", "", false, false, false};  // symbols and lines, no types

// The registers sdcc keeps a variable of a function in, as its .cdb names
// them ("[e,d]"); "" for one in memory. `function` "" means any function.
std::string registers_of(const std::string& cdb, const std::string& name, const std::string& function = "") {
  const std::string scope = function.empty() ? "[^$]*" : "[^.$]*\\." + function;
  const std::regex record("^S:L" + scope + "\\$" + name + "\\$[^(]*\\([^)]*\\),R,0,0,(\\[[^\\]]*\\])");
  std::istringstream in(cdb);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, record)) return m[1].str();
  }
  return "";
}

// Does the route's format hold a variable that sdcc keeps in `registers`?
bool held(const std::string& registers, const Route& route) {
  static const std::set<std::string> kHeld = {"[a]",   "[b]",   "[c]",   "[d]",   "[e]",       "[h]",
                                              "[l]",   "[c,b]", "[e,d]", "[l,h]", "[iyl,iyh]", "[ixl,ixh]"};
  return registers.empty() || (route.registers && kHeld.count(registers) != 0);
}

// Does sdcc keep a local variable called `name` where the route's format
// cannot say (a register, for a format without register variables; two
// registers that make no register pair; a long in two pairs; nowhere)?
// Such a variable is left out of the debug file, so the debugger does not
// know it.
bool left_out(const std::string& cdb, const std::string& name, const Route& route) {
  const std::regex record("^S:L[^$]*\\$" + name + "\\$[^(]*\\([^)]*\\),R,0,0,(\\[[^\\]]*\\])");
  std::istringstream in(cdb);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, record) && !held(m[1].str(), route)) return true;
  }
  return false;
}

// Does the expression select a struct member that is a bit field, in a route
// whose format has none (a member there is a whole type at a byte offset)?
bool bit_field_left_out(const std::string& cdb, const std::string& expr, const Route& route) {
  if (route.bit_fields) return false;
  static const std::regex member(R"((\.|->)([A-Za-z_][A-Za-z_0-9]*))");
  for (std::sregex_iterator it(expr.begin(), expr.end(), member), end; it != end; ++it) {
    const std::regex record("\\(\\{[0-9]+\\}S:S\\$" + (*it)[2].str() + "\\$[^(]*\\(\\{[0-9]+\\}SB");
    if (std::regex_search(cdb, record)) return true;
  }
  return false;
}

// The identifier an expression starts with, after its prefix operators.
std::string root_name(std::string expr) {
  expr.erase(0, expr.find_first_not_of("*&("));
  std::size_t end = 0;
  while (end < expr.size() && (std::isalnum(static_cast<unsigned char>(expr[end])) || expr[end] == '_')) ++end;
  return expr.substr(0, end);
}

struct Program {
  const char* name;
  const char* sources;  // folder of corpus/
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Names for gtest's listing of the cases.
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

std::string case_name(const testing::TestParamInfo<std::tuple<Program, Route>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every check point of a program: converted, loaded, run from stop to stop,
// each pair compared.
class CorpusTest : public testing::TestWithParam<std::tuple<Program, Route>> {};

TEST_P(CorpusTest, EveryCheckedVariablePrintsWhatTheProgramStored) {
  const auto& [program, route] = GetParam();
  Session s(program.name);
  s.place(fs::path(CORPUS_BUILD_DIR) / program.name, fs::path(CORPUS_SOURCE_DIR) / program.sources);
  ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();

  const std::vector<CheckPoint> points = check_points(fs::path(CORPUS_SOURCE_DIR) / program.sources);
  ASSERT_FALSE(points.empty());
  std::map<int, const CheckPoint*> by_stop;
  for (const CheckPoint& c : points)
    for (int n : c.stops) by_stop[n] = &c;
  ASSERT_EQ(by_stop.rbegin()->first, int(by_stop.size())) << "stops are numbered 1..n";

  std::string script = "L " + std::string(program.name) + "\n";
  for (const CheckPoint& c : points) script += "BP ." + c.file + ":" + std::to_string(c.line) + "\n";
  for (const auto& [n, c] : by_stop) {
    script += "G ,/W\n";
    for (const Pair& p : c->pairs) script += "? " + p.expr + "\n? " + p.stored + "\n";
  }
  const std::string transcript = s.debug(script, route.switches);
  EXPECT_EQ(s.status(), 0) << transcript;

  const std::vector<Reply> all = replies(transcript);
  const std::string cdb = read_file(s.run() / (std::string(program.name) + ".cdb"));
  const std::string unknown = "Ｃの変数が見つかりません";
  std::vector<std::string> left;  // variables the format cannot hold, which the debugger does not know
  std::size_t at = 0;
  const auto next = [&](const std::string& command) -> const Reply* {
    while (at < all.size() && all[at].command != command) ++at;
    return at < all.size() ? &all[at++] : nullptr;
  };
  for (const auto& [n, c] : by_stop) {
    SCOPED_TRACE("stop " + std::to_string(n) + " at " + c->file + ":" + std::to_string(c->line));
    const Reply* go = next("G ,/W");
    ASSERT_NE(go, nullptr) << transcript;
    const std::string where = "=> " + upper(c->file) + ":" + std::to_string(c->line) + ":";
    ASSERT_NE(upper(go->text).find(upper(where)), std::string::npos) << go->text;
    for (const Pair& p : c->pairs) {
      const Reply* shown = next("? " + p.expr);
      const Reply* stored = next("? " + p.stored);
      ASSERT_TRUE(shown && stored) << transcript;
      if (value_text(shown->text) == unknown &&
          (left_out(cdb, root_name(p.expr), route) || bit_field_left_out(cdb, p.expr, route))) {
        left.push_back(p.expr);
        continue;
      }
      EXPECT_EQ(value_text(shown->text), value_text(stored->text)) << p.expr << " against " << p.stored;
      EXPECT_EQ(value_text(shown->text).rfind("(", 0), 0u) << p.expr << ": " << shown->text;
    }
  }
  std::string names;
  for (const std::string& n : left) names += n + " ";
  RecordProperty("left_out", names);
}

const Program kPrograms[] = {
    {"shapes", "shapes"},  // sdcc's default convention
    {"shapes0", "shapes"},  // every parameter on the stack
    {"words", "words"},
    {"sensor", "sensor"},
    {"tally", "tally"},  // the HD64180's code
    {"panel", "panel"},  // static functions, bit fields, a table of handlers
    {"panel0", "panel"},
    {"relay", "relay"},  // initialised static locals, a file-static function
};

INSTANTIATE_TEST_SUITE_P(Programs, CorpusTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::Values(kAbs, kD01, kLsi)), case_name);

// The line of `file` in a corpus folder that holds `text`.
int line_of(const char* folder, const char* file, const std::string& text) {
  return corpus::line_of(fs::path(CORPUS_SOURCE_DIR) / folder / file, text);
}

// One line of a backtrace: " _name+off(arg=value,...)", the name with the
// '_' of a C name or the "@file" of a file-static one under -XL3.
struct ShownFrame {
  std::string function;
  std::vector<std::pair<std::string, std::string>> arguments;  // as shown
};

// The frames of a K reply, oldest call first.
std::vector<ShownFrame> frames_of(const std::string& backtrace) {
  std::vector<ShownFrame> out;
  static const std::regex frame(R"(^ _?([A-Za-z_][A-Za-z_0-9]*)(@[^+(]*)?(\+[0-9A-Fa-f]+)?\((.*)\)$)");
  std::istringstream in(backtrace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, frame)) continue;
    ShownFrame f{m[1].str(), {}};
    std::istringstream arguments(m[4].str());
    for (std::string a; std::getline(arguments, a, ',');) {
      const std::size_t eq = a.find('=');
      f.arguments.emplace_back(a.substr(0, eq), eq == std::string::npos ? "" : a.substr(eq + 1));
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The values of `argument` in the frames of `function`, oldest call first;
// "" where the frame shows none.
std::vector<std::string> arguments_of(const std::vector<ShownFrame>& frames, const std::string& function,
                                      const std::string& argument) {
  std::vector<std::string> out;
  for (const ShownFrame& f : frames) {
    if (f.function != function) continue;
    std::string value;
    for (const auto& [name, shown] : f.arguments)
      if (name == argument) value = shown;
    out.push_back(value);
  }
  return out;
}

// Stopped five calls deep in a recursion: the backtrace lists every call with
// its own argument, and G @ comes back in the caller's frame, not in a deeper
// call that returns to the same address first. With every parameter on the
// stack each frame's argument is known; with sdcc's default convention an
// argument that lives in a register is known for the newest call only. The
// listing route's backtrace shows no arguments: there `?` reads each one in
// the caller's frame.
TEST(CorpusRecursionTest, EachFrameShowsItsOwnArgumentAndGAtReturnsToTheCaller) {
  struct Case {
    std::string program;
    const char* sources;
    const char* file;
    const char* marker;  // of the base case's line
    const char* function;
    const char* argument;
    const char* type;  // of the argument, for `?` to print a value alike
    Route route;
    std::vector<std::string> arguments;  // of the function's frames as the backtrace shows them, oldest first
  };
  const Case cases[] = {
      {"shapes0", "shapes", "list.c", "return 0; /*@4", "depth", "n", "int", kAbs, {"5", "4", "3", "2", "1", "0"}},
      {"shapes0", "shapes", "list.c", "return 0; /*@4", "depth", "n", "int", kD01, {"5", "4", "3", "2", "1", "0"}},
      {"shapes0", "shapes", "list.c", "return 0; /*@4", "depth", "n", "int", kLsi, {"5", "4", "3", "2", "1", "0"}},
      {"shapes", "shapes", "list.c", "return 0; /*@4", "depth", "n", "int", kAbs, {"?", "?", "?", "?", "?", "0"}},
      // a char argument on the stack in both conventions
      {"panel", "panel", "table.c", "/*@7", "ipow", "exponent", "uchar", kAbs, {"4", "3", "2", "1", "0"}},
      {"panel", "panel", "table.c", "/*@7", "ipow", "exponent", "uchar", kD01, {"4", "3", "2", "1", "0"}},
      {"panel", "panel", "table.c", "/*@7", "ipow", "exponent", "uchar", kLsi, {"4", "3", "2", "1", "0"}},
      {"panel0", "panel", "table.c", "/*@7", "ipow", "exponent", "uchar", kLsi, {"4", "3", "2", "1", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.route.name);
    const int base_case = line_of(c.sources, c.file, c.marker);
    ASSERT_NE(base_case, 0);
    Session s(c.program);
    s.place(fs::path(CORPUS_BUILD_DIR) / c.program, fs::path(CORPUS_SOURCE_DIR) / c.sources);
    ASSERT_EQ(s.convert(c.route.option), 0) << s.convert_output();
    const std::string a = c.argument, cast = std::string("? (") + c.type + ")";
    const std::string transcript =
        s.debug("L " + c.program + "\nBP ." + c.file + ":" + std::to_string(base_case) + "\nG ,/W\nK\nBC *\nG @\nK\n? " +
                    a + "\n" + cast + "1\nG @\nK\n? " + a + "\n" + cast + "2\n",
                c.route.switches);
    const auto reply = [&](const std::string& command, int nth) { return nth_reply(transcript, command, nth); };
    const std::vector<ShownFrame> first = frames_of(reply("K", 1));
    EXPECT_EQ(arguments_of(first, c.function, c.argument), c.arguments) << reply("K", 1);
    ASSERT_FALSE(first.empty()) << transcript;
    EXPECT_EQ(first.front().function, "main") << reply("K", 1);
    // each G @ takes one call off, whatever the calls below it did
    for (int back = 1; back <= 2; ++back) {
      const std::vector<ShownFrame> frames = frames_of(reply("K", back + 1));
      const std::vector<std::string> shown = arguments_of(frames, c.function, c.argument);
      ASSERT_EQ(shown.size(), c.arguments.size() - back) << reply("K", back + 1);
      const std::string n = std::to_string(back);
      // the caller's own argument, on the stack: shown, and read in its frame
      if (c.arguments.front() == "?") continue;
      EXPECT_EQ(shown.back(), c.route.arguments ? n : "") << reply("K", back + 1);
      EXPECT_EQ(value_text(reply("? " + a, back)), value_text(reply(cast + n, 1))) << transcript;
    }
  }
}

// A backtrace as the program has it at a check point: its calls, oldest
// first, each with the values passed to it as K shows them (hexadecimal, a
// pointer as *address).
struct Argument {
  const char* name;
  const char* value;
  bool reused = false;  // newest call: at the stop sdcc has reused the register that held it
};
struct Call {
  const char* function;
  std::vector<Argument> arguments;
};
struct Backtrace {
  int stop;
  std::vector<Call> calls;
};

// At every check point of a program, K lists each call the program has made
// (sdcc's tail jumps aside), through file-static functions, calls by a table
// of function pointers and functions without a frame of their own, each with
// the arguments the route's format holds: a parameter on the stack with its
// value, one in a register with its value in the newest call and ? in the
// others (the inner calls may have reused the register).
TEST(CorpusBacktraceTest, EveryCallOfTheProgramWithItsOwnArguments) {
  const Call main_call{"main", {}};
  const Argument device{"d", "*911C"};
  const std::vector<Call> tick1 = {
      main_call, {"run_cycle", {device, {"phase", "1"}}}, {"timers_tick", {device, {"phase", "1"}}}, {"on_sample", {device}}};
  const auto with = [](std::vector<Call> calls, std::initializer_list<Call> more) {
    calls.insert(calls.end(), more);
    return calls;
  };
  const Call lookup{"table_lookup", {{"index", "5"}, {"bias", "FFFD"}}};
  const Call scale{"scale", {{"v", "3C"}, {"bias", "FFFD"}}};
  const std::vector<Backtrace> panel = {
      {1, {main_call, {"margins", {}}}},
      {2, {main_call, {"run_cycle", {device, {"phase", "0"}}}, {"timers_tick", {device, {"phase", "0"}}}, {"on_blink", {device}}}},
      {3, with(tick1, {lookup, scale})},
      {4, with(tick1, {lookup, scale, {"helper", {{"x", "39"}}}, {"dev_note", {device, {"value", "39"}}},
                       {"clamp", {{"value", "39"}, {"low", "0"}, {"high", "64"}}}})},
      {5, with(tick1, {lookup, scale, {"helper", {{"x", "39", true}}}})},
      {6, with(tick1, {{"table_lookup", {{"index", "5", true}, {"bias", "FFFD", true}}}})},
      {7, {main_call, {"ipow", {{"base", "3"}, {"exponent", "4"}}}, {"ipow", {{"base", "3"}, {"exponent", "3"}}},
           {"ipow", {{"base", "3"}, {"exponent", "2"}}}, {"ipow", {{"base", "3"}, {"exponent", "1"}}},
           {"ipow", {{"base", "3"}, {"exponent", "0"}}}}},
      {8, {main_call, {"helper", {{"x", "39"}}}}},
      {9, {main_call}},
  };
  for (const char* program : {"panel", "panel0"}) {
    for (const Route& route : {kAbs, kD01, kLsi}) {
      SCOPED_TRACE(std::string(program) + " " + route.name);
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, fs::path(CORPUS_SOURCE_DIR) / "panel");
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      std::string script = "L " + std::string(program) + "\n";
      for (const CheckPoint& c : check_points(fs::path(CORPUS_SOURCE_DIR) / "panel"))
        script += "BP ." + c.file + ":" + std::to_string(c.line) + "\n";
      for (std::size_t i = 0; i < panel.size(); ++i) script += "G ,/W\nK\n";
      const std::string transcript = s.debug(script, route.switches);
      const std::string cdb = read_file(s.run() / (std::string(program) + ".cdb"));
      std::vector<std::string> backtraces;
      for (const Reply& r : replies(transcript))
        if (r.command == "K") backtraces.push_back(r.text);
      ASSERT_EQ(backtraces.size(), panel.size()) << transcript;
      for (std::size_t i = 0; i < panel.size(); ++i) {
        const Backtrace& expected = panel[i];
        SCOPED_TRACE("stop " + std::to_string(expected.stop) + "\n" + backtraces[i]);
        const std::vector<ShownFrame> shown = frames_of(backtraces[i]);
        ASSERT_EQ(shown.size(), expected.calls.size());
        for (std::size_t k = 0; k < shown.size(); ++k) {
          const Call& call = expected.calls[k];
          const bool newest = k + 1 == shown.size();
          EXPECT_EQ(shown[k].function, call.function);
          // the arguments the format holds, in their order
          std::vector<std::string> names, expected_names;
          for (const auto& [name, value] : shown[k].arguments) names.push_back(name);
          for (const Argument& a : call.arguments)
            if (route.arguments && held(registers_of(cdb, a.name, call.function), route)) expected_names.push_back(a.name);
          EXPECT_EQ(names, expected_names) << call.function;
          for (const auto& [name, value] : shown[k].arguments) {
            const std::string& argument = name;  // clang 14 captures no structured binding
            const auto a = std::find_if(call.arguments.begin(), call.arguments.end(),
                                        [&](const Argument& x) { return argument == x.name; });
            if (a == call.arguments.end() || value == a->value) continue;
            const bool in_register = !registers_of(cdb, a->name, call.function).empty();
            EXPECT_TRUE(in_register && (newest ? a->reused : value == "?"))
                << call.function << ": " << name << "=" << value << ", the program passed " << a->value;
          }
        }
      }
    }
  }
}

// File-static functions by name, in every route: X lists them, both
// helpers of the name; BP, U and G take them, and from inside a module its
// own helper (the text route names no module: there a name is the first
// module's).
TEST(CorpusStaticFunctionTest, EachRouteKnowsThemByNameInTheirOwnModule) {
  const int in_main = line_of("panel", "main.c", "/*@1 ");
  const int in_table = line_of("panel", "table.c", "/*@3 ");
  const int main_helper = line_of("panel", "main.c", "static int helper(int x)");
  const int table_helper = line_of("panel", "table.c", "static int helper(int x)");
  ASSERT_TRUE(in_main && in_table && main_helper && table_helper);
  for (const Route& route : {kAbs, kD01, kLsi, kText}) {
    SCOPED_TRACE(route.name);
    const bool text = std::string(route.name) == kText.name;
    Session s("panel");
    s.place(fs::path(CORPUS_BUILD_DIR) / "panel", fs::path(CORPUS_SOURCE_DIR) / "panel");
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript =
        s.debug("L panel\nX *helper*\nX *times*\nBP .main.c:" + std::to_string(in_main) +
                    (text ? "\nG =start,/W" : "\nG ,/W") + "\nU helper\nBC *\nBP .table.c:" + std::to_string(in_table) +
                    "\nG ,/W\nU helper\nBP times\nG ,/W\n",
                route.switches);
    const auto reply = [&](const std::string& command, int nth) { return nth_reply(transcript, command, nth); };
    const auto lines_with = [](const std::string& reply_text, const std::string& what) {
      int n = 0;
      std::istringstream in(reply_text);
      for (std::string line; std::getline(in, line);) n += line.find(what) != std::string::npos;
      return n;
    };
    EXPECT_EQ(lines_with(reply("X *helper*", 1), "helper"), 2) << transcript;
    const std::string times = reply("X *times*", 1);
    ASSERT_EQ(lines_with(times, "times"), 1) << transcript;
    // BP times: the run stops at its first byte
    const std::string address = upper(times.substr(times.find_first_not_of("\n "), 4));
    EXPECT_NE(reply("G ,/W", text ? 2 : 3).find("=> " + address), std::string::npos) << transcript;
    if (text) continue;
    char own[32];
    std::snprintf(own, sizeof own, "MAIN.C:%04d:", main_helper);
    EXPECT_NE(reply("U helper", 1).find(own), std::string::npos) << reply("U helper", 1);
    std::snprintf(own, sizeof own, "TABLE.C:%04d:", table_helper);
    EXPECT_NE(reply("U helper", 2).find(own), std::string::npos) << reply("U helper", 2);
  }
}

// Source steps go into a function of another module and come back, each stop
// shown at its own file and line. The text route sets no program counter and
// knows no frames: its run starts at `start`, and it returns by a line.
TEST(CorpusStepTest, StepsCrossModulesAtTheRightFileAndLine) {
  const int call = line_of("shapes", "main.c", "list = build_list(5);");
  const int callee = line_of("shapes", "list.c", "struct node *build_list(");
  const int next = line_of("shapes", "main.c", "sum_list(list);");
  const int after = line_of("shapes", "main.c", "board[1].corner[0].x = 2;");
  ASSERT_TRUE(call && callee && next && after);
  for (const Route& route : {kAbs, kD01, kText}) {
    SCOPED_TRACE(route.name);
    const bool text = std::string(route.name) == kText.name;
    const std::string go = text ? "G =start,/W" : "G ,/W";
    const std::string back = text ? "G .main.c:" + std::to_string(next) : "G @";
    Session s("shapes");
    s.place(fs::path(CORPUS_BUILD_DIR) / "shapes", fs::path(CORPUS_SOURCE_DIR) / "shapes");
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug(
        "L shapes\nBP .main.c:" + std::to_string(call) + "\n" + go + "\nBC *\nT\nP\n" + back + "\nP\n", route.switches);
    const std::vector<Reply> all = replies(transcript);
    std::vector<std::string> stops;
    static const std::regex at(R"(=> ([A-Z0-9_.]+):([0-9]+):)");
    for (const Reply& r : all) {
      std::smatch m;
      if (std::regex_search(r.text, m, at)) stops.push_back(r.command + " " + m[1].str() + ":" + m[2].str());
    }
    ASSERT_EQ(stops.size(), 5u) << transcript;
    EXPECT_EQ(stops[0], go + " MAIN.C:" + std::to_string(call));
    EXPECT_EQ(stops[1], "T LIST.C:" + std::to_string(callee));  // into the other module
    EXPECT_TRUE(stops[2].starts_with("P LIST.C:")) << stops[2];
    // back in the caller's module, the call's statement finished
    EXPECT_EQ(stops[3], back + " MAIN.C:" + std::to_string(next));
    EXPECT_EQ(stops[4], "P MAIN.C:" + std::to_string(after));
  }
}

// The build's own demos, made by sdcc for the other tests: each converts,
// loads by both routes and runs to main, where the debugger shows main's
// source line.
TEST(CorpusDemoTest, TheBuildsDemosConvertLoadAndRunToMain) {
  const struct {
    const char* name;
    const char* folder;  // of the build's test programs
  } demos[] = {{"demo", ""}, {"structs", ""}, {"locals", "load_locals"}, {"prof", "prof"}, {"frames", "frames"}};
  for (const auto& d : demos) {
    for (const Route& route : {kAbs, kD01}) {
      SCOPED_TRACE(std::string(d.name) + " " + route.name);
      Session s(d.name);
      s.place(fs::path(TEST_PROGRAM_DIR) / d.folder, fs::path(TEST_PROGRAM_SOURCE_DIR));
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      const int main_line =
          corpus::line_of(fs::path(TEST_PROGRAM_SOURCE_DIR) / (std::string(d.name) + ".c"), "void main(void)");
      const std::string transcript = s.debug(std::string("L ") + d.name + "\nBP main\nG ,/W\n", route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      // main's first line with code: its head, or the first statement
      std::smatch m;
      ASSERT_TRUE(std::regex_search(transcript, m, std::regex("=> " + upper(d.name) + "\\.C:([0-9]+):"))) << transcript;
      EXPECT_GE(std::stoi(m[1]), main_line) << transcript;
      EXPECT_LE(std::stoi(m[1]), main_line + 4) << transcript;
    }
  }
}

}  // namespace
