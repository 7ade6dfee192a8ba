/*
 * Checks the path helpers on fixed cases: "/" and "\" are both read as separators, the host form
 * uses "/", the backslashed form "\", and a path splits into folder and last name. A CP932
 * character whose trail byte is 0x5C stays whole and is never taken for a separator.
 */
#include "platform/host/host_path.h"

#include <gtest/gtest.h>

// "表" in CP932 is 0x95 0x5C: its second byte is no separator.
#define HYO "\x95\x5C"

// Each row holds a path and the five answers expected of it. A name at the root has "/" as its
// folder, a bare name has an empty folder, and an empty path gives empty answers and is not
// absolute.
TEST(HostPathTest, BothSeparatorsAndTheHostsForm) {
  const struct {
    const char* path;
    const char* native;
    const char* backslashed;
    const char* folder;
    const char* name;
    bool absolute;
  } cases[] = {
      {"/opt/x/bin", "/opt/x/bin", "\\opt\\x\\bin", "/opt/x", "bin", true},
      {"\\home\\me\\p\\qqn80.cfg", "/home/me/p/qqn80.cfg", "\\home\\me\\p\\qqn80.cfg", "/home/me/p", "qqn80.cfg", true},
      {"/home/me\\p", "/home/me/p", "\\home\\me\\p", "/home/me", "p", true},
      {"Document\\Readme.txt", "Document/Readme.txt", "Document\\Readme.txt", "Document", "Readme.txt", false},
      {"/qqn80.qpj", "/qqn80.qpj", "\\qqn80.qpj", "/", "qqn80.qpj", true},
      {"qqn80.qpj", "qqn80.qpj", "qqn80.qpj", "", "qqn80.qpj", false},
      {"/p/" HYO "/a" HYO, "/p/" HYO "/a" HYO, "\\p\\" HYO "\\a" HYO, "/p/" HYO, "a" HYO, true},
      {"", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host_path_native(c.path), c.native);
    EXPECT_EQ(host_path_backslashed(c.path), c.backslashed);
    EXPECT_EQ(host_path_folder(c.path), c.folder);
    EXPECT_EQ(host_path_name(c.path), c.name);
    EXPECT_EQ(host_path_is_absolute(c.path), c.absolute);
  }
}

// A trailing separator of either kind on the folder is not doubled, an empty folder leaves the
// name as it is, and the name's own backslashes become "/".
TEST(HostPathTest, JoinPutsOneSeparator) {
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"/home/me/p", "qqn80.cfg", "/home/me/p/qqn80.cfg"},
      {"/home/me/p/", "qqn80.cfg", "/home/me/p/qqn80.cfg"},
      {"\\home\\me\\p\\", "Document\\Readme.txt", "/home/me/p/Document/Readme.txt"},
      {"/", "x", "/x"},
      {"", "x", "x"},
      {HYO, "x", HYO "/x"},  // the trail byte 0x5C ends no folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(host_path_join(c.folder, c.name), c.joined);
  }
}

// Only an argument with a blank is put in double quotes; an empty argument becomes a pair of
// quotes.
TEST(HostPathTest, QuotesAnArgumentWithABlank) {
  EXPECT_EQ(host_quote_argument("/home/me/p/qqn80.cfg"), "/home/me/p/qqn80.cfg");
  EXPECT_EQ(host_quote_argument("/home/me/my p/qqn80.cfg"), "\"/home/me/my p/qqn80.cfg\"");
  EXPECT_EQ(host_quote_argument(""), "\"\"");
}
