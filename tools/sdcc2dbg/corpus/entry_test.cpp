// Arguments at a function's first instruction, for the corpus programs built
// by sdcc, converted by sdcc2dbg and debugged through halv80c as a user
// would: before the function's first instructions have moved its arguments
// to where the debug information says (a frame slot, another register),
// `?`, `K` and `VAL` find each one where the caller left it.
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

using corpus::Reply;
using corpus::replies;

using corpus::ReplyCursor;

// The value part of a reply, blanks and line ends around it dropped.
std::string value_text(const std::string& reply) {
  std::string text = reply;
  while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.erase(0, 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct Route {
  const char* name;
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
};
constexpr Route kRoutes[] = {{"abs", "-a", "-XM"}, {"d01", "-d", "-XI"}, {"lsi", "-l", "-XL3"}};

struct Program {
  const char* name;
  const char* sources;  // folder of corpus/
};
// Every program of the corpus, in both calling conventions where it is built so.
constexpr Program kPrograms[] = {
    {"entry", "entry"}, {"entry0", "entry"}, {"shapes", "shapes"}, {"shapes0", "shapes"}, {"words", "words"},
    {"sensor", "sensor"}, {"tally", "tally"}, {"panel", "panel"},   {"panel0", "panel"}, {"relay", "relay"},
};

// A function of the program as its .cdb gives it: where it starts, where its
// first line after its start begins (0: none), and its parameters.
struct Function {
  std::string name;
  unsigned start = 0, body = 0, end = 0;
  std::vector<std::string> parameters;
};

// sdcc marks no parameter: those of level 1 are the ones passed in
// registers (block 0), on the stack (a positive offset), or of such a stack
// parameter's block (a register copy of one).
std::vector<Function> functions_of(const std::string& cdb) {
  static const std::regex function_record(R"(^F:(G|F[A-Za-z0-9_]+)\$([A-Za-z_0-9]+)\$)");
  static const std::regex symbol(
      R"(^S:L[A-Za-z0-9_]+\.([A-Za-z_0-9]+)\$([A-Za-z_0-9]+)\$([0-9]+)_[0-9]+\$([0-9]+)\([^)]*\),([A-Z]),([0-9]+),(-?[0-9]+))");
  static const std::regex place(R"(^L:(X?)(G|F[A-Za-z0-9_]+)\$([A-Za-z_0-9]+)\$0\$0:([0-9A-Fa-f]+)$)");
  static const std::regex line_record(R"(^L:C\$([^$]*\$[0-9]+)\$[^:]*:([0-9A-Fa-f]+)$)");
  std::map<std::string, Function> by_name;
  struct Symbol {
    std::string name;
    unsigned block;
    char space;
    long offset;
  };
  std::map<std::string, std::vector<Symbol>> symbols;
  std::map<unsigned, std::set<std::string>> lines;  // the source lines ("file$line") by address
  std::istringstream in(cdb);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, function_record)) {
      by_name[m[2]].name = m[2];
    } else if (std::regex_search(line, m, symbol)) {
      if (m[3] == "1") symbols[m[1]].push_back({m[2], unsigned(std::stoul(m[4])), m[5].str()[0], std::stol(m[7])});
    } else if (std::regex_match(line, m, place)) {
      Function& f = by_name[m[3]];
      (m[1] == "X" ? f.end : f.start) = unsigned(std::stoul(m[4], nullptr, 16));
    } else if (std::regex_match(line, m, line_record)) {
      lines[unsigned(std::stoul(m[2], nullptr, 16))].insert(m[1]);
    }
  }
  std::vector<Function> out;
  for (auto& [name, f] : by_name) {
    if (f.start == 0 || name == "main") continue;
    std::set<unsigned> stack_blocks;
    for (const Symbol& s : symbols[name])
      if (s.space == 'B' && s.offset > 0) stack_blocks.insert(s.block);
    for (const Symbol& s : symbols[name])
      if ((s.space == 'R' && s.block == 0) || (s.space == 'B' && s.offset > 0) || stack_blocks.count(s.block) != 0)
        f.parameters.push_back(s.name);
    if (f.parameters.empty()) continue;
    // two lines at the start, the function's head and its first statement:
    // the function's first instruction is its first line's
    const auto next = lines.upper_bound(f.start);
    if (lines[f.start].size() < 2 && next != lines.end() && next->first <= f.end) f.body = next->first;
    out.push_back(f);
  }
  std::sort(out.begin(), out.end(), [](const Function& a, const Function& b) { return a.start < b.start; });
  return out;
}

std::string hex(unsigned address) {
  char text[16];
  std::snprintf(text, sizeof text, "0%04X", address);
  return text;
}

// The lines of a K reply that show calls, oldest first.
std::vector<std::string> frames(const std::string& backtrace) {
  std::vector<std::string> out;
  std::istringstream in(backtrace);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && line[0] == ' ' && line.find('(') != std::string::npos) out.push_back(line);
  return out;
}

// The name of a frame line and what it shows of the arguments.
std::string frame_name(const std::string& frame) {
  std::string name = frame.substr(1, frame.find_first_of("+(") - 1);
  if (!name.empty() && name[0] == '_') name.erase(0, 1);
  return name.substr(0, name.find('@'));
}
std::string frame_arguments(const std::string& frame) { return frame.substr(frame.find('(')); }

// Every function of every program that takes arguments: stopped at its
// first instruction (its first call) each argument prints what it prints at
// the function's first line after its start, where the function has put
// them in place; the backtrace's newest call shows them alike. Each route,
// sdcc's default convention and every parameter on the stack.
TEST(CorpusEntryTest, EveryArgumentAtItsFunctionsFirstInstructionIsTheCallersValue) {
  for (const Program& program : kPrograms) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(program.name) + " " + route.name);
      Session s(program.name);
      s.place(fs::path(CORPUS_BUILD_DIR) / program.name, fs::path(CORPUS_SOURCE_DIR) / program.sources);
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      const std::vector<Function> functions = functions_of(read_file(s.run() / (std::string(program.name) + ".cdb")));
      ASSERT_FALSE(functions.empty());
      std::string script;
      for (const Function& f : functions) {
        script += "L " + std::string(program.name) + "\nBP " + hex(f.start) + "\nG ,/W\nBC *\n";
        for (const std::string& p : f.parameters) script += "? " + p + "\n";
        script += "K\n";
        if (f.body == 0) continue;
        script += "BP " + hex(f.body) + "\nG ,/W\nBC *\n";
        for (const std::string& p : f.parameters) script += "? " + p + "\n";
        script += "K\n";
      }
      const std::string transcript = s.debug(script, route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      ReplyCursor cursor(transcript);
      const auto next = [&](const std::string& command) { return cursor.next(command); };
      int compared = 0, not_called = 0;
      for (const Function& f : functions) {
        SCOPED_TRACE(f.name);
        next("L " + std::string(program.name));
        std::vector<std::string> entry, body;
        for (const std::string& p : f.parameters) entry.push_back(value_text(next("? " + p)));
        const std::vector<std::string> entry_frames = frames(next("K"));
        if (entry_frames.empty() || frame_name(entry_frames.back()) != f.name) {
          ++not_called;  // the program never calls it: the run ended first
          continue;
        }
        if (f.body == 0) continue;
        for (const std::string& p : f.parameters) body.push_back(value_text(next("? " + p)));
        const std::vector<std::string> body_frames = frames(next("K"));
        // the same call, its line after the start reached
        EXPECT_EQ(body_frames.size(), entry_frames.size()) << transcript;
        if (body_frames.size() != entry_frames.size()) continue;
        for (std::size_t i = 0; i + 1 < body_frames.size(); ++i) EXPECT_EQ(body_frames[i], entry_frames[i]);
        for (std::size_t i = 0; i < f.parameters.size(); ++i) {
          EXPECT_EQ(entry[i], body[i]) << f.parameters[i];
          ++compared;
        }
        EXPECT_EQ(frame_arguments(entry_frames.back()), frame_arguments(body_frames.back()));
      }
      EXPECT_GT(compared, 0) << transcript;
      if (std::string(program.sources) == "entry") {
        EXPECT_EQ(not_called, 0) << transcript;
      }
    }
  }
}

// A function with no start whose code takes an argument where the caller
// passed it (A, HL) while the debug information names another register
// (the one of a move that sdcc's peephole optimiser took out): `G name`
// stops on its first instruction, its first line, and `?` and `K` show what
// main passed. The program built with every parameter on the stack shows
// the same. An argument the route's format cannot hold (one that lives in a
// register, outside -XM) is not known there; K lists the arguments by
// their types where the format gives the function's type (not -XL3).
TEST(CorpusEntryTest, AFunctionWithNoStartShowsWhatTheCallerPassed) {
  const struct {
    const char* function;
    std::vector<std::pair<const char*, const char*>> arguments;  // name, what `?` shows of the value passed
    const char* frame;  // the arguments of its K line
  } cases[] = {
      {"bare_sum", {{"a", "(uchar)200"}, {"b", "(uchar)100"}}, "(a=C8,b=64)"},
      {"bare_keep", {{"a", "(uchar)77"}}, "(a=4D)"},
      {"bare_pick", {{"x", "(int)5"}}, "(x=5)"},
      {"bare_index", {{"x", "(int)3"}, {"y", "(int)-2000"}}, "(x=3,y=F830)"},
      {"bare_word", {{"i", "(int)6"}}, "(i=6)"},
      {"bare_mix", {{"a", "(uchar)45"}, {"y", "(int)1234"}}, "(a=2D,y=4D2)"},
  };
  for (const char* program : {"entry", "entry0"}) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(program) + " " + route.name);
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, fs::path(CORPUS_SOURCE_DIR) / "entry");
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      std::string script;
      for (const auto& c : cases) {
        script += std::string("L ") + program + "\nG " + c.function + "\n";
        for (const auto& [name, passed] : c.arguments) script += std::string("? ") + name + "\n? " + passed + "\n";
        script += "K\n";
      }
      const std::string transcript = s.debug(script, route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      ReplyCursor cursor(transcript);
      const auto next = [&](const std::string& command) { return cursor.next(command); };
      const std::string unknown = "Ｃの変数が見つかりません";
      int checked = 0;
      for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        bool all_known = true;
        for (const auto& [name, passed] : c.arguments) {
          const std::string shown = value_text(next(std::string("? ") + name));
          const std::string wanted = value_text(next(std::string("? ") + passed));
          if (shown == unknown) {
            all_known = false;
            continue;
          }
          EXPECT_EQ(shown, wanted) << name;
          ++checked;
        }
        const std::vector<std::string> stack = frames(next("K"));
        ASSERT_FALSE(stack.empty()) << transcript;
        EXPECT_EQ(frame_name(stack.back()), c.function);
        if (all_known && std::string(route.name) != "lsi") {
          EXPECT_EQ(frame_arguments(stack.back()), c.frame);
        }
      }
      // every argument is known where the format holds register variables
      // or the program passes them all on the stack
      if (std::string(route.name) == "abs" || std::string(program) == "entry0") {
        EXPECT_EQ(checked, 9) << transcript;
      }
    }
  }
}

// At a function's first instruction VAL changes the argument where the
// caller put it: the function takes the new value, as `seen` then shows.
// An argument the route's format cannot hold (one that lives in a register,
// outside -XM) is not known there.
TEST(CorpusEntryTest, ValAtTheFirstInstructionChangesWhatTheFunctionTakes) {
  struct Change {
    const char* argument;
    const char* value;
    const char* seen;  // the member the function stores it in
    const char* type;
  };
  const struct {
    const char* function;
    std::vector<Change> changes;
  } cases[] = {
      {"two_char_int", {{"c", "11", "seen.c", "uchar"}, {"v", "2222", "seen.i", "int"}}},
      {"three", {{"c", "7", "seen.c", "uchar"}, {"v", "-5", "seen.i", "int"}, {"l", "123456", "seen.l", "long"}}},
      {"in_frame_long", {{"l", "-7654321", "seen.l", "long"}}},
      {"in_frame_two", {{"c", "5", "seen.c", "uchar"}, {"v", "-99", "seen.i", "int"}}},
      {"four", {{"c", "44", "seen.c", "uchar"}, {"l", "99999", "seen.l", "long"}, {"v", "-1", "seen.i", "int"}}},
      {"bare_keep", {{"a", "123", "seen.c", "uchar"}}},
  };
  for (const char* program : {"entry", "entry0"}) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(program) + " " + route.name);
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, fs::path(CORPUS_SOURCE_DIR) / "entry");
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      std::string script;
      for (const auto& c : cases) {
        script += std::string("L ") + program + "\nBP " + c.function + "\nG ,/W\nBC *\n";
        for (const Change& ch : c.changes) script += std::string("VAL ") + ch.argument + "=" + ch.value + "\n";
        script += "G @\n";
        for (const Change& ch : c.changes)
          script += std::string("? ") + ch.seen + "\n? (" + ch.type + ")" + ch.value + "\n";
      }
      const std::string transcript = s.debug(script, route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      ReplyCursor cursor(transcript);
      const auto next = [&](const std::string& command) { return cursor.next(command); };
      const std::string unknown = "Ｃの変数が見つかりません";
      int changed = 0;
      for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        std::vector<bool> known;
        for (const Change& ch : c.changes) {
          const std::string reply = next(std::string("VAL ") + ch.argument + "=" + ch.value);
          known.push_back(reply.find(unknown) == std::string::npos);
        }
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
          const Change& ch = c.changes[i];
          const std::string seen = value_text(next(std::string("? ") + ch.seen));
          const std::string wanted = value_text(next(std::string("? (") + ch.type + ")" + ch.value));
          if (!known[i]) continue;
          EXPECT_EQ(seen, wanted) << ch.argument;
          ++changed;
        }
      }
      EXPECT_GE(changed, 5) << transcript;
    }
  }
}

// T from the caller stops at the callee's first instruction, its first line:
// a function with no frame, whose arguments are still in the registers the
// caller passed them in, and one whose start stores them in its frame.
TEST(CorpusEntryTest, TIntoACallShowsTheArgumentsPassed) {
  const struct {
    const char* call;  // the text of the caller's line
    std::vector<std::pair<const char*, const char*>> arguments;  // name, what `?` shows of the value passed
  } cases[] = {
      {"one_int(1234)", {{"v", "(int)1234"}}},
      {"one_pointer(&unit)", {{"p", "&unit"}}},
      {"two_chars(9, 120)", {{"a", "(uchar)9"}, {"b", "(uchar)120"}}},
      {"in_frame_two(250, 4321)", {{"c", "(uchar)250"}, {"v", "(int)4321"}}},
      {"bare_sum(200, 100)", {{"a", "(uchar)200"}, {"b", "(uchar)100"}}},
      {"bare_index(3, -2000)", {{"x", "(int)3"}, {"y", "(int)-2000"}}},
  };
  const fs::path main_c = fs::path(CORPUS_SOURCE_DIR) / "entry" / "main.c";
  for (const char* program : {"entry", "entry0"}) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(program) + " " + route.name);
      Session s(program);
      s.place(fs::path(CORPUS_BUILD_DIR) / program, fs::path(CORPUS_SOURCE_DIR) / "entry");
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      std::string script;
      for (const auto& c : cases) {
        int line = 0, number = 0;
        std::istringstream in(read_file(main_c));
        for (std::string text; std::getline(in, text);) {
          ++number;
          if (text.find(c.call) != std::string::npos) line = number;
        }
        ASSERT_NE(line, 0) << c.call;
        script += std::string("L ") + program + "\nBP .main.c:" + std::to_string(line) + "\nG ,/W\nBC *\nT\n";
        for (const auto& [name, passed] : c.arguments) script += std::string("? ") + name + "\n? " + passed + "\n";
      }
      const std::string transcript = s.debug(script, route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      ReplyCursor cursor(transcript);
      const auto next = [&](const std::string& command) { return cursor.next(command); };
      const std::string unknown = "Ｃの変数が見つかりません";
      int checked = 0;
      for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        for (const auto& [name, passed] : c.arguments) {
          const std::string shown = value_text(next(std::string("? ") + name));
          const std::string wanted = value_text(next(std::string("? ") + passed));
          if (shown == unknown) continue;  // a register variable the format cannot hold
          // "&unit" is typed as the address of a variable: only the addresses compare
          const bool pointer = passed[0] == '&';
          EXPECT_EQ(pointer ? shown.substr(shown.rfind(' ') + 1) : shown,
                    pointer ? wanted.substr(wanted.rfind(' ') + 1) : wanted)
              << name;
          ++checked;
        }
      }
      EXPECT_GE(checked, 2) << transcript;
    }
  }
}

}  // namespace
