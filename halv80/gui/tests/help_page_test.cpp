// The shipped help page against the tables it documents: every word of the
// command language has its entry, every message the engine prints has its
// row with its own text, and every help topic that a command's help key
// opens has its section.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "halv80/engine/mac_builtins.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/gui/win_requests.h"
#include "platform/host/host_text.h"

namespace {

// The largest string resource id the engine's table holds (the notices after
// a program file that another toolchain kind reads, and those after a full
// table of fixed size, end at 816).
constexpr u16 kLastStringId = 1000;
// Resources up to this id are the command messages: message N is id N + 1.
constexpr u16 kLastMessageId = 158;

std::string read_page() {
  std::ifstream in(HALV80_HELP_PAGE, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

// The text of the element that carries id="ident", up to its closing tag
// `end`; empty when the page has no such element.
std::string element(const std::string& page, const std::string& ident, std::string_view end) {
  const std::size_t at = page.find("id=\"" + ident + "\"");
  if (at == std::string::npos) return {};
  const std::size_t stop = page.find(end, at);
  return page.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

// A message as the page shows it: without the line breaks and blanks that
// place it on the screen.
std::string shown_text(std::string_view cp932) {
  std::string text = host_cp932_to_utf8(cp932);
  const auto blank = [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; };
  while (!text.empty() && blank(text.front())) text.erase(text.begin());
  while (!text.empty() && blank(text.back())) text.pop_back();
  return html_escaped(text);
}

TEST(HelpPageTest, EveryWordOfTheCommandLanguageHasItsEntry) {
  const std::string page = read_page();
  ASSERT_FALSE(page.empty()) << HALV80_HELP_PAGE;
  for (const BuiltinDefinition& d : mac_builtin_table()) {
    EXPECT_NE(page.find("id=\"cmd-" + html_escaped(d.name) + "\""), std::string::npos) << d.name;
  }
}

TEST(HelpPageTest, EveryMessageOfTheEngineHasItsRowWithItsText) {
  const std::string page = read_page();
  int rows = 0;
  for (u16 id = 1; id <= kLastStringId; ++id) {
    const std::string_view text = sup_string_resource(id);
    if (text.empty()) continue;
    const std::string ident = id <= kLastMessageId ? "msg-" + std::to_string(id - 1) : "str-" + std::to_string(id);
    const std::string row = element(page, ident, "</tr>");
    ASSERT_FALSE(row.empty()) << ident;
    EXPECT_NE(row.find(shown_text(text)), std::string::npos) << ident << ": " << host_cp932_to_utf8(text);
    ++rows;
  }
  EXPECT_GT(rows, 60);
}

TEST(HelpPageTest, TheMessagesOutsideTheMessageTableHaveTheirRows) {
  const std::string page = read_page();
  const std::string messages = page.substr(page.find("id=\"messages\""));
  const char* const texts[] = {
      "[ﾛｰﾄﾞｴﾗｰ]",       "format error",       "Event not define!",
      "Sure ? (Y/N)",     "[System Error]",     "[QUENDAR ERROR]",
      "Save Break Point", "Hardware Break &amp; Realtime Trace used same EVENT",
      "不正なオプション指定 : ",
  };
  for (const char* text : texts) EXPECT_NE(messages.find(std::string("<code>") + text), std::string::npos) << text;
}

// Fill and search refuse the double float kind that FL and SL give (F and S
// have no double-word word): their sections say so wherever they name those
// words, and speak of double words only beside the commands that take them.
TEST(HelpPageTest, FillAndSearchPromiseNoElementTheyRefuse) {
  const std::string page = read_page();
  const std::string refusal = shown_text(sup_string_resource(1)) + "</code>";  // message 0
  const struct {
    const char* section;
    const char* refused;  // the word whose kind the command refuses
    const char* doubles;  // a command the section names for double words
  } cases[] = {
      {"ctx-546", "<code>FL</code>", "<code>ED "},
      {"ctx-546", "<code>FL</code>", "<code>FW start,end,low,high</code>"},
      {"ctx-579", "<code>SL</code>", "<code>SW start,end,low,high</code>"},
  };
  const std::string double_word = "ダブルワード";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    const std::string section = element(page, c.section, "<h3");
    ASSERT_FALSE(section.empty());
    // the prose: the paragraphs without a class (not the word list, not the syntax)
    std::string prose;
    for (std::size_t at = section.find("<p>"); at != std::string::npos; at = section.find("<p>", at + 1))
      prose += section.substr(at, section.find("</p>", at) - at) + "。";
    bool named = false;
    for (std::size_t start = 0; start < prose.size();) {
      const std::size_t stop = std::min(prose.find("。", start), prose.size());
      const std::string sentence = prose.substr(start, stop - start);
      start = stop + std::string_view("。").size();
      if (sentence.find(c.refused) != std::string::npos) {
        EXPECT_NE(sentence.find(refusal), std::string::npos) << sentence;
        EXPECT_EQ(sentence.find(double_word), std::string::npos) << sentence;
      }
      if (sentence.find(double_word) != std::string::npos && sentence.find(c.doubles) != std::string::npos)
        named = true;
    }
    EXPECT_TRUE(named) << c.doubles;
  }
}

TEST(HelpPageTest, EveryTopicOfACommandsHelpKeyHasItsSection) {
  const std::string page = read_page();
  for (const BuiltinDefinition& d : mac_builtin_table()) {
    if (d.token == 0) continue;
    // the help key asks for the topic of the last token; the general topic opens the page's top
    const u32 context = help_context(u32(d.token) - 0x80);
    if (context == kHelpContextGeneral) continue;
    EXPECT_NE(page.find("id=\"ctx-" + std::to_string(context) + "\""), std::string::npos) << d.name << ": " << context;
  }
}

}  // namespace
