#include "platform/host/host_project.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_file.h"
#include "platform/host/tests/scratch_dir.h"

namespace {

TEST(HostProjectTest, ReadsAndWritesWholeFilesOfAnySize) {
  ScratchDir dir;
  // Larger than 64 KiB, so no 16-bit length can cut it.
  std::string body = "%SYS\r\n";
  while (body.size() < 70000) body += "Watch Window=[1,2,3,4],1,0\r\n";
  body += "%END\r\n";
  const std::string path = dir.system_path() + "\\QQN80.QPJ";
  ASSERT_TRUE(project_write(path, body));
  EXPECT_EQ(dir.read("QQN80.QPJ"), body + "\x1A");

  std::string text;
  // Found without regard to case, as the system names it in upper case.
  ASSERT_EQ(project_read(dir.system_path() + "\\qqn80.qpj", text), ProjectReadStatus::ok);
  EXPECT_EQ(text, body + "\x1A");
  EXPECT_EQ(project_without_eof(text), body);
  EXPECT_EQ(host_file_open_count(), 0u);

  EXPECT_EQ(project_read(dir.system_path() + "\\missing.qpj", text), ProjectReadStatus::open_failed);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(project_read(dir.system_path(), text), ProjectReadStatus::open_failed);
}

TEST(HostProjectTest, SectionValueLines) {
  const std::string text = "%OPT\r\n-TAB8 -S\r\n%DIR\r\n%PRJ\r\nNAME\r\n%CPU\r\n(80)";
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"%OPT", "-TAB8 -S"},
      {"%DIR", ""},  // the next section's name counts as an empty value
      {"%PRJ", "NAME"},
      {"%CPU", "(80)"},  // runs to the end of a text without a final CR LF
  };
  for (const Case& c : cases) {
    const std::size_t at = project_find(text, c.name);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(project_line_after(text, at, std::string_view(c.name).size()), c.value) << c.name;
  }
  EXPECT_EQ(project_find(text, "%END"), std::string::npos);
  EXPECT_EQ(project_find(text, "%OPT", text.size() + 1), std::string::npos);
  // A name at the very end of the text has no value, and offsets out of the
  // text read nothing.
  EXPECT_EQ(project_line_after("%OPT", 0, 4), "");
  EXPECT_EQ(project_line_after("%OPT", 3, 4), "");
  EXPECT_EQ(project_line_after("%OPT", 9, 4), "");
}

TEST(HostProjectTest, WithoutEofDropsOnlyTrailingMarks) {
  EXPECT_EQ(project_without_eof("a\x1A" "b\x1A\x1A"), "a\x1A" "b");
  EXPECT_EQ(project_without_eof("\x1A"), "");
  EXPECT_EQ(project_without_eof("ab"), "ab");
}

// What both programs tell of a project file: no text, no closed %OPT, and
// the first line with a byte that no project file holds, with its section.
TEST(HostProjectTest, DamageNamesTheFirstForeignLineAndItsSection) {
  const std::string opt = "%OPT\r\n-X\r\n%DIR\r\n";
  const struct {
    std::string text;
    bool empty, no_options;
    std::size_t line;
    const char* section;
  } cases[] = {
      {opt, false, false, 0, ""},
      {"", true, false, 0, ""},
      {"\x1A\x1A", true, false, 0, ""},
      {"%SYS\r\n%END\r\n", false, true, 0, ""},
      {"%OPT\r\n-X\r\n", false, true, 0, ""},                       // never closed
      {"%SYS\r\na\tb \x82\xA0\xFC\xFC\x1A\r\n" + opt, false, false, 0, ""},  // TAB, double-byte, end mark
      {std::string("%SYS\r\nW=1\r\nF=\0\xFF\r\n", 14) + opt, false, false, 3, "%SYS"},
      {"\x7F\r\n" + opt, false, false, 1, ""},                       // before any section
      {"%SYS\r\n%USR1\r\n\xFD\r\n" + opt, false, false, 3, "%USR1"},
      {"%OPT\r\n-X\x01\r\n%DIR\r\n", false, false, 2, "%OPT"},
      {"%SYS\x05\r\n", false, true, 1, "%SYS"},                       // the name shown up to the byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const ProjectDamage d = project_damage(c.text);
    EXPECT_EQ(d.empty, c.empty);
    EXPECT_EQ(d.no_options, c.no_options);
    EXPECT_EQ(d.bad_line, c.line);
    EXPECT_EQ(d.bad_section, c.section);
    EXPECT_EQ(d.any(), c.empty || c.no_options || c.line != 0);
  }
}

}  // namespace
