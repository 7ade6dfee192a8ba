// The small dialogs offscreen (menu entry, editor choice, about, read-me,
// folder picker), the first-run steps, and rz7set started without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/host/host_dir.h"
#include "platform/host/host_process.h"
#include "platform/host/host_registry.h"
#include "platform/owl/tests/owl_test_app.h"
#include "platform/vcl/vcl_app.h"
#include "rz7set/cfg_ioset.h"
#include "rz7set/set_entdlg.h"
#include "rz7set/set_ioset.h"
#include "rz7set/set_main.h"
#include "rz7set/set_mainform.h"
#include "rz7set/set_mkmon.h"
#include "rz7set/set_newprj.h"
#include "rz7set/set_settings.h"
#include "rz7set/set_smalldlg.h"
#include "rz7set/set_start.h"
#include "rz7set/tests/set_forms_env.h"

namespace {

using vcl::TForm;

std::string read_host(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DialogsTest : public FormsEnvTest {
 protected:
  void SetUp() override {
    FormsEnvTest::SetUp();
    fakes.Add("xdg-open");
  }
};

TEST_F(DialogsTest, EveryFormIsMadeAtStartUp) {
  start(100);
  EXPECT_NE(Forms.DirSel, nullptr);
  EXPECT_NE(Forms.UseEdit, nullptr);
  EXPECT_NE(Forms.EntDlg, nullptr);
  EXPECT_NE(Forms.AboutDlg, nullptr);
  EXPECT_NE(Forms.NewPrj, nullptr);
  EXPECT_NE(Forms.Rdme, nullptr);
  EXPECT_EQ(Forms.NewPrj->Caption(), host_utf8_to_cp932("新規プロジェクトの作成"));
  EXPECT_EQ(Forms.EntDlg->OkBtn->Caption(), host_utf8_to_cp932("登録"));
  EXPECT_EQ(Forms.Rdme->Caption(), "ReadMe");
}

// The entry goes into the menu folder for all users; where that cannot be
// written, into the user's own. It is a valid desktop entry that starts the
// debugger in the project folder, and the group's folder is opened.
TEST_F(DialogsTest, MenuEntryIsAValidDesktopEntry) {
  ScratchDir all_users, user, install, project;
  setenv("XDG_DATA_DIRS", (all_users.path() + "/not-a-folder-file:/usr/share").c_str(), 1);
  all_users.write("not-a-folder-file", "");  // "applications" cannot be made below a file
  setenv("XDG_DATA_HOME", user.path().c_str(), 1);
  start(100);
  MainSt.BinDir = install.system_path() + "\\bin dir";
  install.write("bin dir/wqqn80", "");
  MainSt.PrjDir = project.system_path();
  MainSt.PrjName = "DEMO";
  TForm::SetModalHook([](TForm& form) {
    auto& d = static_cast<TEntDlg&>(form);
    EXPECT_EQ(d.IconE->Text(), "DEMO");
    EXPECT_EQ(d.GrpE->Text(), "QUENDAR-RZ7");
    d.OkBtn->UserClick();
  });
  Forms.MainForm->EntBtn->UserClick();
  const std::string file = user.path() + "/applications/QUENDAR-RZ7/DEMO.desktop";
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string text = read_host(file);
  EXPECT_NE(text.find("Exec=\"" + install.path() + "/bin dir/wqqn80\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + project.path() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=DEMO\n"), std::string::npos);
  const std::string validate = "desktop-file-validate '" + file + "' 2>&1";
  FILE* out = popen(validate.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string said;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, out)) said += buffer;
  EXPECT_EQ(pclose(out), 0) << said;
  EXPECT_EQ(said, "");
  EXPECT_EQ(fakes.Wait("xdg-open").at(1), user.path() + "/applications/QUENDAR-RZ7");
  EXPECT_TRUE(recorded_boxes().empty());

  // an entry whose program is not in the install folder: the user hears of it
  std::filesystem::remove(install.path() + "/bin dir/wqqn80");
  Forms.MainForm->EntBtn->UserClick();
  const std::string missing = install.path() + "/bin dir/wqqn80";
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(5020, missing.c_str())});
}

TEST_F(DialogsTest, MenuEntryNamesThatLeaveTheMenuAreRefused) {
  ScratchDir user;
  user.write("none", "");  // no folder can be made below a file: the user's own menu is taken
  setenv("XDG_DATA_DIRS", (user.path() + "/none").c_str(), 1);
  setenv("XDG_DATA_HOME", user.path().c_str(), 1);
  start(100);
  const struct {
    const char* group;
    const char* name;
    bool made;
  } cases[] = {
      {"QUENDAR-RZ7", "P1", true},  {"A\\B", "P2", true},        {"..", "P3", false},
      {"A\\..\\..", "P4", false},   {"QUENDAR-RZ7", "..\\x", false}, {"QUENDAR-RZ7", "a/b", false},
      {"QUENDAR-RZ7", "", false},   {"", "P5", false},             {"G", "line\nbreak", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.group) + "|" + c.name));
    EXPECT_EQ(lnk_create(c.group, c.name), c.made);
  }
  EXPECT_TRUE(user.exists("applications/A/B/P2.desktop"));
}

// The desktop entry's Exec quoting: reserved characters quoted, and the
// quoting's and the entry's escapes both applied.
TEST_F(DialogsTest, ExecValuesAreQuotedAsTheEntryFormatWants) {
  const struct {
    const char* program;
    const char* exec;
  } cases[] = {
      {"/opt/qn/wqqn80", "Exec=/opt/qn/wqqn80\n"},
      {"/opt/q n/wqqn80", "Exec=\"/opt/q n/wqqn80\"\n"},
      {"/opt/a$b/w", "Exec=\"/opt/a\\\\$b/w\"\n"},
      {"/opt/50%/w", "Exec=/opt/50%%/w\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_NE(lnk_desktop_entry("N", c.program, "/p").find(c.exec), std::string::npos)
        << lnk_desktop_entry("N", c.program, "/p");
  }
}

TEST_F(DialogsTest, EditorChoice) {
  start(100);
  ::Setup.windows_nt = true;  // the current user's key is made when written
  MainSt.EditorName = "notepad.exe";
  TForm::SetModalHook([](TForm& form) {
    auto& d = static_cast<TUseEdit&>(form);
    EXPECT_EQ(d.Edit->Text(), "notepad.exe");
    d.Edit->UserText("\\usr\\bin\\vi");
    d.OkBtn->UserClick();
  });
  Forms.MainForm->KD1->UserClick();
  EXPECT_EQ(MainSt.EditorName, "\\usr\\bin\\vi");
  // the store has it at once: a run that ends by a signal keeps it
  MainSt.EditorName.clear();
  set_read_settings();
  EXPECT_EQ(MainSt.EditorName, "\\usr\\bin\\vi");

  // the file dialog starts from the editor set and puts the choice in the field
  std::string proposed;
  vcl::TOpenDialog::SetHook([&](vcl::TOpenDialog& d, std::string& chosen) {
    proposed = d.FileName;
    chosen = "\\usr\\bin\\emacs";
    return true;
  });
  TForm::SetModalHook([](TForm& form) {
    auto& d = static_cast<TUseEdit&>(form);
    d.SelBtn->UserClick();
    EXPECT_EQ(d.Edit->Text(), "\\usr\\bin\\emacs");
    d.CanBtn->UserClick();
  });
  Forms.MainForm->KD1->UserClick();
  EXPECT_EQ(proposed, "\\usr\\bin\\vi");
  EXPECT_EQ(MainSt.EditorName, "\\usr\\bin\\vi");  // cancelled
  set_read_settings();
  EXPECT_EQ(MainSt.EditorName, "\\usr\\bin\\vi");
}

TEST_F(DialogsTest, AboutShowsTheVersionTexts) {
  start(100);
  set_read_version();
  TForm::SetModalHook([](TForm& form) {
    auto& d = static_cast<TAboutDlg&>(form);
    EXPECT_EQ(d.LProductN->Caption(), SetTexts.ProductName);
    EXPECT_EQ(d.LVer->Caption(), "Ver " + SetTexts.ProductVersion);
    EXPECT_EQ(d.LCopyright->Caption(), SetTexts.LegalCopyright);
    EXPECT_FALSE(SetTexts.ProductVersion.empty());
    d.OkBtn->UserClick();
  });
  Forms.MainForm->KA1->UserClick();
}

// The read-me is looked for beside the install folder, in Document.
TEST_F(DialogsTest, ReadMeShowsTheFileOrWhyNot) {
  start(100);
  MainSt.BinDir = dir.path() + "/bin";
  const std::string path = dir.path() + "/Document/Readme.txt";
  EXPECT_EQ(set_readme_path(), path);
  std::string shown;
  TForm::SetModalHook([&](TForm& form) {
    shown = static_cast<TRdme&>(form).RdmeTxt->Text();
    static_cast<TRdme&>(form).OKBtn->UserClick();
  });
  Forms.MainForm->ReadMe1->UserClick();
  EXPECT_EQ(shown, "Can't open file [" + path + "]");
  dir.write("Document/Readme.txt", std::string("first\nsecond\0hidden", 19));
  Forms.MainForm->ReadMe1->UserClick();
  EXPECT_EQ(shown, "first\nsecond");
}

TEST_F(DialogsTest, FolderPickerListsSubfoldersAndTakesTheChoice) {
  start(100);
  dir.write("a/x", "");
  dir.write("b/y", "");
  dir.write("file", "");
  Forms.NewPrj->SetBase(dir.system_path());
  TForm::SetModalHook([&](TForm& form) {
    if (&form == Forms.DirSel.get()) {
      auto& d = static_cast<TDirSel&>(form);
      EXPECT_EQ(d.DirEdit->Text(), dir.path());
      ASSERT_EQ(d.DirLB->ItemCount(), 3);  // "..", a, b
      d.DirLB->UserSelect(2);
      EXPECT_EQ(d.DirEdit->Text(), dir.path() + "/b");
      d.OkBtn->UserClick();
      return;
    }
    auto& n = static_cast<TNewPrj&>(form);
    n.bBtn->UserClick();
    EXPECT_EQ(n.PrjDirE->Text(), dir.path() + "/b");
    n.CanBtn->UserClick();
  });
  Forms.MainForm->NewBtn->UserClick();
  EXPECT_EQ(Forms.NewPrj->PrjBase, dir.path() + "/b");
  EXPECT_FALSE(MainSt.PrjOpen);
}

// The first run, with the card reached through its driver: the mark is taken
// back and the read-me shown. A later start asks nothing.
TEST_F(DialogsTest, FirstRunMarksItselfDoneAndShowsTheReadMe) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  ::Setup.cpu_family = 100;
  const std::string key = set_family_key(set_users_product_key());
  HostRegKey* k = nullptr;
  ASSERT_EQ(host_reg_create_key(HostRegRoot::Users, key, k), kHostRegOk);
  auto set = [&](const char* name, const std::string& text) {
    const std::string data = text + '\0';
    host_reg_set_value(k, name, kHostRegString, std::span<const u8>(reinterpret_cast<const u8*>(data.data()), data.size()));
  };
  set("OPT", "first");
  set("BIN", dir.system_path() + "\\bin");
  host_reg_close_key(k);
  dir.write("bin/qqn80.cfg", "PORT ADDRESS 320\r\n");
  dir.write("other/qqnv86.cfg", "X\r\nPORT ADDRESS E0\r\n");
  ::Setup.cpu_family = 0;

  std::vector<std::string> shown;
  TForm::SetModalHook([&](TForm& form) {
    shown.push_back(form.Caption());
    form.SetModalResult(vcl::mrOk);
  });
  vcl_set_run_hook([](TForm&) { return 0; });
  std::string program = "rz7set", family = "/80";
  char* argv[] = {program.data(), family.data(), nullptr};
  EXPECT_EQ(set_win_main(2, argv), 0);
  EXPECT_EQ(shown, std::vector<std::string>{"ReadMe"});
  // every configuration file of the installation now names the driver;
  // what lies beside the installation is not the installation's
  EXPECT_EQ(dir.read("bin/qqn80.cfg"), "PORT ADDRESS NT\r\n");
  EXPECT_EQ(dir.read("other/qqnv86.cfg"), "X\r\nPORT ADDRESS E0\r\n");
  EXPECT_TRUE(dir.exists("bin/change.log"));

  set_reset_state();
  ::Setup.cpu_family = 100;
  set_read_settings();
  EXPECT_EQ(MainSt.OptMark, "none");
  ::Setup.cpu_family = 0;
  shown.clear();
  EXPECT_EQ(set_win_main(2, argv), 0);
  EXPECT_TRUE(shown.empty());
  unsetenv("HALV80_LOCK_DIR");
}

// A new user, whose registry holds nothing, starts the program from its
// installation (the files the build ships): the installation becomes the
// install folder (and the program says so), the first run sets the card's
// road into its configuration files, through the driver without a question,
// on the direct back end in TIOset as it opens; a new project is then made
// from the installation's templates and starts with the template's -XM. The
// console debugger then starts in that project, reaches the simulated card
// and reads sdcc2dbg's .abs file of a program.
TEST_F(DialogsTest, ANewUsersFirstStartOnEitherBackEnd) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  const char* own = std::getenv("HALV80_BACKEND");
  const std::string saved = own ? own : "";
  const struct {
    const char* backend;
    const char* port;  // what qqn80.cfg names afterwards
  } cases[] = {{"driver", "NT"}, {"direct", "320"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backend);
    set_reset_state();
    recorded_boxes().clear();
    ScratchDir fresh, install, projects;
    setenv("HALV80_REGISTRY_DIR", fresh.path().c_str(), 1);
    setenv("HALV80_BACKEND", c.backend, 1);
    std::filesystem::create_directories(install.path() + "/bin");
    for (const char* name : {"qqn80.cfg", "MON80.QQN", "mon80.asm", "qqn80.qpj", "rz7_00.hwf"})
      std::filesystem::copy_file(std::string(HALV80_DATA_DIR) + "/" + name, install.path() + "/bin/" + name);
    std::vector<std::string> shown;
    TForm::SetModalHook([&](TForm& form) {
      shown.push_back(form.Caption());
      if (&form == Forms.IOset.get()) {
        Forms.IOset->OKbtn->UserClick();
        return;
      }
      if (&form == Forms.NewPrj.get()) {
        Forms.NewPrj->PrjNameE->UserText("P1");
        Forms.NewPrj->PrjDirE->UserText(projects.path() + "/P1");
        Forms.NewPrj->OkBtn->UserClick();
        return;
      }
      form.SetModalResult(vcl::mrOk);
    });
    vcl_set_run_hook([&](TForm&) {
      Forms.MainForm->NewBtn->UserClick();
      return 0;
    });
    std::string program = install.path() + "/bin/rz7set", family = "/u", z80 = "/80";
    char* argv[] = {program.data(), family.data(), z80.data(), nullptr};
    EXPECT_EQ(set_win_main(3, argv), 0);
    // the card's dialog on the direct back end only (with the read-me beside it)
    const bool asked = std::find(shown.begin(), shown.end(), "PORT ADDRESS Setting") != shown.end();
    EXPECT_EQ(asked, std::string(c.backend) == "direct");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ReadMe"), shown.end());
    const std::string bin = install.path() + "/bin";
    const std::string folder = projects.path() + "/P1";
    // the install folder's message, the new folder's question; no missing file
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message(kMsgBinDirTaken, bin.c_str()), message(5013, folder.c_str())}));
    EXPECT_NE(install.read("bin/qqn80.cfg").find(std::string("\r\nPORT ADDRESS ") + c.port + "\r\n"), std::string::npos);
    ASSERT_TRUE(projects.exists("P1/qqn80.qpj"));
    EXPECT_TRUE(projects.exists("P1/mon80.qqn"));
    const std::string project = projects.read("P1/qqn80.qpj");
    EXPECT_NE(project.find("%OPT\r\n -SP -XM  -B512,32 -EC -TAB8\r\n"), std::string::npos) << project;
    for (const char* name : {"demo.abs", "demo.c"})
      std::filesystem::copy_file(std::string(DEMO_ABS_DIR) + "/" + name, projects.path() + "/P1/" + name);
    projects.write("P1/session.txt", "L demo\n? origin\nEXIT\n");
    const std::vector<std::string> debugger{HALV80C, "session.txt"};
    const HostRunResult run = host_run_and_wait(debugger, projects.path() + "/P1", true, 1 << 16);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("(struct point ) @9100 {x=0,y=0}"), std::string::npos) << run.output;
    // the next start finds its settings: nothing is asked again
    set_reset_state();
    recorded_boxes().clear();
    shown.clear();
    vcl_set_run_hook([](TForm&) { return 0; });
    EXPECT_EQ(set_win_main(3, argv), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(recorded_boxes().empty());
  }
  if (own) {
    setenv("HALV80_BACKEND", saved.c_str(), 1);
  } else {
    unsetenv("HALV80_BACKEND");
  }
  setenv("HALV80_REGISTRY_DIR", registry.path().c_str(), 1);
  unsetenv("HALV80_LOCK_DIR");
}

// The debugger's interface button in a project whose own configuration file
// names a port where no card answers, on the direct back end: the debugger
// cannot start; rz7set, started as the button starts it, takes the card's
// address into the file the debugger reads there (the project folder's own,
// whatever the case of its name, else the installation's), the journal in
// the installation names it, and the debugger then starts. A first run sets
// up the installation as well.
TEST_F(DialogsTest, TheInterfaceButtonSetsTheFileTheDebuggerReads) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  const char* own = std::getenv("HALV80_BACKEND");
  const std::string saved = own ? own : "";
  setenv("HALV80_BACKEND", "direct", 1);
  const std::string wrong = "PORT ADDRESS 300\r\n";
  const struct {
    const char* what;
    const char* own_name;  // the project's own configuration file; null: none
    const char* mark;      // the first-run mark before
    bool install_changed;
  } cases[] = {
      {"the project's own file", "qqn80.cfg", "none", false},
      {"its name in capitals", "QQN80.CFG", "none", false},
      {"no file of its own", nullptr, "none", true},
      {"on a first run", "qqn80.cfg", "first", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_reset_state();
    recorded_boxes().clear();
    ScratchDir fresh, install, project;
    setenv("HALV80_REGISTRY_DIR", fresh.path().c_str(), 1);
    const std::string bin = install.path() + "/bin";
    std::filesystem::create_directories(bin);
    for (const char* name : {"qqn80.cfg", "MON80.QQN", "mon80.asm", "qqn80.qpj", "rz7_00.hwf"}) {
      std::filesystem::copy_file(std::string(HALV80_DATA_DIR) + "/" + name, bin + "/" + name);
      if (std::string(name) == "qqn80.cfg" && !c.own_name) continue;
      const std::string to = std::string(name) == "qqn80.cfg" ? c.own_name : name;
      std::filesystem::copy_file(std::string(HALV80_DATA_DIR) + "/" + name, project.path() + "/" + to);
    }
    for (const char* name : {"demo.abs", "demo.c"})
      std::filesystem::copy_file(std::string(DEMO_ABS_DIR) + "/" + name, project.path() + "/" + name);
    // the port where the card sits replaced by one where none answers
    const auto miswrite = [&](const ScratchDir& d, const std::string& name) {
      std::string text = d.read(name);
      const std::size_t at = text.find("PORT ADDRESS 320\r\n");
      ASSERT_NE(at, std::string::npos);
      d.write(name, text.replace(at, wrong.size(), wrong));
    };
    miswrite(install, "bin/qqn80.cfg");
    const std::string own_cfg = c.own_name ? c.own_name : "";
    if (c.own_name) miswrite(project, own_cfg);
    {
      HostRegKey* k = nullptr;
      ASSERT_EQ(host_reg_create_key(HostRegRoot::Users, ".Default\\Software\\QOR\\RZ7\\Z80", k), kHostRegOk);
      for (const auto& [name, text] : {std::pair{"BIN", bin}, std::pair{"OPT", std::string(c.mark)}}) {
        const std::string data = text + '\0';
        host_reg_set_value(k, name, kHostRegString, {reinterpret_cast<const u8*>(data.data()), data.size()});
      }
      host_reg_close_key(k);
    }
    project.write("session.txt", "L demo\n? origin\nEXIT\n");
    const std::vector<std::string> debugger{HALV80C, "session.txt"};
    if (c.own_name) {
      // (without a file of its own the console debugger reads the one beside it)
      const HostRunResult before = host_run_and_wait(debugger, project.path(), true, 1 << 16);
      ASSERT_TRUE(before.started);
      EXPECT_NE(before.exit_status, 0) << before.output;
    }

    std::vector<std::string> shown;
    TForm::SetModalHook([&](TForm& form) {
      shown.push_back(form.Caption());
      if (&form == Forms.IOset.get()) {
        // the card's address, the dialog's first offer
        EXPECT_EQ(Forms.IOset->Eadr->Text(), "320");
        Forms.IOset->OKbtn->UserClick();
        return;
      }
      form.SetModalResult(vcl::mrOk);
    });
    vcl_set_run_hook([&](TForm&) {
      Forms.MainForm->QuitBtn->UserClick();
      return 0;
    });
    // as the debugger starts it: the marker, its folder's project, the card's switch
    std::string program = bin + "/rz7set", family = "/(80)", path = project.path() + "/qqn80.qpj", card = "/IO";
    char* argv[] = {program.data(), family.data(), path.data(), card.data(), nullptr};
    EXPECT_EQ(set_win_main(4, argv), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "PORT ADDRESS Setting"), 1);

    const std::string install_cfg = install.read("bin/qqn80.cfg");
    EXPECT_EQ(install_cfg.find(wrong) == std::string::npos, c.install_changed);
    const std::string journal = install.read("bin/change.log");
    EXPECT_TRUE(journal.starts_with("\n****\n\n")) << journal;
    const std::string changed = std::string(kCfgJournalChange);
    EXPECT_EQ(journal.find("\n" + bin + "/qqn80.cfg" + changed) != std::string::npos, c.install_changed) << journal;
    if (c.own_name) {
      EXPECT_EQ(project.read(own_cfg).find(wrong), std::string::npos);
      EXPECT_NE(project.read(own_cfg).find("\r\nPORT ADDRESS 320\r\n"), std::string::npos);
      EXPECT_NE(journal.find("\n" + project.path() + "/" + own_cfg + changed), std::string::npos) << journal;
      const HostRunResult after = host_run_and_wait(debugger, project.path(), true, 1 << 16);
      ASSERT_TRUE(after.started);
      EXPECT_EQ(after.exit_status, 0) << after.output;
      EXPECT_NE(after.output.find("(struct point ) @9100 {x=0,y=0}"), std::string::npos) << after.output;
    }
    // a project without its configuration file is opened when the user goes on
    const std::string missing = project.path() + "/qqn80.cfg";
    const std::vector<std::string> boxes = {message(5020, missing.c_str()), message(5024)};
    EXPECT_EQ(box_texts(), c.own_name ? std::vector<std::string>() : boxes);
    // the first run is done once the installation is set up
    set_reset_state();
    ::Setup.cpu_family = 100;
    set_read_settings();
    EXPECT_EQ(MainSt.OptMark, "none");
  }
  if (own) {
    setenv("HALV80_BACKEND", saved.c_str(), 1);
  } else {
    unsetenv("HALV80_BACKEND");
  }
  setenv("HALV80_REGISTRY_DIR", registry.path().c_str(), 1);
  unsetenv("HALV80_LOCK_DIR");
}

// Started for the card's settings (the debugger's interface button): the
// interface dialog opens although the first run is long done.
TEST_F(DialogsTest, TheCardSwitchOpensTheInterfaceDialog) {
  const struct {
    bool network;
    const char* form;
  } cases[] = {{false, "TIOset"}, {true, "TNwset"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    set_reset_state();
    ::Setup.cpu_family = 100;
    ::Setup.network_host = c.network;
    ::Setup.card_settings = true;
    set_create_forms();
    MainSt.OptMark = "none";
    std::vector<const TForm*> shown;
    TForm::SetModalHook([&](TForm& form) {
      shown.push_back(&form);
      form.SetModalResult(vcl::mrCancel);
    });
    set_first_run();
    const TForm* want = c.network ? static_cast<const TForm*>(Forms.Nwset.get()) : Forms.IOset.get();
    EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end());
    TForm::SetModalHook({});
    set_free_forms();
  }
}

// The first run of the other editions and hosts: the J edition marks itself
// done and shows the read-me; over the network it asks for the emulator's
// address; with the card's own ports, for the card. Build Monitor opens the
// monitor build dialog.
TEST_F(DialogsTest, FirstRunOfEachKindAndTheMonitorBuild) {
  const struct {
    bool j_edition;
    bool network;
    bool nt;
    const char* form;
  } cases[] = {
      {true, true, true, "TRdme"},
      {false, true, true, "TNwset"},
      {false, false, false, "TIOset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    set_reset_state();
    ::Setup.cpu_family = c.j_edition ? 600 : 100;
    ::Setup.j_edition = c.j_edition;
    ::Setup.network_host = c.network;
    ::Setup.windows_nt = c.nt;
    set_create_forms();
    MainSt.OptMark = "first";
    std::vector<const TForm*> shown;
    TForm::SetModalHook([&](TForm& form) {
      shown.push_back(&form);
      form.SetModalResult(vcl::mrCancel);
    });
    set_first_run();
    const TForm* want = std::string(c.form) == "TRdme"    ? static_cast<const TForm*>(Forms.Rdme.get())
                        : std::string(c.form) == "TNwset" ? static_cast<const TForm*>(Forms.Nwset.get())
                                                          : static_cast<const TForm*>(Forms.IOset.get());
    // (the card's dialog shows the read-me beside it as it opens)
    EXPECT_NE(std::find(shown.begin(), shown.end(), want), shown.end());
    shown.clear();
    Forms.MainForm->KK1->UserClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], static_cast<const TForm*>(Forms.MkMonDlg.get()));
    TForm::SetModalHook({});
    set_free_forms();
  }
}

// Without a display the program says why on its error stream, naming the
// display it tried, and ends as a start-up failure does, instead of aborting;
// it makes no registry store and no lock file. It runs on X, whatever a
// Wayland session says.
TEST(SetupWithoutDisplay, EndsWithTheStartFailureStatus) {
  const struct {
    const char* what;
    const char* env;
    const char* said;
  } cases[] = {
      {"no display", "-u WAYLAND_DISPLAY", "rz7set: cannot start: no display (DISPLAY is not set)\n"},
      {"a Wayland display alone", "WAYLAND_DISPLAY=wayland-9 XDG_SESSION_TYPE=wayland",
       "rz7set: cannot start: no display (DISPLAY is not set; rz7set runs on X, not on the Wayland display "
       "wayland-9)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    const std::string registry = scratch.path() + "/registry";
    const std::string command = "env -u DISPLAY -u QT_QPA_PLATFORM " + std::string(c.env) +
                                " HALV80_REGISTRY_DIR=" + registry + " HALV80_LOCK_DIR=" + scratch.path() + " " +
                                RZ7SET_PATH + " /80 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out)) said += buffer;
    const int status = pclose(out);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), kVclStartFailure) << said;
    EXPECT_EQ(said, c.said);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  }
}

}  // namespace
