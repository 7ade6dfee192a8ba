#include "rz7set/cfg_ioset.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/host/host_process.h"
#include "platform/host/host_registry.h"
#include "platform/owl/tests/owl_test_app.h"
#include "rz7set/set_ioset.h"
#include "rz7set/tests/set_test_env.h"

namespace {

constexpr const char* kUsersZ80 = ".Default\\Software\\QOR\\RZ7\\Z80";

class CfgTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ::Setup.cpu_family = 100;
    set_reg(kUsersZ80, "OPT", "first");
    MainSt.BinDir = dir.path() + "/top";  // the installation, written as a user here writes it
  }
  static void set_reg(const std::string& key, const std::string& name, const std::string& text) {
    HostRegKey* k = nullptr;
    ASSERT_EQ(host_reg_create_key(HostRegRoot::Users, key, k), kHostRegOk);
    const std::string data = text + '\0';
    host_reg_set_value(k, name, kHostRegString, std::span<const u8>(reinterpret_cast<const u8*>(data.data()), data.size()));
    host_reg_close_key(k);
  }
  static std::string first_run_mark() {
    HostRegKey* k = nullptr;
    if (host_reg_open_key(HostRegRoot::Users, kUsersZ80, false, k) != kHostRegOk) return "<no key>";
    u8 buf[64];
    u32 type = 0, size = sizeof buf;
    const u32 rc = host_reg_query_value(k, "OPT", type, buf, size);
    host_reg_close_key(k);
    if (rc != kHostRegOk || size == 0) return "<none>";
    return std::string(reinterpret_cast<const char*>(buf), size - 1);
  }
  // The path of a file below the scratch folder, in the host's form.
  std::string sys(std::string_view name) const { return dir.path() + "/" + std::string(name); }
  // The journal's lines as the walk should have written them.
  enum Mark { kNone, kChanged, kUnchanged };
  std::string journal(std::initializer_list<std::pair<const char*, Mark>> files) const {
    std::string out(kCfgJournalHeader);
    for (const auto& [name, mark] : files) {
      out += "\n" + sys(name);
      if (mark == kChanged) out += kCfgJournalChange;
      if (mark == kUnchanged) out += kCfgJournalUnchanged;
    }
    return out;
  }
};

TEST_F(CfgTest, ReplacePortLine) {
  const struct {
    const char* line;
    const char* value;
    const char* out;
  } cases[] = {
      {"PORT ADDRESS  320 ; ISA\r\n", "E0", "PORT ADDRESS  E0 ; ISA\r\n"},
      {"PORT ADDRESS 320;x y\r\n", "PC", "PORT ADDRESS PC y\r\n"},  // the token runs to the next blank
      {"; PORT ADDRESS 320\r\n", "PC", "; PORT ADDRESS 320\r\n"},   // only in a comment
      {"port address 320\r\n", "PC", "port address 320\r\n"},       // capitals only
      {"PORT ADDRESS 320", "PC", "PORT ADDRESS 320"},               // a last line without its end
      {"PORT ADDRESS\r\n", "E0", "PORT ADDRESSE0\r\n"},             // no blanks: right after the key
      {"PORT ADDRESS   \r\n", "E0", "PORT ADDRESS   E0\r\n"},       // the blanks stop at CR
      {"PORT ADDRESS\t\xA0" "320\r\n", "NT", "PORT ADDRESS\t\xA0NT\r\n"},  // high bytes skipped too
      {"XPORT ADDRESS 1 ; PORT ADDRESS 2\r\n", "NT", "XPORT ADDRESS NT ; PORT ADDRESS 2\r\n"},
      {"PORT ADDRESS 320\r\r\n", "NT", "PORT ADDRESS NT\r\r\n"},
      {"\r\n", "NT", "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    std::string text = c.line;
    std::string line;
    ASSERT_TRUE(cfg_replace_port_line(text, c.value, line));
    EXPECT_EQ(line, c.out);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(cfg_replace_port_line(text, c.value, line));
  }
  // Lines come off one at a time.
  std::string text = "A\r\nPORT ADDRESS 1\r\nB";
  std::string line, all;
  while (cfg_replace_port_line(text, "PCI", line)) all += line + "|";
  EXPECT_EQ(all, "A\r\n|PORT ADDRESS PCI\r\n|B|");
}

TEST_F(CfgTest, ConfigNames) {
  const struct {
    const char* path;
    bool config;
  } cases[] = {
      {"\\opt\\qn\\qqn80.cfg", true},  {"\\opt\\qn\\QQNDATA", true},   {"\\opt\\qn\\my.Cfg.bak", true},
      {"\\opt\\qn\\notes.txt", false}, {"\\QQN\\notes.txt", false},     // "QQN" counts in the name only
      {"\\opt\\qqn80\\readme", false}, {"qqnx", true},                 {"\\a\\b.cf", false},
      {"/opt/qn/qqn80.cfg", true},     {"/QQN/notes.txt", false},       {"/opt/qqn80/readme", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(cfg_is_config_name(c.path), c.config);
  }
}

TEST_F(CfgTest, WalkTakesRegularFilesInOrderAndFollowsNoLink) {
  dir.write("top/b.txt", "x");
  dir.write("top/a.txt", "x");
  dir.write("top/sub2/z.cfg", "x");
  dir.write("top/sub1/deep/qqn80.cfg", "x");
  dir.write("top/sub1/y.txt", "x");
  dir.write("outside/secret.cfg", "PORT ADDRESS 1\r\n");
  std::filesystem::create_directory_symlink(dir.path() + "/outside", dir.path() + "/top/link");
  std::filesystem::create_symlink(dir.path() + "/outside/secret.cfg", dir.path() + "/top/l.cfg");
  ASSERT_EQ(mkfifo((dir.path() + "/top/pipe.cfg").c_str(), 0600), 0);

  ASSERT_TRUE(cfg_collect_files(sys("top"), "*"));
  const std::vector<std::string> expected = {sys("top/a.txt"), sys("top/b.txt"), sys("top/sub1/y.txt"),
                                             sys("top/sub1/deep/qqn80.cfg"), sys("top/sub2/z.cfg")};
  EXPECT_EQ(CfgWalk.CfgFileList, expected);

  // A walk never starts at the root.
  CfgWalk.CfgFileList.clear();
  EXPECT_FALSE(cfg_collect_files("", "*"));
  EXPECT_TRUE(CfgWalk.CfgFileList.empty());
  const struct {
    const char* bin;
    const char* top;
  } tops[] = {{"/opt/qn/bin", "/opt/qn/bin"}, {"\\opt\\qn\\bin\\", "/opt/qn/bin"}, {"/opt/qn/bin/", "/opt/qn/bin"},
              {"/bin", "/bin"},  {"/", ""}, {"bin", ""}, {"", ""}};
  for (const auto& t : tops) EXPECT_EQ(cfg_top_folder(t.bin), t.top) << t.bin;
}

// The walk covers the installation (BIN) and nothing beside it; the journal
// marks the files whose bytes changed.
TEST_F(CfgTest, InterfaceReachesEveryConfigurationFileAndTheJournal) {
  dir.write("shared/qqn80.cfg", "PORT ADDRESS 320\r\n");  // beside the installation
  dir.write("top/bin/qqn80.cfg", "; board\r\nPORT ADDRESS  320 ; ISA\r\nROM1 TYPE 27256\r\n");
  dir.write("top/bin/readme.txt", "PORT ADDRESS 320\r\n");         // the key, but no configuration file
  dir.write("top/p1/QQN80.CFG", "PORT ADDRESS 300\r\nPORT ADDRESS 1");  // the last line stays
  dir.write("top/p1/qqn80.qpj", "%OPT\r\n");
  dir.write("top/p2/old.cfg", "; PORT ADDRESS 320\r\n");          // key in a comment only
  dir.write("top/change.log", "older journal");

  EXPECT_TRUE(cfg_apply_interface("E0"));
  EXPECT_EQ(dir.read("shared/qqn80.cfg"), "PORT ADDRESS 320\r\n");
  EXPECT_EQ(dir.read("top/bin/qqn80.cfg"), "; board\r\nPORT ADDRESS  E0 ; ISA\r\nROM1 TYPE 27256\r\n");
  EXPECT_EQ(dir.read("top/bin/readme.txt"), "PORT ADDRESS 320\r\n");
  EXPECT_EQ(dir.read("top/p1/QQN80.CFG"), "PORT ADDRESS E0\r\nPORT ADDRESS 1");
  EXPECT_EQ(dir.read("top/p2/old.cfg"), "; PORT ADDRESS 320\r\n");
  // change.log was listed before the new journal replaced it
  EXPECT_EQ(dir.read("top/change.log"), journal({{"top/change.log", kNone},
                                                 {"top/bin/qqn80.cfg", kChanged},
                                                 {"top/bin/readme.txt", kNone},
                                                 {"top/p1/QQN80.CFG", kChanged},
                                                 {"top/p1/qqn80.qpj", kNone},
                                                 {"top/p2/old.cfg", kNone}}));  // only a comment held the key
  EXPECT_EQ(first_run_mark(), "none");
  EXPECT_TRUE(recorded_boxes().empty());
  EXPECT_EQ(CfgWalk.Journal, -1);  // closed
  EXPECT_TRUE(CfgWalk.CfgFileList.empty());
}

// A file that cannot be opened keeps its value; the walk goes on to the
// others, the journal says which kept its value, and the first run stays due.
TEST_F(CfgTest, AFileThatCannotBeOpenedIsReportedAndTheWalkGoesOn) {
  dir.write("top/a/qqn80.cfg", "PORT ADDRESS 320\r\n");
  dir.write("top/b/gone.cfg", "PORT ADDRESS 320\r\n");
  dir.write("top/c/qqn80.cfg", "PORT ADDRESS 320\r\n");
  ASSERT_TRUE(cfg_collect_files(sys("top"), "*"));
  std::filesystem::remove(dir.path() + "/top/b/gone.cfg");
  EXPECT_FALSE(cfg_update_all("PCI"));
  cfg_journal_close();
  EXPECT_EQ(dir.read("top/a/qqn80.cfg"), "PORT ADDRESS PCI\r\n");
  EXPECT_EQ(dir.read("top/c/qqn80.cfg"), "PORT ADDRESS PCI\r\n");
  EXPECT_EQ(dir.read("top/change.log"),
            journal({{"top/a/qqn80.cfg", kChanged}, {"top/b/gone.cfg", kUnchanged}, {"top/c/qqn80.cfg", kChanged}}));
  EXPECT_EQ(CfgWalk.FirstFailure, sys("top/b/gone.cfg"));
  EXPECT_TRUE(CfgWalk.CfgFileList.empty());
  EXPECT_TRUE(recorded_boxes().empty());
}

// Runs `walk` as a user who may not write what is read-only: as root, in a
// child process that has given up its privileges (nobody); the parent's
// scratch folders are opened to it. Returns `walk`'s result.
bool as_plain_user(const std::vector<std::string>& open_folders, const std::function<bool()>& walk) {
  if (geteuid() != 0) return walk();
  for (const std::string& folder : open_folders) {
    chmod(folder.c_str(), 0777);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (!e.is_symlink() && (e.is_directory() || (std::filesystem::status(e).permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none))
        chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
  }
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    _exit(walk() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A user who may not write one configuration file: the others are set, the
// journal marks that one as unchanged, a box names it, and the first run is
// still due; once the file may be written, the next run completes.
TEST_F(CfgTest, AnUnwritableFileIsReportedAndTheFirstRunComesAgain) {
  dir.write("top/a/qqn80.cfg", "PORT ADDRESS 320\r\n");
  dir.write("top/b/qqn80.cfg", "PORT ADDRESS 320\r\n");
  chmod((dir.path() + "/top/a/qqn80.cfg").c_str(), 0444);
  const bool done = as_plain_user({dir.path(), registry.path()}, [&] {
    const bool all = cfg_apply_interface("PCI");
    // the box is counted in this process: it decides the result
    return !all && box_texts() == std::vector<std::string>{message(5016, sys("top/a/qqn80.cfg").c_str())};
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(dir.read("top/a/qqn80.cfg"), "PORT ADDRESS 320\r\n");
  EXPECT_EQ(dir.read("top/b/qqn80.cfg"), "PORT ADDRESS PCI\r\n");
  EXPECT_EQ(dir.read("top/change.log"), journal({{"top/a/qqn80.cfg", kUnchanged}, {"top/b/qqn80.cfg", kChanged}}));
  EXPECT_EQ(first_run_mark(), "first");

  chmod((dir.path() + "/top/a/qqn80.cfg").c_str(), 0644);
  recorded_boxes().clear();
  EXPECT_TRUE(cfg_apply_interface("PCI"));
  EXPECT_EQ(dir.read("top/a/qqn80.cfg"), "PORT ADDRESS PCI\r\n");
  EXPECT_TRUE(recorded_boxes().empty());
  EXPECT_EQ(first_run_mark(), "none");
}

TEST_F(CfgTest, NoTopFolderRefusesAndKeepsTheFirstRun) {
  MainSt.BinDir = "";
  EXPECT_FALSE(cfg_apply_interface("NT"));
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(5047)});
  EXPECT_EQ(first_run_mark(), "first");
}

TEST_F(CfgTest, KeyCutByAReadChunkIsFound) {
  // The key straddles the 64 KiB boundary of the search's reads.
  std::string text(65536 - 5, ';');
  text += "\r\nPORT ADDRESS 320\r\n";
  dir.write("top/qqnbig.cfg", text);
  EXPECT_TRUE(cfg_update_file(sys("top/qqnbig.cfg"), "PC"));
  EXPECT_EQ(dir.read("top/qqnbig.cfg"), std::string(65536 - 5, ';') + "\r\nPORT ADDRESS PC\r\n");
}

class IosetFormTest : public CfgTest {
 protected:
  void SetUp() override {
    owl_test_app();
    CfgTest::SetUp();
    dir.write("top/bin/qqn80.cfg", "PORT ADDRESS 320\r\n");
  }
  void TearDown() override {
    vcl::TForm::SetModalHook({});
    CfgTest::TearDown();
  }
};

TEST_F(IosetFormTest, BusTypesGiveTheirValues) {
  TIOset form;
  EXPECT_EQ(form.Caption(), message(7055));
  EXPECT_EQ(form.HostRG->ItemIndex(), 0);
  EXPECT_EQ(form.Eadr->Text(), "320");
  const struct {
    int item;
    const char* value;
    bool read_only;
  } cases[] = {{1, "E0", false}, {2, "PC", true}, {3, "PCI", true}, {0, "320", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    form.HostRG->UserSelect(c.item);
    EXPECT_EQ(form.Eadr->Text(), c.value);
    EXPECT_EQ(form.Eadr->ReadOnly(), c.read_only);
  }
}

TEST_F(IosetFormTest, OkWritesTheValueAndCancelNothing) {
  ::Setup.english_ui = true;
  TIOset form;
  int readme_shown = 0;
  form.OnShowReadMe = [&] { ++readme_shown; };
  EXPECT_EQ(form.OKbtn->Caption(), "Change");
  vcl::TForm::SetModalHook([&](vcl::TForm&) { form.CANbtn->UserClick(); });
  EXPECT_EQ(form.ShowModal(), vcl::mrCancel);
  EXPECT_EQ(dir.read("top/bin/qqn80.cfg"), "PORT ADDRESS 320\r\n");
  EXPECT_FALSE(dir.exists("top/change.log"));
  EXPECT_EQ(first_run_mark(), "first");

  vcl::TForm::SetModalHook([&](vcl::TForm&) {
    form.HostRG->UserSelect(1);
    form.Eadr->UserText("D0");
    form.OKbtn->UserClick();
  });
  EXPECT_EQ(form.ShowModal(), vcl::mrOk);
  EXPECT_EQ(readme_shown, 2);  // beside the dialog at every showing
  EXPECT_EQ(dir.read("top/bin/qqn80.cfg"), "PORT ADDRESS D0\r\n");
  EXPECT_EQ(first_run_mark(), "none");
}

// Change takes a typed port address only as the configuration file's reader
// takes it: a refused one is told, the dialog stays open and no file or
// journal is written. The console debugger's reader agrees on every value
// (one it refuses names the line; one it takes fails only for want of a card).
TEST_F(IosetFormTest, ChangeRefusesWhatTheReaderRefuses) {
  const struct {
    int item;
    const char* typed;
    bool taken;
  } cases[] = {
      {0, "320", true}, {1, "e0", true},  {0, "FFFF", true},  {0, "8", true},    {0, "0320", true},
      {0, "", false},   {0, "XYZ", false}, {0, "FFFFF", false}, {0, "-10", false}, {1, "10000", false},
      {0, "0", false},  {0, "7", false},   {0, "3 20", false},  {0, "320H", false},
  };
  ScratchDir board;
  for (const char* name : {"MON80.QQN", "rz7_00.hwf"})
    std::filesystem::copy_file(std::string(HALV80_DATA_DIR) + "/" + name, board.path() + "/" + name);
  const std::string config = std::string(HALV80_DATA_DIR) + "/qqn80.cfg";
  std::ifstream in(config, std::ios::binary);
  const std::string shipped{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  board.write("session.txt", "EXIT\n");
  // on the direct back end the reader takes the address (through the driver it is not read)
  const char* own = std::getenv("HALV80_BACKEND");
  const std::string saved = own ? own : "";
  setenv("HALV80_BACKEND", "direct", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.typed + "]");
    cfg_reset_state();
    set_reg(kUsersZ80, "OPT", "first");
    dir.write("top/bin/qqn80.cfg", "PORT ADDRESS 320\r\n");
    std::filesystem::remove(dir.path() + "/top/change.log");
    recorded_boxes().clear();
    TIOset form;
    vcl::TForm::SetModalHook([&](vcl::TForm&) {
      form.HostRG->UserSelect(c.item);
      form.Eadr->UserText(c.typed);
      form.OKbtn->UserClick();
    });
    const int result = form.ShowModal();
    if (c.taken) {
      EXPECT_EQ(result, vcl::mrOk);
      EXPECT_TRUE(recorded_boxes().empty());
      EXPECT_EQ(dir.read("top/bin/qqn80.cfg"), std::string("PORT ADDRESS ") + c.typed + "\r\n");
      EXPECT_EQ(first_run_mark(), "none");
    } else {
      EXPECT_EQ(result, vcl::mrNone);
      EXPECT_EQ(box_texts(), std::vector<std::string>{message(kMsgPortAddress, c.typed)});
      EXPECT_EQ(dir.read("top/bin/qqn80.cfg"), "PORT ADDRESS 320\r\n");
      EXPECT_FALSE(dir.exists("top/change.log"));
      EXPECT_EQ(first_run_mark(), "first");
    }
    // the debugger's reader on the same value
    std::string text = shipped;
    const std::size_t at = text.find("PORT ADDRESS 320\r\n");
    ASSERT_NE(at, std::string::npos);
    board.write("qqn80.cfg", text.replace(at + 13, 3, c.typed));
    const std::vector<std::string> args{HALV80C, "session.txt"};
    const HostRunResult run = host_run_and_wait(args, board.path(), true, 1 << 16);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.output.find("QQN80.CFG:PORT ADDRESS") == std::string::npos, c.taken) << run.output;
  }
  if (own) {
    setenv("HALV80_BACKEND", saved.c_str(), 1);
  } else {
    unsetenv("HALV80_BACKEND");
  }
}

TEST_F(IosetFormTest, NetworkAddressAsTyped) {
  TNwset form;
  EXPECT_EQ(form.IPADRlab->Caption(), message(7063));
  EXPECT_EQ(form.IPadr->Text(), "");
  vcl::TForm::SetModalHook([&](vcl::TForm&) {
    form.IPadr->UserText("192.168.0.9");
    form.OkBTN->UserClick();
  });
  EXPECT_EQ(form.ShowModal(), vcl::mrOk);
  EXPECT_EQ(dir.read("top/bin/qqn80.cfg"), "PORT ADDRESS NET:192.168.0.9\r\n");
  EXPECT_EQ(dir.read("top/change.log"), journal({{"top/bin/qqn80.cfg", kChanged}}));
  EXPECT_EQ(first_run_mark(), "none");
}

}  // namespace
