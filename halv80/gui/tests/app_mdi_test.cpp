// The main menu's commands: each id reaches its handler, and its enabler
// follows the engine's state (program loaded or not, target running, command
// side busy), the windows present and the dialogs that exist.
#include "halv80/gui/app_mdi.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "halv80/gui/app_bars.h"
#include "halv80/gui/dlg_font.h"
#include "halv80/gui/dlg_load.h"
#include "halv80/gui/dlg_toolbar.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/tests/gui_app_fixture.h"
#include "halv80/gui/win_cells.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_mdi.h"
#include "halv80/gui/win_requests.h"
#include "halv80/symbols/dbi_load.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/owl_input.h"
#include "platform/owl/owl_system.h"

namespace {

// A cell window that counts its refreshes.
class CountingWindow : public TQNWindow {
 public:
  CountingWindow(TMDIClient& client, u16 index, std::string_view title) : TQNWindow(client, title) {
    windowIndex = index;
    ApplyPlacement(0);
  }
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};
TMDIChild* make_counting_window(TMDICltNEW& client, u16 index, std::string_view title) {
  return new CountingWindow(client, index, title);
}

// The main-menu commands of the application object that have an enabler or
// must be enabled by their handler.
const std::vector<u32> kCommands = {406, 407, 411, 412, 413, 414, 415, 416, 417, 510,
                                    465, 481, 511, 400, 402, 403, 404, 486, 487};

std::string LoadArgument;
void record_load(const char* argument) { LoadArgument = argument ? argument : ""; }

std::string PickedName = "PICK.HEX";
u32 LoadFlags = 0;
std::string LoadFilter;
bool pick_program(TWindow&, TOpenSaveData& data) {
  LoadFlags = data.flags;
  LoadFilter = host_cp932_to_utf8(data.filter);
  data.fileName = PickedName;
  return true;
}
bool dialog_ok(TWindow&) { return true; }
void dialog_shown(TWindow&) {}
bool font_ok(TWindow&, TMDIChild&) { return true; }
void options_shown(TWindow*) {}

class AppCommandTest : public GuiAppTest {
 protected:
  void SetUp() override {
    GuiAppTest::SetUp();
    UseScriptedCommandSide();
    folder.Write("qqn80.qpj", project_text());
    for (u16 i = 0; i < kChildCount; ++i)
      if (i != kChildInspect) win_set_child_factory(i, make_test_child);
    saved_hooks_ = RequestHooks;
    RequestHooks.optionsDialog = nullptr;
    AppDialogs = AppDialogHooks{};
    saved_load_ = sup_core_request_handler(CoreRequest::Load);
    sup_core_request_handler(CoreRequest::Load) = record_load;
    LoadArgument.clear();
    owl_help_reset(false);
  }
  void TearDown() override {
    sup_core_request_handler(CoreRequest::Load) = saved_load_;
    RequestHooks = saved_hooks_;
    AppDialogs = AppDialogHooks{};
    Frame.Children.inspectChainHead = nullptr;
    GuiAppTest::TearDown();
  }
  // The commands of kCommands that the menu shows enabled.
  static std::set<u32> Enabled(TMDIApp& app) {
    app.frame->EnableCommands();
    const TMenu menu = app.frame->GetMenu();
    std::set<u32> on;
    for (u32 id : kCommands) {
      EXPECT_TRUE(menu.HasItem(id)) << id;
      if ((menu.GetMenuState(id) & MF_GRAYED) == 0) on.insert(id);
    }
    return on;
  }

  ServiceHooks saved_hooks_;
  CoreRequestHandler saved_load_ = nullptr;
};

struct EnablerCase {
  const char* state;
  std::function<void()> set;
  std::function<void()> undo;
  std::set<u32> enabled;
};

TEST_F(AppCommandTest, EveryEnablerFollowsTheEngineTheWindowsAndTheDialogs) {
  TMDIChild* stand_in = nullptr;  // an inspect window for the enablers
  const auto loaded = [] { std::strcpy(Dbi.ProgramName, "DEMO.HEX"); };
  const auto unloaded = [] { Dbi.ProgramName[0] = '\0'; };
  const auto code_active = [] { win_activate_child(kChildCode); };
  const auto command_active = [] { win_activate_child(kChildCommand); };
  const auto dialogs = [] {
    AppDialogs = AppDialogHooks{pick_program, dialog_ok, dialog_shown, font_ok, dialog_ok};
    RequestHooks.optionsDialog = options_shown;
  };
  const auto no_dialogs = [] {
    AppDialogs = AppDialogHooks{};
    RequestHooks.optionsDialog = nullptr;
  };
  const std::vector<EnablerCase> cases = {
      {"stopped, nothing loaded, the command window active", command_active, [] {},
       {411, 413, 414, 415, 511, 486, 487}},
      {"a program loaded", loaded, unloaded, {407, 411, 413, 414, 415, 511, 486, 487}},
      {"a code window active", code_active, command_active, {411, 412, 413, 414, 415, 417, 511, 486, 487}},
      {"target running, code window active",
       [&] {
         code_active();
         loaded();
         run_set_execution_state(kExecRunning);
       },
       [&] {
         run_set_execution_state(0);
         unloaded();
         command_active();
       },
       {416, 511, 486, 487}},
      {"command side busy", [] { Co.WaitKind = kWaitBusy; }, [] { Co.WaitKind = kWaitKey; }, {416, 511, 486, 487}},
      {"an inspect window open, a program loaded",
       [&] {
         loaded();
         code_active();
         Frame.Children.inspectChainHead = stand_in;
       },
       [&] {
         Frame.Children.inspectChainHead = nullptr;
         unloaded();
         command_active();
       },
       {407, 511, 486, 487}},
      {"the no-monitor mode", [] { Sw.NoMonitorMode = 1; }, [] { Sw.NoMonitorMode = 0; }, {511, 486, 487}},
      {"the dialogs exist, no trace hardware", dialogs, no_dialogs,
       {406, 411, 413, 414, 415, 511, 400, 402, 403, 404, 486, 487}},
      {"the dialogs exist, trace hardware, target running",
       [&] {
         dialogs();
         ::Run.TraceHwLevel = 1;
         run_set_execution_state(kExecRunning);
       },
       [&] {
         run_set_execution_state(0);
         ::Run.TraceHwLevel = 0;
         no_dialogs();
       },
       {416, 510, 511, 400, 402, 403, 404, 486, 487}},
  };
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Frame.ChildrenCreated, 1);
    stand_in = Frame.Children.windows[kChildMemo];
    for (const EnablerCase& c : cases) {
      c.set();
      EXPECT_EQ(Enabled(app), c.enabled) << c.state;
      c.undo();
    }
  });
}

TEST_F(AppCommandTest, RunCommandsLeaveTheirKeysForTheCommandSide) {
  struct KeyCase {
    u32 id;
    u16 key_code;
    u16 character;
    u8 flags;
  };
  const KeyCase cases[] = {
      {411, kKeyF5, 0, 0}, {412, kKeyF7, 0, 0}, {413, kKeyF8, 0, 0},      {414, kKeyF10, 0, 0},
      {415, kKeyF5, 0, kKeyCtrl}, {416, 0, 0x1B, 0}, {417, kKeyF9, 0, 0},
  };
  RunApp([&](TMDIApp& app) {
    for (const KeyCase& c : cases) {
      Co.Key = KeyEvent{};
      Co.Key.flags = kKeyShift;  // what a key left before; the command clears it
      ASSERT_TRUE(app.frame->RouteCommand(c.id)) << c.id;
      EXPECT_EQ(Co.Key.key_code, c.key_code) << c.id;
      EXPECT_EQ(Co.Key.character, c.character) << c.id;
      EXPECT_EQ(Co.Key.flags, c.flags) << c.id;
    }
    Co.Key = KeyEvent{};
  });
}

TEST_F(AppCommandTest, LoadAndReloadRunTheEnginesLoadCommand) {
  RunApp([&](TMDIApp& app) {
    // Load without its dialog does nothing
    EXPECT_TRUE(app.frame->RouteCommand(406));
    EXPECT_EQ(LoadArgument, "");
    AppDialogs.loadDialog = pick_program;
    for (const auto& [toolchain, filter] : std::vector<std::pair<u16, std::string>>{
             {16, "実行ﾌｧｲﾙ (*.HEX)|*.HEX||"}, {3, "実行ﾌｧｲﾙ (*.D01)|*.D01||"}, {4, "実行ﾌｧｲﾙ (*.ABS)|*.ABS||"}}) {
      Sw.ToolchainKind = toolchain;
      LoadArgument.clear();
      EXPECT_TRUE(app.frame->RouteCommand(406));
      EXPECT_EQ(LoadArgument, "L PICK.HEX");
      EXPECT_EQ(LoadFilter, filter);
    }
    Sw.ToolchainKind = 16;
    EXPECT_NE(LoadFlags & 0x00200000u, 0u);  // long names, as the engine's LONGNAME says
    // Reload takes the last name the load command was given, program bytes only
    std::strcpy(Dbi.ProgramName, "DEMO.HEX");
    EXPECT_TRUE(app.frame->RouteCommand(407));
    EXPECT_EQ(LoadArgument, "LP DEMO.HEX");
    // the code pane's listing follows the load
    EXPECT_EQ(Co.Key.key_code, key_word(PseudoKey::ListingUpdate));
    Co.Key = KeyEvent{};
    Dbi.ProgramName[0] = '\0';
  });
}

TEST_F(AppCommandTest, HelpEventSettingAndEnvironmentSetup) {
  RunApp([&](TMDIApp& app) {
    for (u32 id : {486u, 487u, 488u}) EXPECT_TRUE(app.frame->RouteCommand(id));
    ASSERT_EQ(owl_help_calls().size(), 3u);
    EXPECT_EQ(owl_help_calls()[0].command, 1u);  // contents: context 1
    EXPECT_EQ(owl_help_calls()[0].data, 1u);
    EXPECT_EQ(owl_help_calls()[1].command, 0x105u);  // the keyword search with an empty key
    EXPECT_EQ(owl_help_calls()[2].command, 4u);
    for (const OwlHelpCall& call : owl_help_calls()) EXPECT_EQ(call.file, Frame.HelpFilePath);

    // event setting: on OK the break list is drawn again
    AppDialogs.eventDialog = dialog_ok;
    EXPECT_TRUE(app.frame->RouteCommand(510));
    EXPECT_EQ(Co.Key.key_code, key_word(PseudoKey::BreakWindowAction));
    EXPECT_EQ(Co.Request.p1, kBreakRowNoChange);
    Co.Key = KeyEvent{};

    // environment setup answered with Cancel changes nothing
    Answers = {kBoxAnswerCancel};
    EXPECT_TRUE(app.frame->RouteCommand(511));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "QUENDAR|環境設定のためQUENDARを終了します\nよろしいですか");
    EXPECT_EQ(Frame.ExitWithoutAsking, 0);
    EXPECT_EQ(::Run.ConfirmFlag, 0);
  });
}

// Environment setup answered with OK from an installation whose programs lie
// side by side, with PATH holding the system's folders only: the frame closes
// without asking and starts the setup program beside the debugger, with the
// marker and the project, in the debugger's folder. With no setup program
// anywhere the frame says so, once it has saved the project file: nothing is
// lost before the message.
struct SetupFailureBox {
  static inline std::string project;  // the project file, dated long ago before the exit
  static inline bool saved_first = false;
  static constexpr time_t kLongAgo = 1000000;
  static int record(std::string_view title, std::string_view text, unsigned style) {
    struct stat now {};
    if (title == "QUENDAR ERROR" && stat(project.c_str(), &now) == 0) saved_first = now.st_mtime != kLongAgo;
    return record_box(title, text, style);
  }
};
TEST_F(AppCommandTest, EnvironmentSetupStartsTheSetupProgramBesideTheDebugger) {
  const std::filesystem::path bin = folder.dir() / "install" / "bin";
  std::filesystem::create_directories(bin);
  const std::string note = (folder.dir() / "started.txt").string();
  std::ofstream(bin / "rz7set") << "#!/bin/sh\necho \"$(pwd) $*\" > \"" << note << ".tmp\" && mv \"" << note
                                << ".tmp\" \"" << note << "\"\n";
  std::filesystem::permissions(bin / "rz7set", std::filesystem::perms::owner_all);
  const std::string saved_path = std::getenv("PATH");
  setenv("PATH", "/usr/bin:/bin", 1);
  owl_set_program_folder(bin.string());
  std::strcpy(Sw.ProgramFolder, (bin.string() + "/").c_str());
  const std::string project = (folder.dir() / "qqn80.qpj").string();
  const struct {
    bool installed;
    std::vector<std::string> boxes;
  } cases[] = {
      {true, {"QUENDAR|環境設定のためQUENDARを終了します\nよろしいですか"}},
      {false,
       {"QUENDAR|環境設定のためQUENDARを終了します\nよろしいですか", "QUENDAR ERROR|RZ7SET.EXEが実行できませんでした"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    if (!c.installed) std::filesystem::rename(bin / "rz7set", folder.dir() / "elsewhere");
    // a save writes a new file and renames it over the old one: the file
    // dated long ago is then a file of now
    const timespec long_ago[2] = {{SetupFailureBox::kLongAgo, 0}, {SetupFailureBox::kLongAgo, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, project.c_str(), long_ago, 0), 0);
    SetupFailureBox::project = project;
    SetupFailureBox::saved_first = false;
    host_set_message_box_sink(SetupFailureBox::record);
    Boxes.clear();
    Answers = {kBoxAnswerOk};
    ::Run.ConfirmFlag = 0;
    Frame.ExitWithoutAsking = 0;
    gui_set_script({ScriptStep::WaitKey()});
    RunApp([&](TMDIApp& app) {
      EXPECT_TRUE(app.frame->RouteCommand(511));
      QApplication::processEvents();  // the close it posted
    });
    host_set_message_box_sink(record_box);
    EXPECT_EQ(Boxes, c.boxes);
    if (!c.installed) {
      EXPECT_TRUE(SetupFailureBox::saved_first);
      continue;
    }
    std::string started;
    for (int i = 0; i < 3000 && started.empty(); ++i) {  // a guard; the test waits for the note
      QThread::msleep(10);
      started = folder.Read("started.txt");
    }
    EXPECT_EQ(started, bin.string() + " /(80) " + project + "\n");
  }
  owl_set_program_folder("");
  Sw.ProgramFolder[0] = '\0';
  setenv("PATH", saved_path.c_str(), 1);
}

// The Load command's dialog shows the filter's text once, as the filter
// gives it, and its Help button reaches the frame, which opens the common
// dialogs' topic.
TEST_F(AppCommandTest, TheLoadDialogShowsItsFilterOnceAndItsHelpOpensTheCommonTopic) {
  AppDialogs.loadDialog = [](TWindow& parent, TOpenSaveData& data) { return dlg_load_show(&parent, data); };
  RunApp([&](TMDIApp& app) {
    Sw.ToolchainKind = 3;
    std::vector<std::string> filters;
    bool helped = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      if (auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < types->count(); ++i) filters.push_back(types->itemText(i).toStdString());
      auto* buttons = d->findChild<QDialogButtonBox*>();
      if (QPushButton* help = buttons ? buttons->button(QDialogButtonBox::Help) : nullptr) {
        help->click();
        helped = true;
      }
      d->reject();
    });
    EXPECT_TRUE(app.frame->RouteCommand(406));
    Sw.ToolchainKind = 16;
    EXPECT_EQ(filters, std::vector<std::string>{"実行ﾌｧｲﾙ (*.D01)"});
    ASSERT_TRUE(helped);
    ASSERT_EQ(owl_help_calls().size(), 1u);
    EXPECT_EQ(owl_help_calls()[0].data, 666u);
    EXPECT_EQ(LoadArgument, "");  // cancelled: nothing loaded
  });
}

// The font command on the command window: the dialog is titled as the
// Japanese texts have it, starts from the window's font, and its Help button
// opens the font topic; OK gives the window the chosen font, measured into
// new cells, rows and columns, and the window stays the active one. The
// window's record keeps the font, so that the project file has it after the
// exit and the window comes back with it.
TEST_F(AppCommandTest, TheFontDialogGivesTheActiveWindowAFontThatComesBackAfterARestart) {
  for (u16 i : {kChildMemo, kChildCommand, kChildCode, kChildCode1}) win_set_child_factory(i, make_code_window);
  AppDialogs.fontDialog = dlg_font_show;
  const QString face = QStringLiteral("DejaVu Sans Mono");
  if (!owl_is_fixed_pitch_face(face.toStdString())) GTEST_SKIP() << "needs the DejaVu Sans Mono face";
  int cell_height = 0, cell_width = 0;
  RunApp([&](TMDIApp& app) {
    auto* w = static_cast<TQNWindow*>(Frame.Children.windows[kChildCommand]);
    ASSERT_NE(w, nullptr);
    win_activate_child(kChildCommand);
    QApplication::processEvents();
    EXPECT_TRUE(Enabled(app).count(403));
    const int before = w->CellHeight();
    std::string title, initial;
    bool helped = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      title = d->windowTitle().toStdString();
      initial = QFontInfo(d->currentFont()).family().toStdString();
      auto* buttons = d->findChild<QDialogButtonBox*>();
      if (QPushButton* help = buttons ? buttons->button(QDialogButtonBox::Help) : nullptr) {
        help->click();
        helped = true;
      }
      QFont chosen(face);
      chosen.setPixelSize(2 * before);
      d->setCurrentFont(chosen);
      d->accept();
    });
    EXPECT_TRUE(app.frame->RouteCommand(403));
    EXPECT_EQ(title, "ﾌｫﾝﾄの指定");
    EXPECT_EQ(initial, kOwlFixedFace);
    ASSERT_TRUE(helped);
    ASSERT_EQ(owl_help_calls().size(), 1u);
    EXPECT_EQ(owl_help_calls()[0].data, 667u);

    const WindowLayoutRecord& r = Frame.Children.layout[kChildCommand];
    EXPECT_EQ(std::string(r.faceName), face.toStdString());
    EXPECT_LT(r.height, -before);  // a larger character height, in pixels
    EXPECT_NE(r.pitchAndFamily & FIXED_PITCH, 0);
    EXPECT_GT(w->CellHeight(), before);
    const TRect client = w->GetClientRect();
    EXPECT_EQ(w->rows, client.Height() / w->CellHeight());
    EXPECT_EQ(w->columns, (client.Width() + w->CellWidth() - 1) / w->CellWidth());
    EXPECT_EQ(win_active_index(), kChildCommand);
    EXPECT_EQ(r.activationRank, kHighestRank);
    EXPECT_EQ(w->mouseState, kMouseIdle);
    cell_height = w->CellHeight();
    cell_width = w->CellWidth();
    Frame.ExitWithoutAsking = 1;
    EXPECT_TRUE(app.frame->CanClose());
  });
  EXPECT_NE(folder.Read("qqn80.qpj").find(",DejaVu Sans Mono\r\n"), std::string::npos);
  frame_reset_state();
  app_reset_state();
  reset_engine_state();
  gui_set_script({ScriptStep::WaitKey()});
  RunApp([&](TMDIApp&) {
    auto* w = static_cast<TQNWindow*>(Frame.Children.windows[kChildCommand]);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(Frame.Children.layout[kChildCommand].faceName), face.toStdString());
    EXPECT_EQ(w->CellHeight(), cell_height);
    EXPECT_EQ(w->CellWidth(), cell_width);
  });
}

TEST_F(AppCommandTest, TheWindowBarFitsTheFrameAndGreysWindowsNeverMade) {
  win_set_child_factory(kChildWatch, nullptr);  // its class is not there
  RunApp([&](TMDIApp& app) {
    app.frame->EnableCommands();
    auto* bar = qobject_cast<QToolBar*>(owl_outer_widget(*app.bars[1]));
    ASSERT_NE(bar, nullptr);
    // the bar's actions in gadget order, separators included
    const std::vector<u32> ids = app.bars[1]->GadgetIds();
    ASSERT_EQ(std::size_t(bar->actions().size()), ids.size());
    std::map<u32, QAction*> actions;
    for (std::size_t k = 0; k < ids.size(); ++k) actions[ids[k]] = bar->actions()[int(k)];
    ASSERT_TRUE(actions.count(543));
    EXPECT_EQ(actions[543]->text().toStdString(), "ｺｰﾄﾞ1");
    EXPECT_EQ(actions[531]->text().toStdString(), "ｳｫｯﾁ");
    EXPECT_FALSE(actions[531]->isEnabled());
    EXPECT_TRUE(actions[542]->isEnabled());
    // every button shows at the frame's default width
    EXPECT_LE(bar->sizeHint().width(), app.frame->GetWindowRect().Width());
  });
}

// A hint stands in for the message while the pointer is on its button or
// item and the message comes back after: a refusal shown while a dialog
// opened from the tool bar asked again was wiped by the button's hint
// leaving.
TEST(AppCommandHintTest, AHintStandsInForTheMessageWhichComesBackAfter) {
  owl_test_app();
  TQNStatusBar bar(nullptr);
  bar.Create();
  const auto shown = [&] { return bar.GetFieldText(kStatusFieldMessage); };
  bar.SetStatus("refused", kStatusAlert);
  bar.SetHintText("hint");
  EXPECT_EQ(shown(), "hint");
  EXPECT_EQ(bar.hintShowing, 1u);
  bar.SetHintText({});
  EXPECT_EQ(shown(), "refused");
  EXPECT_EQ(bar.statusState, kStatusAlert);
  // a message while a hint shows replaces it
  bar.SetHintText("hint");
  bar.SetStatus("next", kStatusNotice);
  EXPECT_EQ(shown(), "next");
  EXPECT_EQ(bar.hintShowing, 0u);
}

TEST(AppCommandHintTest, TheFrameAndWindowCommandsHaveHintsAndTips) {
  const struct {
    u16 id;
    const char* hint;
    const char* tip;
  } cases[] = {
      {24310, "QUENDARの終了", "終了"},
      {24361, "ｳｲﾝﾄﾞｳを重ねて表示", "ｶｽｹｰﾄﾞ"},
      {24362, "ｳｲﾝﾄﾞｳを並べて表示", "ﾀｲﾙ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_cp932_to_utf8(res_command_hint(c.id)), c.hint) << c.id;
    EXPECT_EQ(host_cp932_to_utf8(res_command_tip(c.id)), c.tip) << c.id;
  }
}

}  // namespace

// Every tool-bar button of the catalogue shows the desktop theme's icon for
// its command where the theme has it and its command's text otherwise, so
// that a machine without an icon theme still shows every button; the tip is
// the command's text either way.
TEST_F(AppCommandTest, ToolBarButtonsShowTheThemesIconsWhereOneFitsAndTheirTextElsewhere) {
  RunApp([&](TMDIApp& app) {
    TControlBar& bar = *app.bars[0];
    bar.RemoveAll();
    for (i32 id : kToolButtonCatalog)
      if (id > 0) bar.AddButton(u32(id), res_command_tip(u16(id)), res_command_tip(u16(id)), app_tool_icon(u32(id)));
    auto* qbar = qobject_cast<QToolBar*>(owl_outer_widget(bar));
    ASSERT_NE(qbar, nullptr);
    for (i32 id : kToolButtonCatalog) {
      if (id <= 0) continue;
      SCOPED_TRACE(id);
      const std::string_view name = app_tool_icon(u32(id));
      EXPECT_EQ(bar.ButtonShowsIcon(u32(id)), !name.empty() && owl_theme_has_icon(name));
      QAction* a = nullptr;
      for (QAction* x : qbar->actions())
        if (x->toolTip().toStdString() == host_cp932_to_utf8(res_command_tip(u16(id)))) a = x;
      ASSERT_NE(a, nullptr);
      EXPECT_FALSE(a->text().isEmpty());
    }
    // the run, step and load commands are among those an icon fits
    for (u32 id : {406u, 411u, 413u, 414u, 415u, 416u}) EXPECT_FALSE(app_tool_icon(id).empty()) << id;
    // the bar as the project file builds it again, the same way
    app_fill_tool_bar(bar);
    for (u32 id : bar.CommandIds())
      EXPECT_EQ(bar.ButtonShowsIcon(id), !app_tool_icon(id).empty() && owl_theme_has_icon(app_tool_icon(id))) << id;
  });
}

namespace {

// A list of windows refreshes each listed one (the console windows repaint
// whole), up to its end mark; the data views are the seven data windows not
// minimized; a program load refreshes them under the wait cursor.
TEST_F(AppCommandTest, RefreshListsTheDataViewsAndTheLoadsRefresh) {
  for (u16 i = 0; i < kChildCount; ++i)
    if (i != kChildInspect) win_set_child_factory(i, make_counting_window);
  RunApp([&](TMDIApp&) {
    const auto w = [](u16 i) { return static_cast<CountingWindow*>(Frame.Children.windows[i]); };
    const auto reset = [&] {
      for (u16 i = 0; i < kChildCount; ++i)
        if (i != kChildInspect) {
          w(i)->refreshes = 0;
          w(i)->previousFoundLine = 5;
        }
    };
    for (u16 i = 0; i < kChildCount; ++i) {
      if (i != kChildInspect) {
        ASSERT_NE(w(i), nullptr) << i;
      }
    }
    w(3)->ShowWindow(SW_MINIMIZE);
    w(7)->ShowWindow(SW_RESTORE);
    w(kChildCode1)->ShowWindow(SW_RESTORE);

    reset();
    const u16 list[] = {0, 7, kChildCommand, kChildCode1, 40, kChildInspect, 0xFF, 1};
    win_refresh_list(list);
    for (u16 i = 0; i < kChildCount; ++i) {
      if (i == kChildInspect) continue;
      const bool listed = i == 0 || i == 7 || i == kChildCommand || i == kChildCode1;
      EXPECT_EQ(w(i)->refreshes, listed && i < kChildCommand ? 1 : 0) << i;
      EXPECT_EQ(w(i)->previousFoundLine, listed && i >= kChildCommand ? 0 : 5) << i;  // repainted whole
    }

    reset();
    win_refresh_views();
    for (u16 i = 0; i < kChildCount; ++i) {
      if (i != kChildInspect) {
        EXPECT_EQ(w(i)->refreshes, i <= 6 && i != 3 ? 1 : 0) << i;
      }
    }

    reset();
    app_load_program("PICK.HEX", 0);
    EXPECT_EQ(LoadArgument, "L PICK.HEX");
    for (u16 i = 0; i <= 6; ++i) EXPECT_EQ(w(i)->refreshes, i != 3 ? 1 : 0) << i;
    EXPECT_FALSE(owl_wait_cursor_shown());
  });
}

}  // namespace
