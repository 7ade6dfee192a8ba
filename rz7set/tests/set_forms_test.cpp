#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/host_process.h"
#include "platform/host/host_project.h"
#include "platform/owl/owl_system.h"
#include "platform/owl/tests/owl_test_app.h"
#include "platform/vcl/vcl_app.h"
#include "rz7set/set_main.h"
#include "rz7set/set_mainform.h"
#include "rz7set/set_optdlg.h"
#include "rz7set/set_project.h"
#include "rz7set/set_settings.h"
#include "rz7set/tests/set_forms_env.h"

namespace {

using vcl::TForm;

using FormsTest = FormsEnvTest;

// A new Z80 form starts with -XM, the debug file that sdcc2dbg writes, and
// its list offers it.
TEST_F(FormsTest, ANewZ80FormShowsItsDefaultText) {
  start(100);
  TOptDlg& form = *set_option_form();
  EXPECT_EQ(form.OptE->Text(), "");
  form.UpdateOption();
  EXPECT_EQ(form.OptE->Text(), " -SP -XM  -B4096,64 -EC -TAB8");
  EXPECT_EQ(form.DebCB->Item(form.DebCB->ItemIndex()), "sdcc .ABS (sdcc2dbg)");
  EXPECT_EQ(Opt.OptDlg.opt_text, form.OptE->Text());
  EXPECT_EQ(form.Caption(), host_utf8_to_cp932("起動オプション"));
}

TEST_F(FormsTest, ChangesReachTheStoreAndCancelPutsThemBack) {
  start(100);
  auto& form = static_cast<TO80&>(*set_option_form());
  TForm::SetModalHook([&](TForm&) {
    form.DebSizeE->UserText("2048");
    EXPECT_EQ(Opt.OptDlg.common.deb_size, "2048");
    EXPECT_EQ(Forms.OptDlg->Values().opt_text, form.OptE->Text());
    form.SmodeCB->UserSelect(1);
    EXPECT_EQ(form.OptE->Text(), " -ST -XM  -B2048,64 -EC -TAB8");
    form.DebCB->UserSelect(2);
    form.ForceCB->UserClick();
    EXPECT_EQ(Opt.OptDlg.opt_text, " -ST -XL3  -B2048,64 -EC -TAB8 -!");
    form.CanBtn->UserClick();
  });
  EXPECT_EQ(form.ShowModal(), vcl::mrCancel);
  EXPECT_EQ(form.DebSizeE->Text(), "4096");
  EXPECT_EQ(form.SmodeCB->ItemIndex(), 0);
  EXPECT_FALSE(form.ForceCB->Checked());
  EXPECT_EQ(Opt.OptDlg.common.deb_size, "4096");
  EXPECT_EQ(form.OptE->Text(), " -SP -XM  -B4096,64 -EC -TAB8");
  EXPECT_EQ(Opt.OptDlg.opt_text, form.OptE->Text());
}

// A field shows what the option text saves: a byte the debugger would not
// read is not taken, and an empty tab width writes no "-TAB".
TEST_F(FormsTest, FieldsShowWhatIsSaved) {
  start(100);
  auto& form = static_cast<TO80&>(*set_option_form());
  const struct {
    vcl::TEdit* TO80::*field;
    const char* typed;
    const char* shown;
  } cases[] = {
      {&TO80::DebSizeE, "512 ", "512"},
      {&TO80::ExtE, "C S", "C"},
      {&TO80::TabE, "", ""},
      {&TO80::MacSizeE, "3x2", "3"},
  };
  TForm::SetModalHook([&](TForm&) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typed);
      (form.*c.field)->UserText(c.typed);
      EXPECT_EQ((form.*c.field)->Text(), c.shown);
    }
    form.OkBtn->UserClick();
  });
  form.ShowModal();
  EXPECT_EQ(Opt.OptDlg.opt_text, " -SP -XM  -B512,3 -EC");
}

TEST_F(FormsTest, SharedFormsOfTwoFamilies) {
  const struct {
    CpuFamily family;
    OptSet set;
  } cases[] = {{400, OptSet::M68K}, {500, OptSet::M68K}, {700, OptSet::V8}, {1100, OptSet::V8}, {1500, OptSet::PPC}};
  set_create_forms();
  for (const auto& c : cases) {
    ::Setup.cpu_family = c.family;
    ASSERT_NE(set_option_form(), nullptr);
    EXPECT_EQ(set_option_form()->Set(), c.set);
    EXPECT_EQ(set_option_form(), Forms.FamilyForms[std::size_t(c.set)].get());
  }
  ::Setup.cpu_family = 0;
  EXPECT_EQ(set_option_form(), nullptr);
}

// A project read fills the family form; the dialog shows it, OK writes it,
// and a fresh read gives the same values.
TEST_F(FormsTest, TheDialogEditsTheProjectsOptions) {
  dir.write("qqnv86.qpj", "%SYS\r\n%OPT\r\n -MC -V55 -E87 -XOMF  -B100,10 -E87 -TAB4\r\n%DIR\r\n@Current\r\n"
                          "%PRJ\r\nV\r\n%CPU\r\n(V86)\r\n%END\r\n\x1A");
  set_create_forms();
  ASSERT_TRUE(prj_load(dir.system_path() + "\\qqnv86.qpj"));
  auto& form = static_cast<TO86&>(*set_option_form());
  std::filesystem::create_directories(dir.path() + "/ソース dir");
  const std::string source = host_utf8_to_cp932(dir.path() + "/ソース dir");
  TForm::SetModalHook([&](TForm&) {
    EXPECT_EQ(form.MmodelCB->ItemIndex(), 2);
    EXPECT_EQ(form.CpuG->ItemIndex(), 1);
    EXPECT_TRUE(form.C87CB->Checked());
    EXPECT_EQ(form.DebCB->ItemIndex(), 4);
    EXPECT_EQ(form.ExtE->Text(), "87");
    EXPECT_EQ(form.TabE->Text(), "4");
    form.CpuG->UserSelect(2);
    form.MultiCB->UserClick();
    form.SrcPE->UserText(source);
    form.OkBtn->UserClick();
  });
  EXPECT_EQ(form.ShowModal(), vcl::mrOk);
  const std::string want = " -MC -M -E87 -XOMF  -B100,10 -E87 -TAB4 -SD\"" + source + "\"";
  EXPECT_EQ(dir.read("qqnv86.qpj"), "%SYS\r\n%OPT\r\n" + want + "\r\n%DIR\r\n@Current\r\n%PRJ\r\nV\r\n%CPU\r\n(V86)\r\n%END\r\n\x1A");

  opt_reset_state();
  ASSERT_TRUE(prj_load(dir.system_path() + "\\qqnv86.qpj"));
  EXPECT_EQ(Opt.OptDlg.opt_text, want);
  EXPECT_TRUE(opt_form(OptSet::V86).family.multi);
  EXPECT_TRUE(recorded_boxes().empty());
}

// A Z80 project that the console debugger starts in: the board's files and
// a program with its .abs file beside the project file.
class DebuggerProjectTest : public FormsEnvTest {
 protected:
  void SetUp() override {
    FormsEnvTest::SetUp();
    for (const char* name : {"qqn80.cfg", "MON80.QQN", "rz7_00.hwf"})
      std::filesystem::copy_file(std::string(HALV80_DATA_DIR) + "/" + name, dir.path() + "/" + name);
    for (const char* name : {"demo.abs", "demo.c"})
      std::filesystem::copy_file(std::string(DEMO_ABS_DIR) + "/" + name, dir.path() + "/" + name);
    dir.write("session.txt", "L demo\n? origin\nEXIT\n");
  }
  // The console debugger run in the project with session.txt.
  HostRunResult debug() const {
    const std::vector<std::string> args{HALV80C, "session.txt"};
    return host_run_and_wait(args, dir.path(), true, 1 << 16);
  }
  static constexpr std::string_view kLoaded = "(struct point ) @9100 {x=0,y=0}";
};

// Each field of the start-option form with a good value, empty, too large,
// out of range and letters: OK either saves the line, with which the console
// debugger then starts and loads the program, or refuses the field with a
// message naming it, keeps the dialog open and leaves the file as it was.
TEST_F(DebuggerProjectTest, StartOptionsAreSavedOnlyAsTheDebuggerTakesThem) {
  std::filesystem::create_directories(dir.path() + "/src");
  std::filesystem::create_directories(dir.path() + "/ソース 2");
  const std::string project = "%SYS\r\n%OPT\r\n -SP -XM  -B4096,64 -EC -TAB8\r\n%DIR\r\n@Current\r\n%PRJ\r\nP\r\n"
                              "%CPU\r\n(80)\r\n%END\r\n\x1A";
  const std::string ja_folder = host_utf8_to_cp932(dir.path() + "/ソース 2");
  using Field = vcl::TEdit* TOptDlg::*;
  const struct {
    Field field;
    std::string typed;
    std::string saved;  // the common part saved
    u32 caption;        // the field named in the refusal; 0: none
    std::string range;  // what the refusal offers
  } cases[] = {
      {&TOptDlg::DebSizeE, "1024", "-B1024,64 -EC -TAB8", 0, ""},
      {&TOptDlg::DebSizeE, "0", "-B0,64 -EC -TAB8", 0, ""},
      {&TOptDlg::DebSizeE, "65535", "-B65535,64 -EC -TAB8", 0, ""},
      {&TOptDlg::DebSizeE, "", "", 7010, "0|65535"},
      {&TOptDlg::DebSizeE, "99999", "", 7010, "0|65535"},
      {&TOptDlg::DebSizeE, "65536", "", 7010, "0|65535"},
      {&TOptDlg::DebSizeE, "abc", "", 7010, "0|65535"},
      {&TOptDlg::MacSizeE, "128", "-B4096,128 -EC -TAB8", 0, ""},
      {&TOptDlg::MacSizeE, "16384", "-B4096,16384 -EC -TAB8", 0, ""},
      {&TOptDlg::MacSizeE, "", "", 7011, "3|16384"},
      {&TOptDlg::MacSizeE, "99999", "", 7011, "3|16384"},
      {&TOptDlg::MacSizeE, "16385", "", 7011, "3|16384"},
      {&TOptDlg::MacSizeE, "2", "", 7011, "3|16384"},
      {&TOptDlg::MacSizeE, "xyz", "", 7011, "3|16384"},
      {&TOptDlg::ExtE, "ASM", "-B4096,64 -EASM -TAB8", 0, ""},
      {&TOptDlg::ExtE, "ABCDEFGHIJ", "-B4096,64 -EABCDEFGH -TAB8", 0, ""},  // the field keeps what the debugger keeps
      {&TOptDlg::ExtE, "", "", 7012, "8"},
      {&TOptDlg::TabE, "4", "-B4096,64 -EC -TAB4", 0, ""},
      {&TOptDlg::TabE, "16", "-B4096,64 -EC -TAB16", 0, ""},
      {&TOptDlg::TabE, "", "", 7013, "1|16"},
      {&TOptDlg::TabE, "99999", "", 7013, "1|16"},
      {&TOptDlg::TabE, "0", "", 7013, "1|16"},
      {&TOptDlg::TabE, "17", "", 7013, "1|16"},
      {&TOptDlg::TabE, "x", "", 7013, "1|16"},
      {&TOptDlg::SrcPE, "src", "-B4096,64 -EC -TAB8 -SD\"src\"", 0, ""},
      {&TOptDlg::SrcPE, ja_folder + ";src", "-B4096,64 -EC -TAB8 -SD\"" + ja_folder + ";src\"", 0, ""},
      {&TOptDlg::SrcPE, "src;/tmp/no such dir", "", 7014, "/tmp/no such dir"},
      {&TOptDlg::SrcPE, "nodir", "", 7014, "nodir"},
  };
  set_create_forms();
  for (const auto& c : cases) {
    SCOPED_TRACE(host_cp932_to_utf8(std::to_string(c.caption) + " [" + c.typed + "]"));
    dir.write("qqn80.qpj", project);
    ASSERT_TRUE(prj_load(dir.path() + "/qqn80.qpj"));
    recorded_boxes().clear();
    TOptDlg& form = *set_option_form();
    TForm::SetModalHook([&](TForm&) {
      (form.*c.field)->UserText(c.typed);
      form.OkBtn->UserClick();
    });
    const int result = form.ShowModal();
    if (c.caption != 0) {
      EXPECT_EQ(result, vcl::mrNone);  // still open: a modal show would go on
      std::string want;
      const std::string name = set_plain_caption(c.caption);
      if (c.caption == 7014) {
        want = set_format(set_res_string(kMsgOptionFolder), name, c.range);
      } else if (c.caption == 7012) {
        want = set_format(set_res_string(kMsgOptionExtension), name, c.range);
      } else {
        const std::size_t bar = c.range.find('|');
        want = set_format(set_res_string(kMsgOptionNumber), name, c.range.substr(0, bar), c.range.substr(bar + 1));
      }
      EXPECT_EQ(box_texts(), std::vector<std::string>{want});
      EXPECT_EQ(dir.read("qqn80.qpj"), project);
      continue;
    }
    EXPECT_EQ(result, vcl::mrOk);
    EXPECT_TRUE(recorded_boxes().empty());
    const std::string line = " -SP -XM  " + c.saved;
    EXPECT_NE(dir.read("qqn80.qpj").find("%OPT\r\n" + line + "\r\n%DIR"), std::string::npos) << dir.read("qqn80.qpj");
    const HostRunResult run = debug();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find(kLoaded), std::string::npos) << run.output;
  }
  TForm::SetModalHook({});
}

// A project file that cannot be read whole: rz7set tells the file, the line
// or section, and opens it with what it could read; the console debugger
// tells the same and reads the same options. Neither rewrites the file
// unless the user says so.
TEST_F(DebuggerProjectTest, DamagedProjectFilesAreTold) {
  const std::string options = "%OPT\r\n -SP -XM  -B4096,64 -EC -TAB4\r\n%DIR\r\n@Current\r\n%PRJ\r\nP\r\n%CPU\r\n(80)\r\n%END\r\n\x1A";
  const std::string shown = dir.path() + "/qqn80.qpj";
  const struct {
    const char* what;
    std::string text;
    u32 message;              // rz7set's box
    const char* where;        // its line and section
    bool with_options;        // both read the file's start options (-XM: the program loads)
    const char* console;      // what halv80c says of it
  } cases[] = {
      {"no %OPT", "%SYS\r\nW=1\r\n%DIR\r\n@Current\r\n%PRJ\r\nP\r\n%END\r\n\x1A", kMsgProjectNoOptions, nullptr, false,
       " has no complete %OPT section; starting without its start options"},
      {"empty", "", kMsgProjectEmpty, nullptr, false, " is empty; starting without its start options"},
      {"zero and 0xFF bytes in %SYS", std::string("%SYS\r\nW=1\r\nF=\0\xFF\xFF\r\n", 18) + options,
       kMsgProjectForeignBytes, "3 (%SYS)", true,
       ": line 3 (%SYS) holds bytes that are no text; the start options are read from its %OPT section"},
  };
  set_create_forms();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("qqn80.qpj", c.text);
    // the console debugger: told on its error stream, and the run goes on
    const HostRunResult run = debug();
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("halv80c: the project file " + shown + c.console + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kLoaded) != std::string::npos, c.with_options) << run.output;
    EXPECT_EQ(dir.read("qqn80.qpj"), c.text);

    // rz7set: told once, opened, and the same options
    set_reset_state();
    ::Setup.cpu_family = 100;
    set_read_settings();
    recorded_boxes().clear();
    ASSERT_TRUE(prj_load(dir.path() + "/qqn80.qpj"));
    const std::string want = c.where ? set_format(set_res_string(c.message), shown, c.where) : message(c.message, shown.c_str());
    EXPECT_EQ(box_texts(), std::vector<std::string>{want});
    EXPECT_EQ(Opt.OptDlg.common.tab, c.with_options ? "4" : "8");
    // OK saves only when the user says so
    recorded_boxes().clear();
    box_answer() = kAnswerNo;
    TOptDlg& form = *set_option_form();
    TForm::SetModalHook([&](TForm&) { form.OkBtn->UserClick(); });
    form.ShowModal();
    EXPECT_EQ(box_texts(), std::vector<std::string>{message(kMsgProjectRewrite, shown.c_str())});
    EXPECT_EQ(dir.read("qqn80.qpj"), c.text);
    // on Yes the setup sections are written, and the head kept
    box_answer() = kAnswerYes;
    form.ShowModal();
    const std::string after = dir.read("qqn80.qpj");
    EXPECT_TRUE(project_damage(after).bad_line != 0 || !project_damage(after).any()) << after;
    EXPECT_FALSE(project_damage(after).no_options) << after;
    if (c.with_options) {
      EXPECT_EQ(after, c.text);  // the same options, the same head
    }
    TForm::SetModalHook({});
  }
}

TEST_F(FormsTest, StartUpFailuresAndTheSecondInstance) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  const struct {
    std::vector<const char*> args;
    int exit_code;
    u32 message;
  } cases[] = {
      {{"rz7set"}, -1, 5026},
      {{"rz7set", "/XYZ"}, -1, 5022},
      {{"rz7set", "/80", "\\no\\such\\qqn80.qpj"}, -1, 5007},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    set_reset_state();
    recorded_boxes().clear();
    std::vector<std::string> storage(c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    EXPECT_EQ(set_win_main(int(argv.size()), argv.data()), c.exit_code);
    ASSERT_FALSE(recorded_boxes().empty());
    EXPECT_EQ(recorded_boxes()[0].text,
              c.message == 5007 ? message(5007, "/no/such/qqn80.qpj") : message(c.message));  // the file named, as shown here
  }
  // Another process holds the lock: a start ends at once with 1, saying why
  // in the language asked for.
  ASSERT_EQ(owl_create_lock(kSetupInstanceName), OwlLock::Created);
  for (const char* language : {"/U", "/J"}) {
    SCOPED_TRACE(language);
    set_reset_state();
    recorded_boxes().clear();
    std::string name = "rz7set", switch_ = language;
    char* argv[] = {name.data(), switch_.data(), nullptr};
    EXPECT_EQ(set_win_main(2, argv), 1);
    ASSERT_EQ(recorded_boxes().size(), 1u);
    EXPECT_EQ(recorded_boxes()[0].text, std::string(language) == "/U" ? "RZ7SET is already running"
                                                                    : host_utf8_to_cp932("すでにRZ7SETが起動しています"));
  }
  owl_release_lock(kSetupInstanceName);
  unsetenv("HALV80_LOCK_DIR");
}

// The whole start-up, with the message loop replaced by a look at the main window.
int run_program(std::vector<std::string> args) {
  args.insert(args.begin(), "rz7set");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return set_win_main(int(argv.size()), argv.data());
}

TEST_F(FormsTest, StartWithAFamilyAndNoProject) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  bool ran = false;
  vcl_set_run_hook([&](TForm& main) {
    ran = true;
    EXPECT_EQ(main.Caption(), "QUENDAR-RZ7 Setup80");
    EXPECT_FALSE(Forms.MainForm->OptBtn->Enabled());  // it needs a project
    EXPECT_EQ(Opt.OptDlg.opt_text, " -X -B512,32");
    EXPECT_FALSE(MainSt.PrjOpen);
    return 0;
  });
  EXPECT_EQ(run_program({"/80"}), 0);
  EXPECT_TRUE(ran);
  unsetenv("HALV80_LOCK_DIR");
}

// Started by the debugger: the family switch before the path opens the
// start-option dialog as soon as the main window shows; Quit saves the project.
TEST_F(FormsTest, StartedByTheDebuggerOpensTheStartOptions) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  for (const char* name : {"qqn80.cfg", "mon80.asm", "mon80.qqn"}) dir.write(name, "");
  dir.write("qqn80.qpj", "%SYS\r\n%OPT\r\n-SP -X\r\n%DIR\r\n@Current\r\n%PRJ\r\nP1\r\n%CPU\r\n(80)\r\n%END\r\n\x1A");
  std::vector<std::string> order;
  TForm::SetModalHook([&](TForm& form) {
    order.push_back("options");
    auto& o80 = static_cast<TO80&>(form);
    EXPECT_EQ(o80.DebSizeE->Text(), "512");
    o80.TabE->UserText("2");
    o80.OkBtn->UserClick();
  });
  vcl_set_run_hook([&](TForm& main) {
    order.push_back("loop");
    EXPECT_EQ(main.Caption(), "QUENDAR-RZ7 Setup80 [P1]");
    EXPECT_TRUE(Forms.MainForm->OptBtn->Enabled());
    EXPECT_EQ(Forms.MainForm->DirStat->SimpleText(), dir.path());  // the folder of the file named, host form
    Forms.MainForm->QuitBtn->UserClick();
    EXPECT_FALSE(main.Showing());
    return 0;
  });
  EXPECT_EQ(run_program({"/(80)", dir.system_path() + "\\qqn80.qpj"}), 0);
  EXPECT_EQ(order, (std::vector<std::string>{"options", "loop"}));
  EXPECT_EQ(dir.read("qqn80.qpj"),
            "%SYS\r\n%OPT\r\n -SP -X  -B512,32 -EC -TAB2\r\n%DIR\r\n@Current\r\n%PRJ\r\nP1\r\n%CPU\r\n(80)\r\n%END\r\n\x1A");
  EXPECT_TRUE(recorded_boxes().empty());
  unsetenv("HALV80_LOCK_DIR");
}

// The template that the window program ships is the debugger's own project
// (-XM -TAB8): each start of the program with it, the user's, the debugger's
// environment setup's and its interface button's, reads it without a
// message, shows -XM in the start-option dialog and writes the debugger's
// switches back, its sections before them byte for byte.
TEST_F(FormsTest, TheShippedTemplateOpensAsEveryStartGivesIt) {
  ScratchDir locks;
  setenv("HALV80_LOCK_DIR", locks.path().c_str(), 1);
  const struct {
    const char* who;
    std::vector<std::string> after;  // the switches after the project's path
    const char* family;
    std::vector<std::string> shown;
  } cases[] = {
      {"the user", {}, "/80", {"Stating option"}},
      {"environment setup", {}, "/(80)", {"Stating option"}},
      {"interface button", {"/IO"}, "/(80)", {"ReadMe", "PORT ADDRESS Setting", "Stating option"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    set_reset_state();
    recorded_boxes().clear();
    ScratchDir project;
    for (const char* name : {"qqn80.cfg", "MON80.QQN", "mon80.asm", "qqn80.qpj"})
      std::filesystem::copy_file(std::string(HALV80_DATA_DIR) + "/" + name, project.path() + "/" + name);
    const std::string shipped = project.read("qqn80.qpj");
    const std::size_t tail = shipped.find("%OPT\r\n-XM -TAB8\r\n");
    ASSERT_NE(tail, std::string::npos);
    std::vector<std::string> args{c.family, project.path() + "/qqn80.qpj"};
    args.insert(args.end(), c.after.begin(), c.after.end());
    std::vector<std::string> shown;
    std::string debug_item;
    TForm::SetModalHook([&](TForm& form) {
      shown.push_back(form.Caption());
      if (auto* o80 = dynamic_cast<TO80*>(&form)) {
        debug_item = o80->DebCB->Item(o80->DebCB->ItemIndex());
        o80->OkBtn->UserClick();
        return;
      }
      form.SetModalResult(vcl::mrCancel);  // the card's settings stay as they are
    });
    vcl_set_run_hook([&](TForm& main) {
      EXPECT_EQ(main.Caption(), "QUENDAR-RZ7 Setup80 [PRJNAME]");
      Forms.MainForm->QuitBtn->UserClick();
      return 0;
    });
    EXPECT_EQ(run_program(args), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(debug_item, "sdcc .ABS (sdcc2dbg)");
    const std::string saved = project.read("qqn80.qpj");
    EXPECT_EQ(saved.substr(0, tail), shipped.substr(0, tail));
    const std::string options = "%OPT\r\n -SP -XM  -B512,32 -EC -TAB8\r\n";
    EXPECT_EQ(saved.substr(tail, options.size()), options);
  }
  unsetenv("HALV80_LOCK_DIR");
}

}  // namespace
