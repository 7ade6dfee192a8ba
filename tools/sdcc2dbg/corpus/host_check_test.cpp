// What the debugger shows of a program against what a host C compiler
// computes for the same code. The sources of the logger and of scopes mark,
// in comments, expressions whose values are known at a function's first
// instruction ("@call NAME expr ...", right after its opening brace, and
// after a ';' the locals that have no value there yet) or when a line is
// reached ("@line expr ...", at the start of the line). The test builds the
// sources on the host with each mark turned into a statement that prints the
// expressions' values, runs that, and then debugs the sdcc build through
// halv80c by each route, stopping at every mark (at most three times each,
// in the order the host met them): the stop at a function's first
// instruction shows its source line; `?` of each expression, the
// backtrace's newest call at a function's first instruction, and the list
// of the variables at a line must show the host's value, or leave the value
// out with a message (` Ｃの変数が見つかりません`, or `?` for no value
// here) — never another value; a local that has no value yet shows none.
#include <gtest/gtest.h>

#include "corpus_session.h"
#include "corpus_values.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::read_file;
using corpus::Mark;
using corpus::Meeting;
using corpus::marks_of;
using corpus::ReplyCursor;
using corpus::Session;
using corpus::upper;

using corpus::arguments_of;
using corpus::compare_inline;
using corpus::compare_print;
using corpus::kRoutes;
using corpus::kUnknown;
using corpus::newest_row;
using corpus::Route;
using corpus::Shown;

constexpr int kStopsPerMark = 3;


// name=value pairs of the newest call of a K reply.
std::map<std::string, std::string> frame_arguments(const std::string& backtrace) {
  return arguments_of(newest_row(backtrace));
}

// name -> value of a `?` list of variables ("(type )name = value" lines);
// the list runs from the innermost block out, so a name's first row is the
// variable the name means there.
std::map<std::string, std::string> listed(const std::string& listing) {
  std::map<std::string, std::string> out;
  std::istringstream in(listing);
  static const std::regex row(R"(^\([^)]*\)(\w+) = (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) out.emplace(m[1], m[2]);
  }
  return out;
}

bool is_name(const std::string& e) { return std::regex_match(e, std::regex(R"([A-Za-z_]\w*)")); }

// `program` built from the sources in `folder`. `mostly_shown`: every route
// shows more values than it leaves out (a program that keeps its variables
// in registers shows few by .d01 and the listing, which hold none there).
void check_program(const std::string& program, const std::string& folder, bool mostly_shown) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / folder;
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  const std::vector<Mark> marks = marks_of(sources);
  ASSERT_FALSE(marks.empty());
  std::string error;
  Session host_session(program);
  const std::vector<Meeting> meetings =
      corpus::host_meetings(sources, host_session.run() / "host", marks, [](const Mark& m) { return m.exprs; }, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_FALSE(meetings.empty());

  // the script: every mark a breakpoint, numbered in order; then each
  // meeting the host had, up to three a mark, a stop and its questions
  std::string script = "L " + program + "\n";
  for (const Mark& m : marks) script += m.call ? "BP " + m.function + "\n" : "BP ." + m.file + ":" + std::to_string(m.line) + "\n";
  std::vector<int> met(marks.size(), 0);
  std::vector<const Meeting*> asked;
  for (const Meeting& meeting : meetings) {
    if (met[meeting.mark] == kStopsPerMark) continue;
    const Mark& m = marks[meeting.mark];
    script += "G ,/W\n";
    for (const std::string& e : m.exprs) script += "? " + e + "\n";
    for (const std::string& u : m.unset) script += "? " + u + "\n";
    script += m.call ? "K\n" : "?\n";
    if (!m.unset.empty()) script += "?\n";
    if (++met[meeting.mark] == kStopsPerMark) script += "BC " + std::to_string(meeting.mark + 1) + "\n";
    asked.push_back(&meeting);
  }

  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Session s(program);
    s.place(fs::path(CORPUS_BUILD_DIR) / program, source_dir);
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug(script, route.switches);
    EXPECT_EQ(s.status(), 0) << transcript;
    ReplyCursor r(transcript);
    int right = 0, left_out = 0, entry_right = 0, entry_asked = 0;
    for (const Meeting* meeting : asked) {
      const Mark& m = marks[meeting->mark];
      SCOPED_TRACE(m.file + ":" + std::to_string(m.line) + (m.call ? " " + m.function : ""));
      const std::string stop = r.next("G ,/W");
      const std::string number = "No.= " + std::to_string(meeting->mark + 1) + "\n";
      ASSERT_NE(stop.find(number), std::string::npos) << "stopped elsewhere:\n" << stop << transcript;
      // at a function's first instruction the code shows its source line
      if (m.call) {
        EXPECT_NE(stop.find("=> " + upper(m.file) + ":"), std::string::npos) << "no source line:\n" << stop;
      }
      std::vector<std::string> types;
      for (std::size_t i = 0; i < m.exprs.size(); ++i) {
        const std::string reply = r.next("? " + m.exprs[i]);
        types.push_back(reply);
        std::string why;
        const Shown shown = compare_print(reply, meeting->values[i], why);
        EXPECT_NE(shown, Shown::Wrong) << "? " << m.exprs[i] << ": " << why;
        right += shown == Shown::Right;
        left_out += shown == Shown::LeftOut;
        if (m.call && is_name(m.exprs[i])) {
          ++entry_asked;
          entry_right += shown == Shown::Right;
        }
      }
      // locals with no value yet: none shown, by `?` and in the list
      for (const std::string& u : m.unset) {
        std::string why;
        EXPECT_EQ(compare_print(r.next("? " + u), 0, why), Shown::LeftOut) << "? " << u << " has a value";
      }
      // the newest call of the backtrace at a function's first instruction,
      // the list of the variables at a line
      const std::map<std::string, std::string> others = m.call ? frame_arguments(r.next("K")) : listed(r.next("?"));
      if (!m.unset.empty()) {
        const std::map<std::string, std::string> all = listed(r.next("?"));
        for (const std::string& u : m.unset) {
          const auto it = all.find(u);
          if (it != all.end()) {
            EXPECT_EQ(it->second, "?") << "? list " << u;
          }
        }
      }
      for (std::size_t i = 0; i < m.exprs.size(); ++i) {
        const auto it = others.find(m.exprs[i]);
        if (it == others.end() || types[i].find(kUnknown) != std::string::npos) continue;
        std::string why;
        // a listed value is printed in full, as `?` prints it after its type
        const Shown shown = m.call ? compare_inline(it->second, types[i], meeting->values[i], why)
                                   : compare_print(types[i].substr(0, types[i].find(") ") + 2) + it->second,
                                                   meeting->values[i], why);
        EXPECT_NE(shown, Shown::Wrong) << (m.call ? "K " : "? list ") << m.exprs[i] << ": " << why;
      }
    }
    std::printf("%s: %d right, %d left out; at first instructions %d of %d right\n", route.name, right, left_out,
                entry_right, entry_asked);
    // -XM holds every parameter: each is right at its function's first instruction
    if (std::string(route.name) == "abs") {
      EXPECT_EQ(entry_right, entry_asked) << transcript;
    }
    if (mostly_shown) {
      EXPECT_GT(right, left_out) << transcript;
    }
  }
}

TEST(CorpusHostCheckTest, EveryMarkedValueOfTheLoggerIsTheHostCompilersOrLeftOut) {
  check_program("logger", "logger", true);
}

TEST(CorpusHostCheckTest, EveryMarkedValueOfScopesIsTheHostCompilersOrLeftOut) {
  check_program("scopes", "scopes", false);
  check_program("scopes0", "scopes", true);
}

TEST(CorpusHostCheckTest, EveryMarkedValueOfDeclsIsTheHostCompilersOrLeftOut) {
  check_program("decls", "decls", false);
  check_program("decls0", "decls", true);
}

// A route that cannot say which variable a line means where a block
// declares a global's or a static's name again leaves the global or the
// static out, and says so; the .abs route keeps them.
TEST(CorpusHostCheckTest, AGlobalABlockHidesWhereTheRouteCannotSayItIsLeftOutAndTold) {
  const struct {
    const char* option;
    std::vector<std::string> told;
  } cases[] = {
      {"-a", {}},
      {"-d", {"global count: left out", "static gain: left out"}},
      {"-l", {"global count: left out", "global g: left out", "static s: left out", "static gain: left out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    Session s("decls");
    s.place(fs::path(CORPUS_BUILD_DIR) / "decls", fs::path(CORPUS_SOURCE_DIR) / "decls");
    ASSERT_EQ(s.convert(c.option), 0) << s.convert_output();
    const std::string output = s.convert_output();
    for (const std::string& t : c.told) {
      EXPECT_NE(output.find(t), std::string::npos) << t << "\n" << output;
    }
    if (c.told.empty()) {
      EXPECT_EQ(output.find("left out"), std::string::npos) << output;
    }
  }
}

// Every function of every corpus program, at its first call's first
// instruction: `K`'s newest call lists exactly the parameters its definition
// names, in order (the .abs route; the others list those their formats can
// say, in the same order), and each parameter of an arithmetic type shows,
// by `?` and in `K`, what the host's build of the same sources passed at
// that call, or no value. The host's build prints each function's
// arguments as it enters it.
struct EntryProgram {
  const char* name;
  const char* folder;
};
constexpr EntryProgram kEntryPrograms[] = {
    {"shapes", "shapes"}, {"shapes0", "shapes"}, {"words", "words"},     {"panel", "panel"},     {"panel0", "panel"},
    {"relay", "relay"},   {"sensor", "sensor"},  {"tally", "tally"},     {"entry", "entry"},     {"entry0", "entry"},
    {"calls", "calls"},   {"logger", "logger"},  {"scopes", "scopes"},   {"scopes0", "scopes"},  {"results", "results"},
    {"results0", "results"}, {"decls", "decls"}, {"decls0", "decls"},   {"casts", "casts"},     {"tails", "tails"},
    {"tails0", "tails"},     {"epilogue", "epilogue"}, {"epilogue0", "epilogue"}, {"passes", "passes"},
    {"consts", "consts"},   {"consts0", "consts"},
};

void PrintTo(const EntryProgram& p, std::ostream* os) { *os << p.name; }

// A definition of the program's sources.
struct Defined {
  std::string file, name;
  std::vector<std::string> parameters;
};

// The parameters the newest call of a K reply shows: their names in order,
// and name -> value.
std::vector<std::string> frame_names(const std::string& backtrace, std::map<std::string, std::string>& values) {
  const std::string newest = newest_row(backtrace);
  values = arguments_of(newest);
  std::vector<std::string> out;
  const std::size_t open = newest.find('('), close = newest.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return out;
  std::istringstream args(newest.substr(open + 1, close - open - 1));
  for (std::string a; std::getline(args, a, ',');) out.push_back(a.substr(0, a.find('=')));
  return out;
}

// The newest call's function name of a K reply ("" for none).
std::string newest_function(const std::string& backtrace) {
  const std::string newest = newest_row(backtrace);
  if (newest.empty()) return "";
  std::string name = newest.substr(1, newest.find_first_of("+(") - 1);
  if (!name.empty() && name[0] == '_') name.erase(0, 1);
  return name.substr(0, name.find('@'));
}

void check_every_entry(const EntryProgram& program) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / program.folder;
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  Session session(program.name);
  // the sources with a mark after each definition's opening brace
  const fs::path marked = session.run() / "marked";
  fs::create_directories(marked);
  for (const auto& e : fs::directory_iterator(source_dir))
    if (e.path().extension() == ".h") fs::copy_file(e.path(), marked / e.path().filename());
  std::vector<Defined> defined;
  std::vector<fs::path> marked_sources;
  for (const fs::path& source : sources) {
    const std::string text = read_file(source);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (const sdcc2dbg::Definition& d : sdcc2dbg::function_definitions(text)) {
      if (d.name == "main" || d.open == 0 || d.open > lines.size()) continue;
      std::string& line = lines[d.open - 1];
      const std::size_t brace = line.find('{');
      if (brace == std::string::npos) continue;
      line.insert(brace + 1, " /*@enter " + std::to_string(defined.size()) + " @*/");
      defined.push_back({source.filename().string(), d.name, d.parameters});
    }
    std::ofstream out(marked / source.filename());
    for (const std::string& line : lines) out << line << "\n";
    marked_sources.push_back(marked / source.filename());
  }
  ASSERT_FALSE(defined.empty());

  // the host: "function<TAB>-" as it enters, then "function<TAB>parameter<TAB>value" for
  // each parameter of an arithmetic type
  std::string error;
  const std::string printed = corpus::host_output(
      marked_sources, session.run() / "host", std::regex(R"(/\*@enter (\d+) @\*/)"),
      "void hc_enter(int f); void hc_arg(int f, int i, double v); void hc_skip(int f, int i, ...);\n"
      "#define HC_ARG(f, i, x) _Generic((x), _Bool: hc_arg, char: hc_arg, signed char: hc_arg, unsigned char: hc_arg, "
      "short: hc_arg, unsigned short: hc_arg, int: hc_arg, unsigned int: hc_arg, long: hc_arg, unsigned long: hc_arg, "
      "float: hc_arg, double: hc_arg, default: hc_skip)(f, i, x)",
      [&](const std::smatch& m) {
        const std::size_t f = std::stoul(m[1]);
        std::string call = "hc_enter(" + std::to_string(f) + "); ";
        for (std::size_t i = 0; i < defined[f].parameters.size(); ++i)
          if (!defined[f].parameters[i].empty())
            call += "HC_ARG(" + std::to_string(f) + ", " + std::to_string(i) + ", " + defined[f].parameters[i] + "); ";
        return call;
      },
      "void hc_enter(int f) { printf(\"%d\\t-\\n\", f); }\n"
      "void hc_arg(int f, int i, double v) { printf(\"%d\\t%d\\t%.17g\\n\", f, i, v); }\n"
      "void hc_skip(int f, int i, ...) { (void)f; (void)i; }",
      error);
  ASSERT_TRUE(error.empty()) << error;
  // each function's first call: parameter index -> value
  std::map<std::size_t, std::map<std::size_t, double>> first;
  std::set<std::size_t> entered;
  {
    std::istringstream in(printed);
    std::map<std::size_t, bool> open;  // the first call is being printed
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::string f, i, v;
      std::getline(fields, f, '\t');
      std::getline(fields, i, '\t');
      const std::size_t function = std::stoul(f);
      if (i == "-") {
        open[function] = entered.insert(function).second;
        continue;
      }
      std::getline(fields, v, '\t');
      if (open[function]) first[function][std::stoul(i)] = std::stod(v);
    }
  }

  // one run a function: to its first call
  std::string script;
  for (const std::size_t f : entered) {
    script += "L " + std::string(program.name) + "\nBP " + defined[f].name + "\nG ,/W\n";
    for (std::size_t i = 0; i < defined[f].parameters.size(); ++i)
      if (first[f].count(i) != 0) script += "? " + defined[f].parameters[i] + "\n";
    script += "K\nBC *\n";
  }
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(std::string(program.name) + " " + route.name);
    Session s(program.name);
    s.place(fs::path(CORPUS_BUILD_DIR) / program.name, source_dir);
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug(script, route.switches);
    EXPECT_EQ(s.status(), 0) << transcript;
    ReplyCursor r(transcript);
    int right = 0, left_out = 0, stops = 0;
    for (const std::size_t f : entered) {
      const Defined& d = defined[f];
      SCOPED_TRACE(d.file + " " + d.name);
      const std::string stop = r.next("G ,/W");
      std::map<std::size_t, std::string> types;
      for (std::size_t i = 0; i < d.parameters.size(); ++i)
        if (first[f].count(i) != 0) types[i] = r.next("? " + d.parameters[i]);
      const std::string backtrace = r.next("K");
      if (stop.find("No.= 1\n") == std::string::npos || newest_function(backtrace) != d.name) {
        ADD_FAILURE() << "no stop at its first call:\n" << stop << backtrace;
        continue;
      }
      ++stops;
      std::map<std::string, std::string> values;
      const std::vector<std::string> names = frame_names(backtrace, values);
      // the parameters the newest call lists, in the definition's order
      std::size_t at = 0;
      for (const std::string& n : names) {
        while (at < d.parameters.size() && d.parameters[at] != n) ++at;
        EXPECT_LT(at, d.parameters.size()) << n << " is no parameter, or out of order:\n" << backtrace;
        ++at;
      }
      if (std::string(route.name) == "abs") {
        std::vector<std::string> named;
        for (const std::string& p : d.parameters)
          if (!p.empty()) named.push_back(p);
        EXPECT_EQ(names, named) << backtrace;
      }
      for (const auto& [i, type] : types) {
        const double host = first[f][i];
        const std::string& name = d.parameters[i];
        std::string why;
        const Shown shown = compare_print(type, host, why);
        EXPECT_NE(shown, Shown::Wrong) << "? " << name << ": " << why;
        right += shown == Shown::Right;
        left_out += shown == Shown::LeftOut;
        if (const auto it = values.find(name); it != values.end() && type.find(kUnknown) == std::string::npos) {
          EXPECT_NE(compare_inline(it->second, type, host, why), Shown::Wrong) << "K " << name << ": " << why;
        }
      }
    }
    EXPECT_EQ(stops, int(entered.size()));
    std::printf("%s %s: %zu functions entered, %d arguments right, %d left out\n", program.name, route.name,
                entered.size(), right, left_out);
  }
}

class CorpusEveryEntryTest : public testing::TestWithParam<EntryProgram> {};

TEST_P(CorpusEveryEntryTest, AtEveryFunctionsFirstCallKListsItsParametersWithTheHostsValues) {
  check_every_entry(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusEveryEntryTest, testing::ValuesIn(kEntryPrograms),
                         [](const testing::TestParamInfo<EntryProgram>& info) { return std::string(info.param.name); });

// The head of a for, a while and an if whose '{' opens a block that declares
// a name again ("@head NAME" at the start of the line, in functions that run
// once) is the enclosing block's code: at every stop on such a line (the
// loop's start, its test, its step) the name means the enclosing block's
// variable, whose value the host printed when it reached the line and which
// the loop leaves alone. Each route shows that value or leaves it out.
TEST(CorpusHostCheckTest, AtTheHeadOfALoopOrAnIfANameMeansTheEnclosingBlocksVariable) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "scopes";
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  const std::regex head(R"(/\*@head\s+(\w+)\s*@\*/)");
  struct Head {
    std::string file, name;
    int line;
  };
  std::vector<Head> heads;
  corpus::each_mark(sources, head, [&](const std::string& file, int line, const std::smatch& m) {
    heads.push_back({file, m[1], line});
  });
  ASSERT_EQ(heads.size(), 3u);
  Session host_session("scopes");
  std::string error;
  std::size_t index = 0;
  const std::string printed = corpus::host_output(
      sources, host_session.run() / "host", head, "void hc_head(int mark, long value);",
      [&](const std::smatch& m) { return "hc_head(" + std::to_string(index++) + ", (long)(" + m[1].str() + ")); "; },
      "void hc_head(int mark, long value) { printf(\"%d\\t%ld\\n\", mark, value); }", error);
  ASSERT_TRUE(error.empty()) << error;
  std::map<int, long> host;  // line -> the value at its head
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    const std::size_t mark = std::stoul(line.substr(0, line.find('\t')));
    ASSERT_EQ(host.count(heads[mark].line), 0u) << "a head met twice";
    host[heads[mark].line] = std::stol(line.substr(line.find('\t') + 1));
  }
  ASSERT_EQ(host.size(), heads.size());

  std::string script = "L scopes\n";
  for (const Head& h : heads) script += "BP ." + h.file + ":" + std::to_string(h.line) + "\n";
  constexpr int kGoes = 40;  // more than the heads' stops
  for (int i = 0; i < kGoes; ++i) script += "G ,/W\n? v\n";
  for (const Route& route : kRoutes) {
    for (const char* program : {"scopes", "scopes0"}) {
      SCOPED_TRACE(std::string(route.name) + " " + program);
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, source_dir);
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      std::string own = script;
      own.replace(2, 6, program);
      const std::string transcript = s.debug(own, route.switches);
      ReplyCursor r(transcript);
      std::map<int, int> stops;  // line -> stops there
      for (int i = 0; i < kGoes; ++i) {
        const std::string stop = r.next("G ,/W");
        const std::string value = r.next("? v");
        std::smatch m;
        if (!std::regex_search(stop, m, std::regex(R"(=> HEADS\.C:(\d+):)")) || stop.find("No.= ") == std::string::npos)
          continue;
        const int line = std::stoi(m[1]);
        ASSERT_EQ(host.count(line), 1u) << "stopped elsewhere:\n" << stop;
        ++stops[line];
        std::string why;
        EXPECT_NE(compare_print(value, double(host[line]), why), Shown::Wrong)
            << "line " << line << ", stop " << stops[line] << ": " << why << "\n" << transcript;
      }
      EXPECT_EQ(stops.size(), heads.size()) << transcript;
    }
  }
}

// A breakpoint's pass count in every radix the count takes: the third call
// of depth (depth(3), depth(2), depth(1)) stops with n = 1. A count of 0
// where there is no breakpoint sets nothing, and says so.
TEST(CorpusPassCountTest, TheThirdCallStopsWhateverTheCountsRadix) {
  Session s("scopes");
  s.place(fs::path(CORPUS_BUILD_DIR) / "scopes", fs::path(CORPUS_SOURCE_DIR) / "scopes");
  ASSERT_EQ(s.convert("-a"), 0) << s.convert_output();
  for (const char* count : {"3", "!3", "$3", "_3", "@11", "0x3"}) {
    SCOPED_TRACE(count);
    const std::string transcript = s.debug("L scopes\nBP depth," + std::string(count) + "\nBP\nG ,/W\n? n\n", "-XM");
    ReplyCursor r(transcript);
    EXPECT_NE(r.next("BP").find("    3 "), std::string::npos) << transcript;  // the pass count left
    EXPECT_NE(r.next("G ,/W").find("No.= 1\n"), std::string::npos) << transcript;
    EXPECT_EQ(r.next("? n"), "(int ) 1 (0x1)\n") << transcript;
  }
  const std::string transcript = s.debug("L scopes\nBP half,!0\nBP\n", "-XM");
  ReplyCursor r(transcript);
  EXPECT_NE(r.next("BP half,!0").find("指定された設定がありません"), std::string::npos) << transcript;
  EXPECT_EQ(r.next("BP").find("half"), std::string::npos) << transcript;
}

}  // namespace
