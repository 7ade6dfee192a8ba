// A function stopped at its closing brace and at each instruction of its
// return sequence, where sdcc takes the frame down, gives IX back to the
// caller and (by its default convention) removes the arguments it took on
// the stack before it returns. The program epilogue marks, in a comment at
// the start of each function's return statement ("@end NAME expr ..."),
// expressions whose values stay the same until the function has returned;
// the test builds it on the host with each mark turned into a statement that
// prints them, then debugs both sdcc builds by each route: at the closing
// brace's breakpoint, and from the return statement's breakpoint one
// instruction at a time until the function has returned. At every stop `?`
// of each expression and the function's row of `K` show the host's value or
// leave it out, never another value, and `K` shows `_main` as the caller.
// Where the frame still stands (the return statement), and at the closing
// brace of a function whose caller removes its arguments, each argument
// passed on the stack shows its value.
#include <gtest/gtest.h>

#include "corpus_session.h"
#include "corpus_values.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::arguments_of;
using corpus::kRoutes;
using corpus::read_file;
using corpus::ReplyCursor;
using corpus::Route;
using corpus::Session;
using corpus::Shown;
const std::regex kMark(R"(/\*@end\s+(\w+)\s+(.*?)\s*@\*/)");
// Instruction steps from the return statement: more than the longest return
// sequence of the program has instructions.
constexpr int kSteps = 12;

// One mark: the function, the lines of its return statement and of its
// closing brace, the expressions and the host's values of them.
struct Mark {
  std::string function;
  int line = 0, brace = 0;
  std::vector<std::string> exprs;
  std::vector<double> host;
};

// The marks of `source`, each with the first line after it that begins with
// the closing brace.
std::vector<Mark> marks_of(const fs::path& source) {
  std::vector<Mark> out;
  corpus::each_mark({source}, kMark, [&](const std::string&, int line, const std::smatch& m) {
    Mark k;
    k.function = m[1];
    k.line = line;
    std::istringstream words(m[2].str());
    for (std::string w; words >> w;) k.exprs.push_back(w);
    out.push_back(k);
  });
  std::istringstream text(read_file(source));
  int number = 0;
  std::size_t next = 0;
  for (std::string line; std::getline(text, line) && next < out.size();) {
    ++number;
    if (number > out[next].line && !line.empty() && line[0] == '}') out[next++].brace = number;
  }
  return out;
}

// Fills each mark's host values: the program built on the host with
// `declaration` at the top of the source, each mark printing its
// expressions. Empty with `error` set when that fails.
void host_values(const fs::path& source, std::vector<Mark>& marks, const fs::path& dir, const std::string& declaration,
                 std::string& error) {
  std::size_t index = 0;
  const std::string printed = corpus::host_output(
      {source}, dir, kMark, declaration + "\nvoid hc_value(int mark, double value);",
      [&](const std::smatch&) {
        std::string call;
        for (const std::string& e : marks[index].exprs)
          call += "hc_value(" + std::to_string(index) + ", (double)(" + e + ")); ";
        ++index;
        return call;
      },
      "void hc_value(int mark, double value) { printf(\"%d\\t%.17g\\n\", mark, value); }", error);
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    const std::size_t mark = std::stoul(line.substr(0, line.find('\t')));
    if (mark < marks.size()) marks[mark].host.push_back(std::stod(line.substr(line.find('\t') + 1)));
  }
  for (const Mark& m : marks)
    if (error.empty() && m.host.size() != m.exprs.size()) error = "the host did not reach the mark of " + m.function;
}

// The rows of a K reply, oldest call first.
std::vector<std::string> rows_of(const std::string& backtrace) {
  std::vector<std::string> out;
  std::istringstream in(backtrace);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && line[0] == ' ' && line.find('(') != std::string::npos) out.push_back(line.substr(1));
  return out;
}

// Is `row` a call of `function` (its label `_function`, maybe with an offset)?
bool row_of(const std::string& row, const std::string& function) {
  const std::string label = "_" + function;
  return row.compare(0, label.size(), label) == 0 && row.size() > label.size() &&
         (row[label.size()] == '+' || row[label.size()] == '(');
}

// A build of the program and what its calling convention passes on the stack.
struct Build {
  const char* program;
  const char* declaration;  // for the host: the convention's branch of the source
  bool caller_removes;      // the caller takes the arguments off the stack
  std::map<std::string, std::set<std::string>> on_stack;  // function -> its parameters passed there
};

// One stop: `?` of each expression of `mark` and K, in the order the script
// asked; false once the function has returned (its row is not the newest).
// Counts the values shown right in `right`.
bool check_stop(ReplyCursor& r, const Mark& m, const std::set<std::string>& must_show, const std::string& where,
                int& right) {
  std::vector<std::string> types;
  std::vector<Shown> shown;
  for (std::size_t i = 0; i < m.exprs.size(); ++i) {
    types.push_back(r.next("? " + m.exprs[i]));
    std::string why;
    shown.push_back(corpus::compare_print(types.back(), m.host[i], why));
    EXPECT_NE(shown.back(), Shown::Wrong) << where << ": ? " << m.exprs[i] << ": " << why;
  }
  const std::string backtrace = r.next("K");
  const std::vector<std::string> rows = rows_of(backtrace);
  if (rows.empty() || !row_of(rows.back(), m.function)) return false;
  EXPECT_TRUE(rows.size() >= 2 && row_of(rows[rows.size() - 2], "main")) << where << ": no _main row in\n" << backtrace;
  const std::map<std::string, std::string> args = arguments_of(rows.back());
  for (std::size_t i = 0; i < m.exprs.size(); ++i) {
    right += shown[i] == Shown::Right;
    if (must_show.count(m.exprs[i]) != 0) {
      EXPECT_EQ(shown[i], Shown::Right) << where << ": ? " << m.exprs[i] << " left out: " << types[i];
    }
    const auto it = args.find(m.exprs[i]);
    if (it == args.end()) continue;
    std::string why;
    EXPECT_NE(corpus::compare_inline(it->second, types[i], m.host[i], why), Shown::Wrong) << where << ": K " << m.exprs[i] << ": " << why;
  }
  return true;
}

TEST(CorpusEpilogueTest, AtTheClosingBraceAndThroughTheReturnSequenceEachValueIsTheHostCompilersOrLeftOut) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "epilogue";
  const fs::path source = source_dir / "epilogue.c";
  const Build builds[] = {
      {"epilogue",
       "",
       false,
       {{"blend", {"meas", "gain"}}, {"spread", {"base", "limit"}}, {"pick", {"c"}}, {"shift", {"off", "k"}}}},
      {"epilogue0",
       "#define __SDCCCALL 0",
       true,
       {{"blend", {"est", "meas", "gain"}},
        {"spread", {"step", "count", "base", "limit"}},
        {"pick", {"a", "b", "c"}},
        {"shift", {"g", "off", "k"}}}},
  };
  for (const Build& build : builds) {
    SCOPED_TRACE(build.program);
    std::vector<Mark> marks = marks_of(source);
    ASSERT_EQ(marks.size(), 4u);
    Session host_session(build.program);
    std::string error;
    host_values(source, marks, host_session.run() / "host", build.declaration, error);
    ASSERT_TRUE(error.empty()) << error;

    // each function's closing brace, by its breakpoint
    std::string at_brace = "L " + std::string(build.program) + "\n";
    for (const Mark& m : marks) at_brace += "BP .epilogue.c:" + std::to_string(m.brace) + "\n";
    for (const Mark& m : marks) {
      at_brace += "G ,/W\n";
      for (const std::string& e : m.exprs) at_brace += "? " + e + "\n";
      at_brace += "K\n";
    }
    // from each return statement one instruction at a time, the code pane
    // showing instructions; the breakpoint cleared before the next is set
    std::string stepped = "L " + std::string(build.program) + "\n";
    for (const Mark& m : marks) {
      stepped += "BP .epilogue.c:" + std::to_string(m.line) + "\nG ,/W\nU\n";
      for (int step = 0; step <= kSteps; ++step) {
        if (step != 0) stepped += "T\n";
        for (const std::string& e : m.exprs) stepped += "? " + e + "\n";
        stepped += "K\n";
      }
      stepped += "BC *\n";
    }

    for (const Route& route : kRoutes) {
      SCOPED_TRACE(route.name);
      Session s(build.program);
      s.place(fs::path(CORPUS_BUILD_DIR) / build.program, source_dir);
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      int right = 0;

      const std::string brace_transcript = s.debug(at_brace, route.switches);
      EXPECT_EQ(s.status(), 0) << brace_transcript;
      ReplyCursor b(brace_transcript);
      for (const Mark& m : marks) {
        const std::string where = m.function + "'s closing brace";
        b.next("G ,/W");
        const std::set<std::string> none;
        EXPECT_TRUE(check_stop(b, m, build.caller_removes ? build.on_stack.at(m.function) : none, where, right))
            << where << ": stopped elsewhere\n" << brace_transcript;
      }

      const std::string step_transcript = s.debug(stepped, route.switches);
      EXPECT_EQ(s.status(), 0) << step_transcript;
      ReplyCursor r(step_transcript);
      for (const Mark& m : marks) {
        r.next("G ,/W");
        int stops = 0;
        bool returned = false;
        for (int step = 0; step <= kSteps && !returned; ++step) {
          const std::string stop = step == 0 ? "" : r.next("T");
          const std::string where = m.function + ", step " + std::to_string(step) + ":\n" + stop;
          // the frame stands at the return statement: the arguments on the stack are there
          const std::set<std::string> none;
          const std::set<std::string>& must_show = step == 0 ? build.on_stack.at(m.function) : none;
          if (check_stop(r, m, must_show, where, right)) ++stops;
          else returned = true;
        }
        EXPECT_TRUE(returned) << m.function << " had not returned after " << kSteps << " steps\n" << step_transcript;
        EXPECT_GE(stops, 1) << m.function << ": stopped elsewhere\n" << step_transcript;
      }
      std::printf("%s %s: %d values right\n", build.program, route.name, right);
    }
  }
}

}  // namespace
