/*
 * Exercises the reading and writing of the setup's settings in the host registry emulation. The
 * helpers put and get reach the registry directly through the host_reg calls, so each test seeds
 * values, sets the CPU family and the windows_nt flag in Setup, runs set_read_settings,
 * set_write_settings or set_mark_first_run_done, and then checks the MainSt and SetTexts fields or
 * the stored values. The results depend on which hive a value is under: Users with its .Default
 * prefix, or CurrentUser.
 */
#include "rz7set/set_settings.h"

#include <gtest/gtest.h>

#include "platform/host/host_registry.h"
#include "rz7set/tests/set_test_env.h"

namespace {

class SettingsTest : public SetupTest {
 protected:
  // Asserts that the key could be made, and stores the text with its terminating zero, so a value
  // read back by get carries a trailing '\0'.
  static void put(HostRegRoot root, const std::string& key, const std::string& name, const std::string& text) {
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_create_key(root, key, k), kHostRegOk);
    std::string data = text + '\0';
    host_reg_set_value(k, name, kHostRegString, std::span<const u8>(reinterpret_cast<const u8*>(data.data()), data.size()));
    host_reg_close_key(k);
  }
  // The text of a value, or "<none>".
  static std::string get(HostRegRoot root, const std::string& key, const std::string& name) {
    HostRegKey* k = nullptr;
    // A key that cannot be opened reads as "<no key>", which is kept apart from a missing value in
    // an existing key.
    if (host_reg_open_key(root, key, false, k) != kHostRegOk) return "<no key>";
    std::array<u8, 512> buf{};
    u32 type = 0, size = 0;
    // The size returned by the query sets the string's length, so the stored zero is kept in the
    // text that is compared.
    const u32 rc = host_reg_query_value(k, name, type, buf, size);
    host_reg_close_key(k);
    if (rc != kHostRegOk) return "<none>";
    return std::string(reinterpret_cast<const char*>(buf.data()), size);
  }
  // The same per-family path in both hives: the Users form carries the .Default prefix, and the
  // CurrentUser form does not.
  static constexpr const char* kUsersZ80 = ".Default\\Software\\QOR\\RZ7\\Z80";
  static constexpr const char* kUserZ80 = "Software\\QOR\\RZ7\\Z80";
};

TEST_F(SettingsTest, WithoutKeysTheDefaultsStand) {
  ::Setup.cpu_family = 100;
  ::Setup.windows_nt = true;
  EXPECT_TRUE(set_read_settings());
  EXPECT_EQ(MainSt.EditorName, "notepad.exe");
  EXPECT_EQ(MainSt.EditorFmt, "%s %s\\%s");
  EXPECT_EQ(MainSt.BinDir, "");
  EXPECT_EQ(MainSt.DefPrjDir, "");
  EXPECT_EQ(MainSt.HelpFile, "rz7set_help.html");
  // With no registry values at all, each MainSt field keeps its built-in default and the title
  // follows family 100.
  EXPECT_FALSE(SetTexts.BinDirTaken);  // no program file known: nothing is taken
  EXPECT_EQ(SetTexts.AppTitle, "QUENDAR-RZ7 Setup80");
  EXPECT_EQ(SetTexts.PrjCpuValue, "(80)");
  EXPECT_EQ(MainSt.CpuFiles[5], "wqqn80.exe");
}

TEST_F(SettingsTest, ReadsBothHivesTheUsersLast) {
  put(HostRegRoot::Users, ".Default\\Software\\QOR\\RZ7", "Editor", "vi");
  // Value names are matched without regard to case ("Bin", "Opn" and "OPN" are all read), but the
  // whole name must match.
  put(HostRegRoot::Users, ".Default\\Software\\QOR\\RZ7", "editor format", "ignored %s");  // exact names only
  put(HostRegRoot::Users, kUsersZ80, "Bin", "\\opt\\qn");
  put(HostRegRoot::Users, kUsersZ80, "PRJ", "/work");  // either separator
  put(HostRegRoot::Users, kUsersZ80, "OPT", "first");
  put(HostRegRoot::Users, kUsersZ80, "Opn", "\\old");
  put(HostRegRoot::CurrentUser, "Software\\QOR\\RZ7", "Editor", "");  // empty: the editor stays
  put(HostRegRoot::CurrentUser, kUserZ80, "OPN", "\\newer");
  ::Setup.cpu_family = 100;
  ::Setup.windows_nt = true;
  // Users is read first and CurrentUser second, so OPN "\newer" replaces Opn "\old", while the
  // empty Editor under CurrentUser leaves "vi" in place.
  set_read_settings();
  EXPECT_EQ(MainSt.EditorName, "vi");
  EXPECT_EQ(MainSt.EditorFmt, "%s %s\\%s");
  // folders in the host's form, whatever was written
  EXPECT_EQ(MainSt.BinDir, "/opt/qn");
  EXPECT_EQ(MainSt.DefPrjDir, "/work");
  EXPECT_EQ(MainSt.OptMark, "first");
  EXPECT_EQ(MainSt.OpnDir, "/newer");
  // The help file's path is built on the BIN folder once it is known.
  EXPECT_EQ(MainSt.HelpFile, "/opt/qn/rz7set_help.html");
}

TEST_F(SettingsTest, AValueBeyondTheBuffersEndsTheKey) {
  put(HostRegRoot::Users, kUsersZ80, "BIN", "\\a");
  // The value enumeration stops at this name, so BIN, written before it, is read, and PRJ, written
  // after it, is not; the test relies on values coming back in the order they were put.
  put(HostRegRoot::Users, kUsersZ80, std::string(32, 'N'), "x");  // name of 32: no room for its zero
  put(HostRegRoot::Users, kUsersZ80, "PRJ", "\\b");
  ::Setup.cpu_family = 100;
  set_read_settings();
  EXPECT_EQ(MainSt.BinDir, "/a");
  EXPECT_EQ(MainSt.DefPrjDir, "");
}

TEST_F(SettingsTest, WritesEditorOpnAndTheFirstRunMark) {
  put(HostRegRoot::Users, kUsersZ80, "OPT", "first");
  put(HostRegRoot::Users, ".Default\\Software\\QOR\\RZ7", "Editor", "vi");
  ::Setup.cpu_family = 100;
  ::Setup.windows_nt = true;
  set_mark_first_run_done();
  // The first-run mark becomes "none" in both hives, and the CurrentUser key is created because it
  // did not exist.
  EXPECT_EQ(get(HostRegRoot::Users, kUsersZ80, "OPT"), std::string("none") + '\0');
  EXPECT_EQ(get(HostRegRoot::CurrentUser, kUserZ80, "OPT"), std::string("none") + '\0');  // key created

  MainSt.EditorName = "notepad.exe";
  MainSt.OpnDir = "/p1";
  set_write_settings();
  // Saving the default editor name leaves no Editor value under Users, and the "vi" put earlier is
  // gone.
  EXPECT_EQ(get(HostRegRoot::Users, ".Default\\Software\\QOR\\RZ7", "Editor"), "<none>");
  EXPECT_EQ(get(HostRegRoot::Users, kUsersZ80, "Opn"), std::string("/p1") + '\0');
  EXPECT_EQ(get(HostRegRoot::CurrentUser, kUserZ80, "OPN"), std::string("/p1") + '\0');

  MainSt.EditorName = "emacs";
  set_write_settings();
  // An editor other than the default is written under CurrentUser.
  EXPECT_EQ(get(HostRegRoot::CurrentUser, "Software\\QOR\\RZ7", "Editor"), std::string("emacs") + '\0');

  // A family read again finds "Opn" as OPN.
  MainSt.OpnDir.clear();
  set_read_settings();
  EXPECT_EQ(MainSt.OpnDir, "/p1");
}

// A new user's registry holds nothing: the program's own folder becomes the
// install folder, is written as BIN and the first run is due; a later read
// finds it there and takes nothing.
TEST_F(SettingsTest, AnEmptyRegistryTakesTheProgramsOwnFolder) {
  const struct {
    bool nt;
    HostRegRoot root;
    const char* key;
  } cases[] = {{true, HostRegRoot::CurrentUser, kUserZ80}, {false, HostRegRoot::Users, kUsersZ80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nt);
    set_reset_state();
    ScratchDir fresh;
    // Each case gets an empty registry of its own, so the second case does not find the BIN the
    // first one wrote.
    setenv("HALV80_REGISTRY_DIR", fresh.path().c_str(), 1);
    ::Setup.cpu_family = 100;
    ::Setup.windows_nt = c.nt;
    SetTexts.ProgramFile = "/opt/x/bin/rz7set";
    set_read_settings();
    EXPECT_EQ(MainSt.BinDir, "/opt/x/bin");
    EXPECT_EQ(MainSt.OptMark, "first");
    EXPECT_TRUE(SetTexts.BinDirTaken);
    EXPECT_EQ(MainSt.HelpFile, "/opt/x/bin/rz7set_help.html");
    EXPECT_EQ(get(c.root, c.key, "BIN"), std::string("/opt/x/bin") + '\0');
    EXPECT_EQ(get(c.root, c.key, "OPT"), std::string("first") + '\0');
    SetTexts.BinDirTaken = false;
    SetTexts.ProgramFile = "/elsewhere/rz7set";
    // The second read finds BIN in the registry, so the new program file's folder is ignored and
    // BinDirTaken stays false.
    set_read_settings();
    EXPECT_EQ(MainSt.BinDir, "/opt/x/bin");
    EXPECT_FALSE(SetTexts.BinDirTaken);
  }
  // Points the registry back at the fixture's folder, so later tests do not use the scratch folder
  // that is now gone.
  setenv("HALV80_REGISTRY_DIR", registry.path().c_str(), 1);
}

}  // namespace
