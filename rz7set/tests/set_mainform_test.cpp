// The main window offscreen: its menu and glyphs in both languages, the
// enabling of its commands, the programs it starts (editor, debugger), and
// Open and New as the user goes through them.
#include "rz7set/set_mainform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "platform/host/host_dir.h"
#include "platform/host/host_file.h"
#include "platform/host/host_help.h"
#include "platform/host/host_registry.h"
#include "platform/owl/owl_system.h"
#include "platform/owl/tests/owl_test_app.h"
#include "platform/vcl/vcl_app.h"
#include "rz7set/set_newprj.h"
#include "rz7set/set_project.h"
#include "rz7set/set_settings.h"
#include "rz7set/tests/set_forms_env.h"

namespace {

using vcl::TForm;

const std::string kProjectText =
    "%SYS\r\nW=1\r\n%OPT\r\n -SP -X  -B512,32 -EC -TAB8\r\n%DIR\r\n@Current\r\n%PRJ\r\nP1\r\n%CPU\r\n(80)\r\n%END\r\n\x1A";

class MainFormTest : public FormsEnvTest {
 protected:
  // A Z80 project with all its files in `dir`, opened.
  void open_project() {
    for (const char* name : {"qqn80.cfg", "mon80.asm", "mon80.qqn"}) dir.write(name, "");
    dir.write("qqn80.qpj", kProjectText);
    ASSERT_TRUE(prj_load(dir.system_path() + "\\qqn80.qpj"));
    ASSERT_EQ(prj_check_files(MainSt.PrjDir), kAnswerYes);
    MainSt.PrjOpen = true;
  }
};

TEST_F(MainFormTest, MenuStatusBarAndGlyphsFollowTheLanguage) {
  const struct {
    bool english;
    const char* setup_menu;
    const char* new_item;
    const char* run_item;
    const char* status;
    const char* new_glyph;
  } cases[] = {
      {false, "セットアップ(&S)", "プロジェクトの新規作成(&N)..", "QUENDARの起動(&R)", "プロジェクトディレクトリ", "新規"},
      {true, "&Setup", "&New Project..", "Execute QUENDA&R", "Project directory", "New"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    set_reset_state();
    ::Setup.english_ui = c.english;
    start(100);
    TMainForm& main = *Forms.MainForm;
    EXPECT_EQ(main.KS1->Caption(), host_utf8_to_cp932(c.setup_menu));
    EXPECT_EQ(main.KN1->Caption(), host_utf8_to_cp932(c.new_item));
    EXPECT_EQ(main.KQUENDARR1->Caption(), host_utf8_to_cp932(c.run_item));
    EXPECT_EQ(main.ReadMe1->Caption(), "ReadMe..");
    EXPECT_EQ(main.DirStat->SimpleText(), host_utf8_to_cp932(c.status));
    EXPECT_EQ(main.NewBtn->Glyph().text, host_utf8_to_cp932(c.new_glyph));
    EXPECT_EQ(main.NewBtn->Caption(), "");  // glyphs, no captions
    EXPECT_EQ(main.HlpBtn->Glyph().symbol, vcl::TGlyph::Symbol::Help);
    EXPECT_EQ(main.OpnDlg.Filter, set_res_string(5025));
    EXPECT_EQ(main.OpnDlg.FileName, "*.QPJ");
    set_free_forms();
  }
}

// The commands that need a project follow it; the monitor buttons also need
// a monitor source, while their menu items follow the project alone.
TEST_F(MainFormTest, EnablingFollowsTheProjectAndTheMonitorSource) {
  start(100);
  TMainForm& m = *Forms.MainForm;
  const struct {
    bool open;
    bool no_source;
  } cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.open << c.no_source);
    ::Setup.no_monitor_source = c.no_source;
    m.set_enable_project_commands(c.open);
    for (vcl::TButton* b : {m.EcfgBtn, m.OptBtn, m.EntBtn, m.RunBtn}) EXPECT_EQ(b->Enabled(), c.open);
    for (vcl::TMenuItem* i : {m.KC1, m.KM1, m.KK1, m.KT1, m.KQUENDARR1, m.KE1}) EXPECT_EQ(i->Enabled(), c.open);
    EXPECT_EQ(m.EmonBtn->Enabled(), c.open && !c.no_source);
    EXPECT_EQ(m.MmonBtn->Enabled(), c.open && !c.no_source);
    for (vcl::TButton* b : {m.NewBtn, m.OpnBtn, m.QuitBtn, m.HlpBtn}) EXPECT_TRUE(b->Enabled());
    for (vcl::TMenuItem* i : {m.KN1, m.KO1, m.KD1, m.KX1, m.KC2, m.KI1, m.KA1, m.ReadMe1}) EXPECT_TRUE(i->Enabled());
  }
}

TEST_F(MainFormTest, CommandLinesOfTheEditorAndTheDebugger) {
  start(100);
  MainSt.PrjDir = "/home/me/P1";
  MainSt.EditorName = "";
  EXPECT_EQ(set_editor_command("qqn80.cfg"), "notepad.exe /home/me/P1/qqn80.cfg");
  EXPECT_EQ(MainSt.EditorName, "notepad.exe");
  MainSt.EditorFmt = "%s -n %s\\%s";
  MainSt.EditorName = "vi";
  EXPECT_EQ(set_editor_command("mon80.asm"), "vi -n /home/me/P1/mon80.asm");
  // a folder with a blank stays one argument
  MainSt.PrjDir = "/home/me/my p";
  EXPECT_EQ(set_editor_command("mon80.asm"), "vi -n \"/home/me/my p/mon80.asm\"");
  MainSt.EditorFmt = "%s +1 %s";  // a format of the user's own: the folder alone
  EXPECT_EQ(set_editor_command("mon80.asm"), "vi +1 \"/home/me/my p\"");
  EXPECT_EQ(set_debugger_command("/opt/qn"), "\"/opt/qn/wqqn80.exe\" -Q");
  EXPECT_EQ(set_debugger_command(""), "\"wqqn80.exe\" -Q");
}

// Edit Config starts the editor on the project's configuration file, with
// the file's path as the editor can open it; an editor that cannot be
// started is reported with its command line.
TEST_F(MainFormTest, EditConfigStartsTheEditor) {
  start(100);
  open_project();
  fakes.Add("myedit");
  MainSt.EditorName = "myedit";
  Forms.MainForm->EcfgBtn->UserClick();
  const std::vector<std::string> record = fakes.Wait("myedit");
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[1], dir.path() + "/qqn80.cfg");
  EXPECT_TRUE(recorded_boxes().empty());

  MainSt.EditorName = "no-such-editor-here";
  Forms.MainForm->KM1->UserClick();
  const std::string command = "no-such-editor-here " + dir.path() + "/mon80.asm";
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(5003, command.c_str())});
}

// A project folder written with "/" and holding a blank reaches the editor
// as one argument in the host's form.
TEST_F(MainFormTest, AFolderWithABlankReachesTheEditorWhole) {
  start(100);
  ScratchDir top;
  for (const char* name : {"qqn80.cfg", "mon80.asm", "mon80.qqn"}) top.write(std::string("my p/") + name, "");
  top.write("my p/qqn80.qpj", kProjectText);
  ASSERT_TRUE(prj_load(top.path() + "/my p/qqn80.qpj"));
  EXPECT_EQ(MainSt.PrjDir, top.path() + "/my p");
  fakes.Add("myedit");
  MainSt.EditorName = "myedit";
  Forms.MainForm->EcfgBtn->UserClick();
  const std::vector<std::string> record = fakes.Wait("myedit");
  ASSERT_EQ(record.size(), 2u);  // the working folder, then one argument
  EXPECT_EQ(record[1], top.path() + "/my p/qqn80.cfg");
  EXPECT_TRUE(recorded_boxes().empty());
}

// Run saves the project, starts the family's debugger beside rz7set's own
// program in the project folder with -Q, and closes the main window.
TEST_F(MainFormTest, RunStartsTheDebuggerInTheProjectFolder) {
  start(100);
  open_project();
  fakes.Add("wqqn80");
  SetTexts.ProgramFile = fakes.bin().path() + "/rz7set";
  MainSt.PrjName = "RUN1";
  Forms.MainForm->Show();
  Forms.MainForm->KQUENDARR1->UserClick();
  const std::vector<std::string> record = fakes.Wait("wqqn80");
  EXPECT_EQ(record, (std::vector<std::string>{dir.path(), "-Q"}));
  EXPECT_FALSE(Forms.MainForm->Showing());
  EXPECT_NE(dir.read("qqn80.qpj").find("%PRJ\r\nRUN1\r\n"), std::string::npos);
}

// A project whose file lost its "%OPT" is rewritten only when the user says
// so: on No, Run starts nothing and the file stays as it is.
TEST_F(MainFormTest, RunStopsWhenTheSaveFails) {
  start(100);
  open_project();
  fakes.Add("wqqn80");
  SetTexts.ProgramFile = fakes.bin().path() + "/rz7set";
  dir.write("qqn80.qpj", "%SYS\r\n%END\r\n");
  Forms.MainForm->Show();
  box_answer() = kAnswerNo;
  Forms.MainForm->RunBtn->UserClick();
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(kMsgProjectRewrite, (dir.path() + "/qqn80.qpj").c_str())});
  EXPECT_EQ(dir.read("qqn80.qpj"), "%SYS\r\n%END\r\n");
  EXPECT_TRUE(Forms.MainForm->Showing());
  EXPECT_FALSE(fakes.Ran("wqqn80"));
  Forms.MainForm->Close();
}

// Open: the dialog starts in the last folder, or in the default project
// folder when the last one is gone; the chosen project opens.
TEST_F(MainFormTest, OpenStartsInAFolderThatExistsAndOpensTheProject) {
  start(100);
  ScratchDir projects;
  MainSt.DefPrjDir = projects.system_path();
  MainSt.OpnDir = dir.path() + "/gone";
  for (const char* name : {"qqn80.cfg", "mon80.asm", "mon80.qqn"}) dir.write(name, "");
  dir.write("qqn80.qpj", kProjectText);
  std::string initial;
  vcl::TOpenDialog::SetHook([&](vcl::TOpenDialog& d, std::string& chosen) {
    initial = d.InitialDir;
    chosen = dir.path() + "/qqn80.qpj";
    return true;
  });
  Forms.MainForm->KO1->UserClick();
  EXPECT_EQ(initial, projects.system_path());
  EXPECT_TRUE(MainSt.PrjOpen);
  EXPECT_EQ(MainSt.OpnDir, dir.path());
  EXPECT_EQ(Forms.MainForm->Caption(), "QUENDAR-RZ7 Setup80 [P1]");
  EXPECT_EQ(Forms.MainForm->DirStat->SimpleText(), dir.path());
  EXPECT_TRUE(Forms.MainForm->RunBtn->Enabled());

  // Cancel changes nothing
  vcl::TOpenDialog::SetHook([](vcl::TOpenDialog&, std::string&) { return false; });
  Forms.MainForm->OpnBtn->UserClick();
  EXPECT_EQ(MainSt.OpnDir, dir.path());
  EXPECT_TRUE(recorded_boxes().empty());
}

// New, then Cancel: the project that was open stays open, and is still the
// one saved.
TEST_F(MainFormTest, ACancelledNewKeepsTheOpenProject) {
  start(100);
  open_project();
  Forms.MainForm->set_enable_project_commands(true);
  Forms.MainForm->ShowProject();
  TForm::SetModalHook([](TForm& form) { static_cast<TNewPrj&>(form).CanBtn->UserClick(); });
  Forms.MainForm->NewBtn->UserClick();
  EXPECT_EQ(MainSt.PrjDir, dir.path());
  EXPECT_EQ(Forms.MainForm->Caption(), "QUENDAR-RZ7 Setup80 [P1]");
  EXPECT_TRUE(Forms.MainForm->RunBtn->Enabled());
  MainSt.PrjName = "AFTER";
  EXPECT_TRUE(set_save_project());
  EXPECT_NE(dir.read("qqn80.qpj").find("%PRJ\r\nAFTER\r\n"), std::string::npos);
  EXPECT_TRUE(recorded_boxes().empty());
}

// Help from the menu and from a dialog opens the shipped page at its
// context; a page that is not there is a message, not silence.
TEST_F(MainFormTest, HelpOpensThePageOrSaysItIsMissing) {
  ScratchDir install;
  install.write(std::string(kSetupHelpPage), "<html><h2 id=\"ctx-1\">x</h2><h2 id=\"ctx-4\">y</h2></html>");
  start(100);
  MainSt.BinDir = install.path();
  MainSt.HelpFile = install.path() + "/" + std::string(kSetupHelpPage);
  owl_help_reset(false);
  Forms.MainForm->KC2->UserClick();
  Forms.NewPrj->HlpBtn->UserClick();
  ASSERT_EQ(owl_help_calls().size(), 2u);
  EXPECT_EQ(owl_help_calls()[0].section, "ctx-1");
  EXPECT_EQ(owl_help_calls()[1].section, "ctx-4");
  EXPECT_TRUE(recorded_boxes().empty());

  MainSt.HelpFile = install.path() + "/gone.html";
  Forms.MainForm->HlpBtn->UserClick();
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(5007, MainSt.HelpFile.c_str())});
  EXPECT_EQ(owl_help_calls().size(), 2u);
}

// With a viewer that finds no program for the page (xdg-open's status 3),
// Help says so, in the user's language, and names the page and its section
// for opening by hand.
TEST_F(MainFormTest, HelpThatNoViewerShowsIsAMessageNamingThePage) {
  ScratchDir install;
  install.write(std::string(kSetupHelpPage), "<html><h2 id=\"ctx-1\">x</h2><h2 id=\"ctx-4\">y</h2></html>");
  fakes.bin().write("xdg-open", "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
  chmod((fakes.bin().path() + "/xdg-open").c_str(), 0755);
  start(100);
  MainSt.HelpFile = install.path() + "/" + std::string(kSetupHelpPage);
  const std::string page = install.path() + "/" + std::string(kSetupHelpPage);
  const struct {
    bool english;
    vcl::TButton* TMainForm::*form_button;  // the main form's Help, or null: the new-project dialog's
    std::string told;
  } cases[] = {
      {false, &TMainForm::HlpBtn, "ヘルプを表示できませんでした\nブラウザでファイル[" + page + "#ctx-1]を開いてください"},
      {false, nullptr, "ヘルプを表示できませんでした\nブラウザでファイル[" + page + "#ctx-4]を開いてください"},
      {true, &TMainForm::HlpBtn, "Can't show help\nOpen file [" + page + "#ctx-1] in a browser"},
  };
  owl_help_reset(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    ::Setup.english_ui = c.english;
    recorded_boxes().clear();
    if (c.form_button)
      (Forms.MainForm.get()->*c.form_button)->UserClick();
    else
      Forms.NewPrj->HlpBtn->UserClick();
    while (owl_help_viewers_running() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_EQ(recorded_boxes().size(), 1u);
    EXPECT_EQ(recorded_boxes()[0].text, host_utf8_to_cp932(c.told));
    EXPECT_EQ(recorded_boxes()[0].style, kMsgError);
  }
  owl_help_reset(false);
  ::Setup.english_ui = false;
}

// The help page ships in the build's installation, beside rz7set, with a
// section for the main window and each dialog's Help button.
TEST(SetupHelpPage, ShipsBesideTheProgramWithItsSections) {
  const std::filesystem::path page = std::filesystem::path(RZ7SET_PATH).parent_path() / std::string(kSetupHelpPage);
  std::ifstream in(page);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (u32 context : {1u, 4u, 8u, 9u}) EXPECT_EQ(host_help_section(text, context), "ctx-" + std::to_string(context));
}

// A start with only a project path learns the family from the project; the
// new-project dialog then starts in that family's default project folder.
TEST_F(MainFormTest, NewStartsInTheRegistrysFolderAfterAProjectOnTheCommandLine) {
  set_create_forms();
  ::Setup.cpu_family = 100;
  HostRegKey* k = nullptr;
  ASSERT_EQ(host_reg_create_key(HostRegRoot::Users, set_family_key(set_users_product_key()), k), kHostRegOk);
  const std::string prj = "\\home\\me\\projects" + std::string(1, '\0');
  host_reg_set_value(k, "PRJ", kHostRegString, std::span<const u8>(reinterpret_cast<const u8*>(prj.data()), prj.size()));
  host_reg_close_key(k);
  ::Setup.cpu_family = 0;
  for (const char* name : {"qqn80.cfg", "mon80.asm", "mon80.qqn"}) dir.write(name, "");
  dir.write("qqn80.qpj", kProjectText);
  ASSERT_TRUE(prj_load(dir.path() + "/qqn80.qpj"));
  EXPECT_EQ(Forms.NewPrj->PrjBase, "/home/me/projects");
  EXPECT_EQ(Forms.NewPrj->PrjDirE->Text(), "/home/me/projects");
}

// A save killed halfway left its temporary file beside the project file: the
// next start (or Open) of the project removes it.
TEST_F(MainFormTest, OpeningAProjectRemovesTheTemporariesOfAKilledSave) {
  start(100);
  dir.write(".qqn80.qpj.halv80-Ab12Cd", "half");
  open_project();
  EXPECT_FALSE(dir.exists(".qqn80.qpj.halv80-Ab12Cd"));
  EXPECT_TRUE(dir.exists("qqn80.qpj"));
}

class NewProjectTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    for (const char* name : {"qqn80.cfg", "mon80.asm", "mon80.qqn"}) install.write(name, name);
    install.write("qqn80.qpj", kProjectText);
  }
  void start_with_install() {
    start(100);
    MainSt.BinDir = install.path();
    MainSt.DefPrjDir = projects.path();
    Forms.NewPrj->SetBase(MainSt.DefPrjDir);
  }
  // New, with `name` typed into the dialog and Create pressed.
  void make(const std::string& name) {
    TForm::SetModalHook([&](TForm& form) {
      auto& d = static_cast<TNewPrj&>(form);
      EXPECT_FALSE(d.OkBtn->Enabled());
      d.PrjNameE->UserText(name);
      EXPECT_EQ(d.PrjDirE->Text(), projects.path() + "/" + name);
      d.OkBtn->UserClick();
    });
    Forms.MainForm->NewBtn->UserClick();
    TForm::SetModalHook({});
  }
  ScratchDir install;
  ScratchDir projects;
};

// Each New opens the dialog with the focus in Project Name, also after the
// user last left it in Project Directory.
TEST_F(NewProjectTest, TheDialogOpensInProjectNameEachTime) {
  start_with_install();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TForm::SetModalHook([&](TForm& form) {
      auto& d = static_cast<TNewPrj&>(form);
      EXPECT_EQ(form.Widget()->focusWidget(), d.PrjNameE->Widget());
      d.PrjDirE->Widget()->setFocus();
      d.CanBtn->UserClick();
    });
    Forms.MainForm->NewBtn->UserClick();
    TForm::SetModalHook({});
  }
}

// Two projects made one after the other: each gets the templates, its own
// name in %PRJ and %DIR, and opens in the main window.
TEST_F(NewProjectTest, ProjectsFromTheTemplatesOpenAtOnce) {
  start_with_install();
  for (const std::string name : {"P1", "P2"}) {
    SCOPED_TRACE(name);
    recorded_boxes().clear();
    make(name);
    const std::string folder = projects.path() + "/" + name;
    EXPECT_EQ(box_texts(), std::vector<std::string>{message(5013, folder.c_str())});  // make the folder?
    EXPECT_EQ(MainSt.PrjDir, folder);
    EXPECT_TRUE(MainSt.PrjOpen);
    EXPECT_EQ(Forms.MainForm->Caption(), "QUENDAR-RZ7 Setup80 [" + name + "]");
    EXPECT_TRUE(Forms.MainForm->RunBtn->Enabled());
    EXPECT_EQ(MainSt.OpnDir, folder);
    EXPECT_EQ(projects.read(name + "/qqn80.cfg"), "qqn80.cfg");
    EXPECT_EQ(projects.read(name + "/mon80.qqn"), "mon80.qqn");
    const std::string text = projects.read(name + "/qqn80.qpj");
    EXPECT_NE(text.find("%DIR\r\n" + name + "\r\n%PRJ\r\n" + name + "\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with("%SYS\r\nW=1\r\n%OPT\r\n"));
    // the dialog is ready for the next project
    EXPECT_EQ(Forms.NewPrj->PrjNameE->Text(), "");
    EXPECT_EQ(Forms.NewPrj->PrjDirE->Text(), projects.path());
  }
}

// A template that is missing is reported, and a project whose files could
// not all be made is not opened; an older file in the folder is kept when the
// user says No.
TEST_F(NewProjectTest, MissingTemplatesAndOlderFiles) {
  start_with_install();
  std::filesystem::remove(install.path() + "/mon80.qqn");
  projects.write("P3/qqn80.cfg", "old");
  box_answer() = kAnswerNo;
  Forms.MainForm->set_enable_project_commands(false);
  make("P3");
  const std::string folder = projects.path() + "/P3";
  const std::string missing = install.path() + "/mon80.qqn";
  EXPECT_EQ(box_texts(), (std::vector<std::string>{set_format(set_res_string(5000), folder, "qqn80.cfg"),
                                                   message(5020, missing.c_str()), message(5021)}));
  EXPECT_EQ(projects.read("P3/qqn80.cfg"), "old");
  EXPECT_TRUE(projects.exists("P3/qqn80.qpj"));
  EXPECT_FALSE(MainSt.PrjOpen);
  EXPECT_TRUE(MainSt.PrjDir.empty());
  EXPECT_FALSE(Forms.MainForm->RunBtn->Enabled());
}

// The J edition's project has its configuration and project file only, and
// no monitor: the monitor buttons stay grey.
TEST_F(NewProjectTest, TheJEditionCopiesTwoFilesAndHasNoMonitor) {
  ::Setup.j_edition = true;
  start(600);
  install.write("jqnVR.cfg", "cfg");
  install.write("jqnVR.jpj", "%SYS\r\n%OPT\r\n -XG  -B512,32 -EC -TAB8\r\n%CPU\r\n(MIPS)\r\n%END\r\n\x1A");
  MainSt.BinDir = install.path();
  MainSt.DefPrjDir = projects.path();
  Forms.NewPrj->SetBase(MainSt.DefPrjDir);
  make("J1");
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(5013, (projects.path() + "/J1").c_str())});
  EXPECT_EQ(projects.read("J1/jqnVR.cfg"), "cfg");
  EXPECT_TRUE(projects.exists("J1/jqnVR.jpj"));
  EXPECT_FALSE(projects.exists("J1/monVR.asm"));
  EXPECT_TRUE(MainSt.PrjOpen);
  EXPECT_FALSE(Forms.MainForm->EmonBtn->Enabled());
  EXPECT_FALSE(Forms.MainForm->MmonBtn->Enabled());
  EXPECT_TRUE(Forms.MainForm->KK1->Enabled());
}

// A project folder below a folder that does not exist yet, typed with "/"
// and a blank: both folders are made after the one question.
TEST_F(NewProjectTest, AFolderBelowANewFolderIsMadeWhole) {
  start_with_install();
  const std::string folder = projects.path() + "/my projects/P4";
  TForm::SetModalHook([&](TForm& form) {
    auto& d = static_cast<TNewPrj&>(form);
    d.PrjNameE->UserText("P4");
    d.PrjDirE->UserText(folder);
    d.OkBtn->UserClick();
  });
  Forms.MainForm->NewBtn->UserClick();
  EXPECT_EQ(box_texts(), std::vector<std::string>{message(5013, folder.c_str())});
  EXPECT_EQ(MainSt.PrjDir, folder);
  EXPECT_TRUE(projects.exists("my projects/P4/qqn80.qpj"));
  EXPECT_EQ(Forms.MainForm->DirStat->SimpleText(), folder);
}

// Without a default project folder in the registry, a new project lies below
// the user's home folder, shown in full, wherever the program was started:
// the name alone, a folder typed without a leading separator, or a full one.
TEST_F(NewProjectTest, WithoutARegistryFolderProjectsGoBelowTheHomeFolder) {
  ScratchDir home;
  ScratchDir elsewhere;  // the current folder, as the debugger's own folder would be
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.path().c_str(), 1);
  const std::string saved_cwd = host_current_dir();
  host_set_current_dir(elsewhere.path());
  start(100);
  MainSt.BinDir = install.path();
  MainSt.DefPrjDir.clear();
  Forms.NewPrj->SetBase(set_default_project_folder());
  const struct {
    const char* name;
    std::string typed;  // into the folder field after the name; empty: nothing
    std::string folder;
  } cases[] = {
      {"N1", "", home.path() + "/N1"},
      {"N2", "sub/N2", home.path() + "/sub/N2"},
      {"N3", elsewhere.path() + "/N3", elsewhere.path() + "/N3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorded_boxes().clear();
    TForm::SetModalHook([&](TForm& form) {
      auto& d = static_cast<TNewPrj&>(form);
      EXPECT_EQ(d.PrjDirE->Text(), home.path());
      d.PrjNameE->UserText(c.name);
      if (c.typed.empty()) {
        EXPECT_EQ(d.PrjDirE->Text(), home.path() + "/" + c.name);
      } else {
        d.PrjDirE->UserText(c.typed);
      }
      d.OkBtn->UserClick();
    });
    Forms.MainForm->NewBtn->UserClick();
    EXPECT_EQ(box_texts(), std::vector<std::string>{message(5013, c.folder.c_str())});
    EXPECT_EQ(MainSt.PrjDir, c.folder);
    EXPECT_TRUE(std::filesystem::exists(c.folder + "/qqn80.qpj"));
    EXPECT_EQ(Forms.MainForm->DirStat->SimpleText(), c.folder);
    // the next New starts below the home folder again
    Forms.NewPrj->SetBase(set_default_project_folder());
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere.path() + "/N1"));  // never below the current folder
  host_set_current_dir(saved_cwd);
  setenv("HOME", saved_home.c_str(), 1);
}

TEST_F(NewProjectTest, RefusedFolders) {
  start_with_install();
  projects.write("FILE", "");
  const struct {
    std::string folder;
    u32 message;
    unsigned style;
    std::string shown;  // the folder as the message shows it
  } cases[] = {
      {"", 5047, kMsgInfo, ""},
      {projects.system_path() + "\\FILE", 5014, kMsgError, projects.path() + "/FILE"},
      // a folder that takes no file: told once, and no file is asked about
      {"/proc/sys", kMsgFolderNotWritable, kMsgError, "/proc/sys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    recorded_boxes().clear();
    TForm::SetModalHook([&](TForm& form) {
      auto& d = static_cast<TNewPrj&>(form);
      d.PrjNameE->UserText("X");
      d.PrjDirE->UserText(c.folder);
      d.OkBtn->UserClick();
    });
    Forms.MainForm->NewBtn->UserClick();
    ASSERT_EQ(recorded_boxes().size(), 1u);
    EXPECT_EQ(recorded_boxes()[0].style, c.style);
    EXPECT_EQ(recorded_boxes()[0].text, c.message == 5047 ? message(5047) : message(c.message, c.shown.c_str()));
    EXPECT_FALSE(MainSt.PrjOpen);
    EXPECT_TRUE(MainSt.PrjDir.empty());
  }
}

}  // namespace
