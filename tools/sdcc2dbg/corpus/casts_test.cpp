// Casts of variables against what a host C compiler computes for the same
// sources (corpus/casts): variables that sdcc keeps in registers, and ones
// that an argument reaches only after the function's first instruction.
// Each mark of the sources names variables ("@call NAME name ..." right
// after a function's opening brace, for its first instruction; "@line name
// ..." at the start of a line, for when the line is reached). The test
// builds the sources on the host with each mark turned into a statement
// that prints, for every name, the value of each form below, runs that, and
// then debugs the sdcc build through halv80c by each route, stopping at
// every mark as often as the host met it. There `?` of each form must show
// the host's value or leave it out (`?`, or the message), never another
// value, and a cast keeps its variable's state: every form shows a value
// where `?` of the variable shows one, and none where that shows none.
// `VAL` of a cast shows what `?` does.
#include <gtest/gtest.h>

#include "corpus_session.h"
#include "corpus_values.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using corpus::compare_print;
using corpus::kRoutes;
using corpus::Mark;
using corpus::Meeting;
using corpus::marks_of;
using corpus::ReplyCursor;
using corpus::Route;
using corpus::Session;
using corpus::Shown;

// An expression of one variable, '@' standing for its name: as the debugger
// is asked it, and as the host computes it, whose int has 32 bits.
struct Form {
  const char* debugger;
  const char* host;
  const char* type;  // the type `?` shows for a value (nullptr: not checked)
};
constexpr Form kForms[] = {
    {"@", "@", nullptr},  // the variable itself: the state its casts keep
    // sdcc's char is unsigned
    {"(char)@", "(unsigned char)@", "(uchar )"},
    {"(unsigned char)@", "(unsigned char)@", "(uchar )"},
    {"(int)@", "(int16_t)@", "(int )"},
    {"(long)@", "(int32_t)@", "(long )"},
    // casts inside larger expressions
    {"(int)@ + 1", "(int16_t)((int16_t)@ + 1)", "(int )"},
    {"(long)@ * 3", "(int32_t)@ * 3", "(long )"},
    {"(unsigned char)@ >> 1", "(unsigned char)@ >> 1", "(int )"},
    {"-(char)@", "-(unsigned char)@", "(int )"},
    {"(long)(unsigned char)@", "(int32_t)(unsigned char)@", "(long )"},
    {"(int)(char)@ == @", "(unsigned char)@ == @", "(int )"},
    {"table[(unsigned char)@ & 63]", "table[(unsigned char)@ & 63]", nullptr},
};
constexpr std::size_t kFormCount = std::size(kForms);

std::string form_text(const char* form, const std::string& name) {
  std::string out;
  for (const char* p = form; *p != '\0'; ++p) out += *p == '@' ? name : std::string(1, *p);
  return out;
}

// The host's expressions of a mark: each form of each name.
std::vector<std::string> host_forms(const Mark& m) {
  std::vector<std::string> out;
  for (const std::string& name : m.exprs)
    for (const Form& f : kForms) out.push_back(form_text(f.host, name));
  return out;
}

// A `?` reply against the host's value, in the type `type` when that is
// given.
Shown compare(const std::string& reply, double host, const char* type, std::string& why) {
  const Shown shown = compare_print(reply, host, why);
  if (shown != Shown::Right || type == nullptr) return shown;
  std::string text = reply;
  while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.erase(0, 1);
  if (text.rfind(type, 0) == 0) return shown;
  why = "type " + text.substr(0, text.find(") ") + 1) + " where the cast gives " + type;
  return Shown::Wrong;
}

TEST(CorpusCastsTest, ACastShowsItsVariablesValueConvertedOrLeavesItOutAsTheVariableDoes) {
  const fs::path source_dir = fs::path(CORPUS_SOURCE_DIR) / "casts";
  const std::vector<fs::path> sources = corpus::c_sources(source_dir);
  const std::vector<Mark> marks = marks_of(sources);
  ASSERT_FALSE(marks.empty());
  std::string error;
  Session host_session("casts");
  const std::vector<Meeting> meetings = corpus::host_meetings(sources, host_session.run() / "host", marks, host_forms, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_FALSE(meetings.empty());

  // every mark a breakpoint; at each meeting a stop, every form of every
  // name, and VAL of a cast of each
  std::string script = "L casts\n";
  for (const Mark& m : marks)
    script += m.call ? "BP " + m.function + "\n" : "BP ." + m.file + ":" + std::to_string(m.line) + "\n";
  for (const Meeting& meeting : meetings) {
    script += "G ,/W\n";
    for (const std::string& name : marks[meeting.mark].exprs) {
      for (const Form& f : kForms) script += "? " + form_text(f.debugger, name) + "\n";
      script += "VAL (long)" + name + "\n";
    }
  }

  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    Session s("casts");
    s.place(fs::path(CORPUS_BUILD_DIR) / "casts", source_dir);
    ASSERT_EQ(s.convert(route.option), 0) << s.convert_output();
    const std::string transcript = s.debug(script, route.switches);
    EXPECT_EQ(s.status(), 0) << transcript;
    ReplyCursor r(transcript);
    int right = 0, left_out = 0;
    for (const Meeting& meeting : meetings) {
      const Mark& m = marks[meeting.mark];
      SCOPED_TRACE(m.file + ":" + std::to_string(m.line) + (m.call ? " " + m.function : ""));
      const std::string stop = r.next("G ,/W");
      ASSERT_NE(stop.find("No.= " + std::to_string(meeting.mark + 1) + "\n"), std::string::npos)
          << "stopped elsewhere:\n" << stop << transcript;
      for (std::size_t n = 0; n < m.exprs.size(); ++n) {
        const std::string& name = m.exprs[n];
        Shown variable = Shown::Wrong;
        std::string long_reply;
        for (std::size_t i = 0; i < kFormCount; ++i) {
          const std::string text = form_text(kForms[i].debugger, name);
          const std::string reply = r.next("? " + text);
          if (std::string(kForms[i].debugger) == "(long)@") long_reply = reply;
          std::string why;
          const Shown shown = compare(reply, meeting.values[n * kFormCount + i], kForms[i].type, why);
          EXPECT_NE(shown, Shown::Wrong) << "? " << text << ": " << why;
          if (i == 0) {
            variable = shown;
            continue;
          }
          if (variable != Shown::Wrong) {
            EXPECT_EQ(shown, variable) << "? " << text << " where ? " << name << " "
                                       << (variable == Shown::Right ? "shows the value" : "leaves it out") << ":\n"
                                       << reply;
          }
          right += shown == Shown::Right;
          left_out += shown == Shown::LeftOut;
        }
        // VAL evaluates as `?` does
        EXPECT_EQ(r.next("VAL (long)" + name), long_reply) << name;
      }
    }
    std::printf("%s: %d casts right, %d left out\n", route.name, right, left_out);
    // the program's register variables are held and lost on the way: -XM,
    // which has them, shows casts of both states
    if (std::string(route.name) == "abs") {
      EXPECT_GT(right, 0) << transcript;
      EXPECT_GT(left_out, 0) << transcript;
    }
  }
}

}  // namespace
