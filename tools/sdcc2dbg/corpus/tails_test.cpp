// Arguments at the first instruction of functions that end in a call of
// themselves, which sdcc makes a jump back there (the corpus program tails,
// built in both calling conventions): written over several lines and on
// one, the second argument worked out by % and / (sdcc's library, whose
// result no type record places) or by a function of the program. Each
// function's source marks, in a comment, what its arguments are each time
// the code comes to its first instruction ("@call NAME expr ...") or to the
// head of a loop that begins there ("@loop NAME expr ..."). The test builds
// the sources on the host with each mark turned into a statement that
// prints the values, runs that, and then debugs the sdcc build by each
// route with a breakpoint at every marked function, stopping at every
// arrival (the call, and each jump back): `? a`, `? b` and the backtrace's
// newest call show the host's value, or leave it out, never another value.
// Where the functions jump back, -XM shows every argument of a call of
// itself, and none that a loop's way round may have changed.
#include <gtest/gtest.h>

#include "corpus_session.h"
#include "corpus_values.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::kRoutes;
using corpus::ReplyCursor;
using corpus::Route;
using corpus::Session;
using corpus::Shown;

// One mark of the sources.
struct Mark {
  bool loop = false;  // at a loop's head; else right after the opening brace
  std::string function;
  std::vector<std::string> exprs;
};

const std::regex kMark(R"(/\*@(call|loop)\s+(.*?)\s*@\*/)");

std::vector<Mark> marks_of(const std::vector<fs::path>& sources) {
  std::vector<Mark> out;
  corpus::each_mark(sources, kMark, [&](const std::string&, int, const std::smatch& m) {
    Mark k;
    k.loop = m[1] == "loop";
    std::istringstream words(m[2].str());
    words >> k.function;
    for (std::string w; words >> w;) k.exprs.push_back(w);
    out.push_back(k);
  });
  return out;
}

// The host's values: by mark, the values of its expressions each time the
// host met it, in order.
std::vector<std::vector<std::vector<long>>> host_values(const std::vector<fs::path>& sources,
                                                        const std::vector<Mark>& marks, const fs::path& dir,
                                                        std::string& error) {
  std::size_t index = 0;
  const std::string printed = corpus::host_output(
      sources, dir, kMark, "void hc_value(int mark, long value);",
      [&](const std::smatch&) {
        std::string call;
        for (const std::string& e : marks[index].exprs)
          call += "hc_value(" + std::to_string(index) + ", (long)(" + e + ")); ";
        ++index;
        return call;
      },
      "void hc_value(int mark, long value) { printf(\"%d\\t%ld\\n\", mark, value); }", error);
  std::vector<std::vector<std::vector<long>>> out(marks.size());
  if (!error.empty()) return out;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    const std::size_t mark = std::stoul(line.substr(0, tab));
    if (mark >= marks.size()) {
      error = "a mark the sources do not have: " + line;
      return out;
    }
    auto& met = out[mark];
    if (met.empty() || met.back().size() == marks[mark].exprs.size()) met.emplace_back();
    met.back().push_back(std::stol(line.substr(tab + 1)));
  }
  return out;
}

// A `?` reply ("(uint ) 462 (0x1CE)") against the host's value.
Shown printed(const std::string& reply, long host) {
  std::string why;
  return corpus::compare_print(reply, double(host), why);
}

// A value of the backtrace ("1CE": hexadecimal, 16 bits, no sign) against
// the host's; `?` for none.
Shown listed(const std::string& text, long host) {
  std::string why;
  return corpus::compare_inline(text, "(uint )", double(host), why);
}

// The arguments of the newest call of a K reply when it stands at the first
// instruction of `function` ("_gcd_rec(a=1CE,b=93)"); nullopt when the
// newest call is elsewhere.
std::optional<std::map<std::string, std::string>> newest_call_at_start(const std::string& backtrace,
                                                                        const std::string& function) {
  const std::string newest = corpus::newest_row(backtrace);
  if (!std::regex_match(newest, std::regex(" _" + function + R"(\((.*)\))"))) return std::nullopt;
  return corpus::arguments_of(newest);
}

// The programs: `jumps` when sdcc makes each call of itself, and each
// marked loop, a jump back to the first instruction (the default
// convention); with the arguments on the stack they stay calls, and a loop
// begins after the arguments are fetched.
struct Program {
  const char* name;
  bool jumps;
};
constexpr Program kPrograms[] = {{"tails", true}, {"tails0", false}};

// The arguments that a loop's way round may change without the code before
// its jump back setting them: at its first instruction such an argument
// has no value, whatever the arrival.
const std::set<std::pair<std::string, std::string>> kLeftOutWhereLoopsJump = {{"spin", "b"}, {"wander", "b"}};

TEST(CorpusTailsTest, ArgumentsAtEveryArrivalAreTheHostCompilersOrLeftOut) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "tails";
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  const std::vector<Mark> marks = marks_of(sources);
  ASSERT_GE(marks.size(), 9u);
  Session host_session("tails");
  std::string error;
  const auto host = host_values(sources, marks, host_session.run() / "host", error);
  ASSERT_TRUE(error.empty()) << error;
  std::size_t meetings = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    SCOPED_TRACE(marks[i].function);
    ASSERT_GE(host[i].size(), 3u);  // the call and at least two arrivals more
    meetings += host[i].size();
  }

  // a breakpoint at every marked function, numbered in order; then a stop
  // for every time the host met a mark (and one more, past the end)
  for (const Program& program : kPrograms) {
    std::string script = "L " + std::string(program.name) + "\n";
    for (const Mark& m : marks) script += "BP " + m.function + "\n";
    for (std::size_t i = 0; i <= meetings; ++i) script += "G ,/W\n? a\n? b\nK\n";

    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(program.name) + " " + route.name);
      const bool abs = std::string(route.name) == "abs";
      Session s(program.name);
      s.place(fs::path(CORPUS_BUILD_DIR) / program.name, source_dir);
      ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
      const std::string transcript = s.debug(script, route.switches);
      EXPECT_EQ(s.status(), 0) << transcript;
      ReplyCursor r(transcript);
      std::vector<std::size_t> arrivals(marks.size(), 0);
      int right = 0, left_out = 0;
      for (std::size_t i = 0; i <= meetings; ++i) {
        const std::string stop = r.next("G ,/W");
        const std::string reply_a = r.next("? a"), reply_b = r.next("? b"), backtrace = r.next("K");
        std::smatch m;
        if (!std::regex_search(stop, m, std::regex(R"(No\.= (\d+)\n)"))) break;  // the program has ended
        const std::size_t mark = std::stoul(m[1]) - 1;
        ASSERT_LT(mark, marks.size()) << stop;
        const Mark& k = marks[mark];
        // a breakpoint on a function stands on every address of its first
        // line: only a stop at its first instruction is an arrival
        const auto listed_args = newest_call_at_start(backtrace, k.function);
        if (!listed_args) continue;
        const std::size_t nth = arrivals[mark]++;
        SCOPED_TRACE(k.function + ", arrival " + std::to_string(nth + 1));
        ASSERT_LT(nth, host[mark].size()) << "more arrivals than the host had\n" << transcript;
        const std::vector<long>& values = host[mark][nth];
        const std::string* replies[] = {&reply_a, &reply_b};
        for (std::size_t e = 0; e < k.exprs.size() && e < 2; ++e) {
          const std::string& name = k.exprs[e];
          const Shown by_print = printed(*replies[e], values[e]);
          const auto it = listed_args->find(name);
          const Shown by_list = it == listed_args->end() ? Shown::LeftOut : listed(it->second, values[e]);
          EXPECT_NE(by_print, Shown::Wrong) << "? " << name << ": " << *replies[e] << "host: " << values[e];
          EXPECT_NE(by_list, Shown::Wrong) << "K " << name << ": " << backtrace << "host: " << values[e];
          right += by_print == Shown::Right;
          left_out += by_print == Shown::LeftOut;
          if (!abs) continue;
          // what -XM must show: every argument, but the loops' changed ones where they jump back
          const bool must_leave_out = program.jumps && kLeftOutWhereLoopsJump.count({k.function, name}) != 0;
          const Shown wanted = must_leave_out ? Shown::LeftOut : Shown::Right;
          EXPECT_EQ(by_print, wanted) << "? " << name << ": " << *replies[e] << "host: " << values[e];
          EXPECT_EQ(by_list, wanted) << "K " << name << ": " << backtrace << "host: " << values[e];
        }
      }
      // every call stops; so does every arrival by a loop where the loop begins the function
      for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(marks[i].function);
        if (!marks[i].loop || program.jumps) {
          EXPECT_EQ(arrivals[i], host[i].size()) << transcript;
        } else {
          EXPECT_EQ(arrivals[i], 1u) << transcript;
        }
      }
      std::printf("%s %s: %d right, %d left out\n", program.name, route.name, right, left_out);
    }
  }
}

}  // namespace
