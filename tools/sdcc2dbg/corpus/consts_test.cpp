// G's call trace (OPTION 1 and 2) over a program whose const tables, of
// numbers and of function pointers, lie in the code area among its
// functions, and whose functions id and nothing are one RET each, built in
// both calling conventions, against a host C compiler's build of the same
// sources. The consts program marks each function's entry with a comment
// "@enter NAME PARAM..." and each call's result with "@leave VAR" ("@leave"
// alone for a void one); the host's build prints a row for each mark, as
// the trace shows it. Every run, traced or not, must end with the host's
// sums; where the toolchain traces (-XM), the trace's rows of the marked
// functions must be the host's calls (OPTION 1) or calls and returns
// (OPTION 2), in order and at their depths. main is unmarked: the trace
// shows it as the outermost function, whose return it never catches, and
// the calls it makes at its own depth.
#include <gtest/gtest.h>

#include "corpus_session.h"
#include "corpus_values.h"

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::ReplyCursor;
using corpus::Session;

const std::regex kMark(R"(/\*@(enter|leave)((?:\s+\w+)*)\s*@\*/)");

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A value as the trace shows it: the bytes of its variable, in hexadecimal.
std::string masked(const std::string& variable) {
  return "(unsigned)(" + variable + ") & (sizeof(" + variable + ") == 1 ? 0xFFu : 0xFFFFu)";
}

// The host's build of the sources prints "call _NAME(PARAM=HEX,...)" at
// each entry, "return" or "return HHHH" after each call, and at its exit
// "end S W", the program's two sums.
struct HostRun {
  std::vector<std::string> rows;  // the calls and returns, each "DEPTH TEXT"
  double s = -1, w = -1;
};

HostRun host_run(const std::vector<fs::path>& sources, const fs::path& dir, std::string& error) {
  const std::string printed = corpus::host_output(
      sources, dir, kMark, "void hc_enter(const char *format, ...); void hc_leave(unsigned value, int has_value);",
      [](const std::smatch& m) {
        const std::vector<std::string> words = words_of(m[2]);
        if (m[1] == "leave") return words.empty() ? std::string("hc_leave(0, 0);") : "hc_leave(" + masked(words[0]) + ", 1);";
        std::string format = "_" + words.at(0) + "(", values;
        for (std::size_t i = 1; i < words.size(); ++i) {
          format += (i > 1 ? "," : "") + words[i] + "=%X";
          values += ", " + masked(words[i]);
        }
        return "hc_enter(\"" + format + ")\"" + values + ");";
      },
      "#include <stdarg.h>\n#include <stdint.h>\n"
      "extern unsigned char s; extern uint16_t w;\n"
      "void hc_enter(const char *format, ...) {\n"
      "  va_list a; va_start(a, format); printf(\"call \"); vprintf(format, a); printf(\"\\n\"); va_end(a); }\n"
      "void hc_leave(unsigned value, int has_value) {\n"
      "  if (has_value) printf(\"return %04X\\n\", value); else printf(\"return\\n\"); }\n"
      "__attribute__((destructor)) static void hc_end(void) { printf(\"end %u %u\\n\", s, w); }",
      error);
  HostRun out;
  if (!error.empty()) return out;
  std::istringstream in(printed);
  int depth = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("call ", 0) == 0) {
      out.rows.push_back(std::to_string(depth++) + " " + line.substr(5));
    } else if (line.rfind("return", 0) == 0) {
      out.rows.push_back(std::to_string(--depth) + " " + line);
    } else if (line.rfind("end ", 0) == 0) {
      std::istringstream sums(line.substr(4));
      sums >> out.s >> out.w;
    }
  }
  return out;
}

// The trace's rows of the functions in `traced`, each "DEPTH TEXT": a call
// at its indentation, a return one level deeper than its call's.
std::vector<std::string> trace_rows(const std::string& reply, const std::set<std::string>& traced) {
  static const std::regex call(R"(^( *)(_(\w+)\(.*\))$)"), back(R"(^( *)(return(?: .*)?)$)");
  std::vector<std::string> out;
  std::istringstream lines(reply);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, call) && traced.count(m[3]) != 0)
      out.push_back(std::to_string(m[1].length() / 2) + " " + m[2].str());
    else if (std::regex_match(line, m, back))
      out.push_back(std::to_string(m[1].length() / 2 - 1) + " " + m[2].str());
  }
  return out;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

TEST(CorpusConstsTest, TracedRunsComputeTheHostsResultsAndTraceTheHostsCalls) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "consts";
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  std::set<std::string> traced;
  corpus::each_mark(sources, kMark, [&](const std::string&, int, const std::smatch& m) {
    if (m[1] == "enter") traced.insert(words_of(m[2]).at(0));
  });
  ASSERT_TRUE(traced.count("id") != 0 && traced.count("nothing") != 0) << "the one-RET functions are unmarked";
  std::string error;
  Session host_session("consts");
  const HostRun host = host_run(sources, host_session.run() / "host", error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(host.s, 0);
  ASSERT_GE(host.w, 0);
  std::vector<std::string> host_calls;
  for (const std::string& row : host.rows)
    if (row.find(" return") == std::string::npos) host_calls.push_back(row);

  for (const char* program : {"consts", "consts0"}) {
    for (const corpus::Route& route : corpus::kRoutes) {
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, source_dir);
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      for (int option = 0; option <= 2; ++option) {
        SCOPED_TRACE(std::string(program) + " " + route.name + " OPTION " + std::to_string(option));
        const std::string set_option = option == 0 ? "" : "OPTION " + std::to_string(option) + "\n";
        const std::string transcript =
            s.debug("L " + std::string(program) + "\n" + set_option + "G ,/W\n? s\n? w\n", route.switches);
        EXPECT_EQ(s.status(), 0) << transcript;
        ReplyCursor replies(transcript);
        const std::string reply = replies.next("G ,/W");
        for (const auto& [name, value] : {std::pair{"s", host.s}, std::pair{"w", host.w}}) {
          std::string why;
          EXPECT_EQ(corpus::compare_print(replies.next(std::string("? ") + name), value, why), corpus::Shown::Right)
              << name << ": " << why << "\n"
              << reply;
        }
        const std::vector<std::string> rows = trace_rows(reply, traced);
        // only -XM's toolchain takes a trace mode; elsewhere G runs plainly
        if (option == 0 || std::string(route.switches) != "-XM") {
          EXPECT_TRUE(rows.empty()) << reply;
          continue;
        }
        EXPECT_EQ(joined(rows), joined(option == 1 ? host_calls : host.rows)) << reply;
      }
    }
  }
}

// sdcc records the const tables by their addresses alone: no route can say
// their types, so `?` shows none of them, by name or in a listing of the
// module's variables, rather than a number of a type they do not have.
TEST(CorpusConstsTest, ConstTablesWithoutTypesShowNoValue) {
  for (const corpus::Route& route : corpus::kRoutes) {
    SCOPED_TRACE(route.name);
    Session s("consts");
    s.place(fs::path(CORPUS_BUILD_DIR) / "consts", fs::path(CORPUS_SOURCE_DIR) / "consts");
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug("L consts\nG main\n? tab\n? words\n? ops\n? *\n", route.switches);
    ReplyCursor replies(transcript);
    for (const char* table : {"tab", "words", "ops"})
      EXPECT_NE(replies.next(std::string("? ") + table).find("Ｃの変数が見つかりません"), std::string::npos)
          << table << "\n" << transcript;
    const std::string listing = replies.next("? *");
    EXPECT_NE(listing.find(")s = "), std::string::npos) << transcript;  // the module's typed globals are there
    for (const char* table : {")tab ", ")words ", ")ops "}) EXPECT_EQ(listing.find(table), std::string::npos) << transcript;
  }
}

}  // namespace
