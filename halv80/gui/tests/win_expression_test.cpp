// The watch, local and memory windows in the window program, against the
// simulated emulator with the sdcc demo program loaded and stopped in
// add_point: watch and local rows expand and keep their state across a
// stop, the watch list is the one W and Y edit, and the memory window shows
// each format and radix and takes entries that D then shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/app_bars.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/dlg_frame.h"
#include "halv80/gui/dlg_inswatch.h"
#include "halv80/gui/dlg_memadr.h"
#include "halv80/gui/dlg_mementer.h"
#include "halv80/gui/tests/dialog_running.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_local.h"
#include "halv80/gui/win_memory.h"
#include "halv80/gui/win_watch.h"
#include "halv80/symbols/fmt_rows.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kVkDelete = 0x2E;
constexpr u32 kVkF3 = 0x72;

TEST(WatchRowTest, MarkersAndWatchNumbersComeFromTheRowShapes) {
  const struct {
    const char* row;
    char marker;
    bool main;
    u16 number;
  } cases[] = {
      {" 1|+(struct point )origin = {...}", '+', true, 1},
      {"12|-(char [8])counts = ...", '-', true, 12},
      {" 3| (int )total = 5", 0, true, 3},
      {"  -(struct point )*p = {...}", '-', false, 0},
      {"    +[0] = 1", '+', false, 0},
      {"  (int )x = -3", 0, false, 0},      // a negative value is no marker
      {"   [2] = -1", 0, false, 0},
      {"", 0, false, 0},
      {"  ", 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(win_row_marker(c.row), c.marker);
    EXPECT_EQ(win_watch_main_row(c.row), c.main);
    EXPECT_EQ(win_watch_row_number(c.row), c.number);
  }
}

class WatchMemoryWindowTest : public GuiBoardTest {
 protected:
  void SetUp() override {
    GuiBoardTest::SetUp();
    // the demo, and a program with structs and arrays in a frame, each with
    // the debug file sdcc's records make: types, functions, stack variables
    const std::filesystem::path programs(HALV80_TEST_PROGRAM_DIR);
    for (const char* name : {"demo.d01", "demo.c"})
      std::filesystem::copy_file(programs / "load_d01" / name, folder.dir() / name,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"locals.d01", "locals.c"})
      std::filesystem::copy_file(programs / "load_locals" / name, folder.dir() / name);
    for (const char* name : {"callers.d01", "callers.c"})
      std::filesystem::copy_file(programs / "load_callers" / name, folder.dir() / name);
  }
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static TWatchWindow& Watch() { return *dynamic_cast<TWatchWindow*>(Frame.Children.windows[kChildWatch]); }
  static TLocalWindow& Local() { return *dynamic_cast<TLocalWindow*>(Frame.Children.windows[kChildLocal]); }
  static TMemoryWindow& Memory() { return *dynamic_cast<TMemoryWindow*>(Frame.Children.windows[kChildMemory]); }

  // The text of line `line` of a data window (CP932 to UTF-8), whether shown or not.
  static std::string Line(TSubWindow& w, u32 line) {
    std::string text;
    w.GetRowText(kRowNotPainted, i32(line), text);
    return host_cp932_to_utf8(text);
  }
  static std::string Lines(TSubWindow& w) {
    std::string all;
    for (u32 i = 0; i < w.lineCount; ++i) all += Line(w, i) + "\n";
    return all;
  }
  static bool Stopped() { return (::Run.ExecutionState & kExecRunning) == 0; }
  // The line of the locals program's walk after it has set its locals.
  static constexpr const char* kWalkFilled = ".locals.c:25";
  // Runs to the next stop at the first breakpoint (a new one at `function`
  // when there is none), once the commands before have ended.
  static void RunToBreak(TMDIApp& app, const char* function = "add_point") {
    TCMDWindow& cmd = CommandWindow();
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    if (Brk.UsedCount == 0) Type(cmd, std::string("BP ") + function + "\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
    const u32 target = Brk.Slots[0].address;
    // the stop waited for comes after the engine took the key
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(TickUntil(app, [&] { return Co.Key.key_code == 0 && Stopped() && ::Run.Regs.pc == target; }))
        << Cells(cmd);
    TickUntil(app, [] { return Co.Request.code == RequestCode::None; });
  }
  // Loads `program` with its debug file, the PC at its start.
  static void Load(const char* program = "demo") {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    // as the start-up switch -XI leaves them: the debug file of loader A
    Sw.ToolchainKind = 3;
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Type(cmd, std::string("L ") + program + "\r");
    ASSERT_EQ(::Run.Regs.pc, 0x200) << Cells(cmd);
    ASSERT_TRUE(Boxes.empty()) << Boxes.front();
  }
  // The first line holding `text`, or -1.
  static int FindLine(TSubWindow& w, std::string_view text) {
    for (u32 i = 0; i < w.lineCount; ++i)
      if (Line(w, i).find(text) != std::string::npos) return int(i);
    return -1;
  }
  static void Key(TSubWindow& w, u32 vk) { w.SendMessage(WM_KEYDOWN, vk); }
  static void Char(TSubWindow& w, u32 c) { w.SendMessage(WM_CHAR, c); }
};

// The window bar's buttons and the Window menu's items (commands 531 to 537)
// bring each data window forward.
TEST_F(WatchMemoryWindowTest, TheWindowBarButtonsActivateTheDataWindows) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    const struct {
      u32 command;
      u16 index;
      std::string_view className;
    } cases[] = {
        {531, kChildWatch, "WatchWindow"},
        {532, kChildMemory, "MemoryWindow"},
        {535, kChildLocal, "LocalWindow"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      auto* w = dynamic_cast<TSubWindow*>(Frame.Children.windows[c.index]);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->GetClassName(), c.className);
      app.frame->SendMessage(WM_COMMAND, c.command);
      EXPECT_EQ(win_active_index(), c.index);
      EXPECT_EQ(w->isActive, 1);
    }
  });
  EXPECT_TRUE(ran);
}

TEST_F(WatchMemoryWindowTest, WatchRowsExpandKeepTheirStateAcrossAStopAndShareTheListWithWAndY) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load();
    RunToBreak(app);
    TCMDWindow& cmd = CommandWindow();
    TWatchWindow& w = Watch();
    EXPECT_EQ(w.GetClassName(), "WatchWindow");

    // W in the command window adds to the list the window shows
    Type(cmd, "W ?origin\r");
    Type(cmd, "W ?total\r");
    ASSERT_EQ(FmtRows.WatchCount, 2) << Cells(cmd);
    // (keys that reach the watch window before the focus comes back are the command window's)
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    w.Refresh();
    ASSERT_EQ(w.lineCount, 2u) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, 0)), '+') << Lines(w);
    EXPECT_NE(Line(w, 0).find("origin"), std::string::npos) << Lines(w);

    // Enter on the struct expands it into its members
    w.GoToLine(0);
    Char(w, 0x0D);
    ASSERT_EQ(w.lineCount, 4u) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, 0)), '-') << Lines(w);
    const int y_line = FindLine(w, "y = ");
    ASSERT_GT(y_line, 0) << Lines(w);
    EXPECT_FALSE(win_watch_main_row(Line(w, u32(y_line))));
    const std::string y_before = Line(w, u32(y_line));

    // Del on a member row beeps and cancels nothing
    const u32 beeps = owl_beep_count();
    w.GoToLine(u32(y_line));
    Key(w, kVkDelete);
    EXPECT_EQ(owl_beep_count(), beeps + 1);
    EXPECT_EQ(FmtRows.WatchCount, 2);

    // the next stop (add_point again, one more y), refreshed by the stop
    // itself: still expanded, new value
    RunToBreak(app);
    ASSERT_EQ(w.lineCount, 4u) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, 0)), '-') << Lines(w);
    EXPECT_NE(Line(w, u32(y_line)), y_before) << Lines(w);

    // Ctrl+W on the member row: a watch of its own, last, with the cursor on it
    w.GoToLine(u32(y_line));
    Char(w, 0x17);
    ASSERT_TRUE(TickUntil(app, [] { return FmtRows.WatchCount == 3; })) << Cells(cmd);
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    w.Refresh();
    ASSERT_EQ(w.lineCount, 5u) << Lines(w);
    EXPECT_NE(Line(w, 4).find("origin.y"), std::string::npos) << Lines(w);

    // Y 1 in the command window takes watch 1 and its members from the window
    Type(cmd, "Y 1\r");
    ASSERT_EQ(FmtRows.WatchCount, 2) << Cells(cmd);
    w.Refresh();
    ASSERT_EQ(w.lineCount, 2u) << Lines(w);
    EXPECT_NE(Line(w, 0).find("total"), std::string::npos) << Lines(w);

    // Del on a main row cancels that watch; F3 cancels the rest
    w.GoToLine(0);
    Key(w, kVkDelete);
    EXPECT_EQ(FmtRows.WatchCount, 1);
    EXPECT_EQ(w.lineCount, 1u) << Lines(w);
    Key(w, kVkF3);
    EXPECT_EQ(FmtRows.WatchCount, 0);
    EXPECT_EQ(w.lineCount, 0u) << Lines(w);
  });
  EXPECT_TRUE(ran);
}

// An array expands into its elements as a struct does into its members:
// counts, a global of the demo, in the watch window; steps, in walk's frame,
// in the local window. The watch command (422) is offered on an element row
// only, where it makes the element a watch of its own.
TEST_F(WatchMemoryWindowTest, AnArrayExpandsIntoItsElementsInTheWatchAndTheLocalWindow) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load();
    RunToBreak(app);
    RunToBreak(app);  // the second call: counts[0] is 0, counts[1] 3
    TCMDWindow& cmd = CommandWindow();
    TWatchWindow& w = Watch();
    Type(cmd, "W ?counts\r");
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    win_activate_child(kChildWatch);
    w.Refresh();
    ASSERT_EQ(w.lineCount, 1u) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, 0)), '+') << Lines(w);
    w.GoToLine(0);
    Char(w, 0x0D);
    ASSERT_EQ(w.lineCount, 9u) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, 0)), '-') << Lines(w);
    for (u32 i = 0; i < 8; ++i) {
      const std::string row = Line(w, i + 1);
      EXPECT_NE(row.find("[" + std::to_string(i) + "] = "), std::string::npos) << Lines(w);
      EXPECT_NE(row.find(i == 1 ? " 3 (0x3)" : " 0 (0x0)"), std::string::npos) << Lines(w);
      EXPECT_FALSE(win_watch_main_row(row)) << row;
    }
    // 422 grey on the main row (its Ctrl+W beeps), there on an element row
    const auto watch_offered = [&](u32 line) {
      w.GoToLine(line);
      app.frame->EnableCommands();
      return (app.frame->GetMenu().GetMenuState(422) & MF_GRAYED) == 0;
    };
    EXPECT_FALSE(watch_offered(0));
    const u32 beeps = owl_beep_count();
    Char(w, 0x17);
    EXPECT_EQ(owl_beep_count(), beeps + 1);
    EXPECT_TRUE(watch_offered(2));
    w.SendMessage(WM_COMMAND, 422);
    ASSERT_TRUE(TickUntil(app, [] { return FmtRows.WatchCount == 2; })) << Cells(cmd);
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    w.Refresh();
    ASSERT_EQ(w.lineCount, 10u) << Lines(w);
    EXPECT_NE(Line(w, 9).find("counts[1] = '\\x03'"), std::string::npos) << Lines(w);

    // steps, three ints in walk's frame, once walk(0) has filled them (at
    // the function's first instruction its locals have no value yet)
    Type(cmd, "BC *\r");
    Load("locals");
    RunToBreak(app, kWalkFilled);
    TLocalWindow& l = Local();
    l.Refresh();
    const int steps = FindLine(l, "steps = ");
    ASSERT_GE(steps, 0) << Lines(l);
    EXPECT_EQ(win_row_marker(Line(l, u32(steps))), '+') << Lines(l);
    const u32 collapsed = l.lineCount;
    l.GoToLine(u32(steps));
    Char(l, 0x0D);
    ASSERT_EQ(l.lineCount, collapsed + 3) << Lines(l);
    EXPECT_EQ(win_row_marker(Line(l, u32(steps))), '-') << Lines(l);
    EXPECT_NE(Line(l, u32(steps)).find("{0,1,0}"), std::string::npos) << Lines(l);
    for (const char* element : {"[0] = 0 (0x0)", "[1] = 1 (0x1)", "[2] = 0 (0x0)"}) {
      const int at = FindLine(l, element);
      EXPECT_GT(at, steps) << element << "\n" << Lines(l);
      EXPECT_LE(at, steps + 3) << element << "\n" << Lines(l);
    }
    Char(l, 0x0D);
    EXPECT_EQ(l.lineCount, collapsed) << Lines(l);
  });
  EXPECT_TRUE(ran);
}

TEST_F(WatchMemoryWindowTest, TheWatchWindowAddsThroughTheDialogUpToTheListsLimit) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load();
    RunToBreak(app);
    TWatchWindow& w = Watch();
    auto* bar = dynamic_cast<TQNStatusBar*>(Frame.Children.mainFrame->DecorationById(32040));
    ASSERT_NE(bar, nullptr);
    bar->SetStatus("", kStatusNormal);
    // Ins: the dialog asks again while the engine refuses the expression,
    // and the refusal stands on the status bar while it asks
    int asked = 0;
    std::string told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      InsWatchString* d = InsWatchString::Current;
      if (!d) return;
      ++asked;
      if (asked == 2) told = host_cp932_to_utf8(bar->GetFieldText(kStatusFieldMessage));
      d->combo->SetText(asked == 1 ? "no_such_name" : "total");
      d->SendMessage(WM_COMMAND, 1);
    });
    answer.start(5);
    Key(w, 0x2D);  // Ins
    answer.stop();
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(FmtRows.WatchCount, 1);
    EXPECT_EQ(told, "ウォッチの設定ができません");
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    // the list holds as many watches as W can make; the window then refuses more
    TCMDWindow& cmd = CommandWindow();
    const char* watches[] = {"?origin",    "?counts",    "?origin.x",  "?origin.y",  "?counts[0]",
                             "?counts[1]", "?counts[2]", "?counts[3]", "?counts[4]", "?counts[5]",
                             "?counts[6]", "?counts[7]", "9100",       "9102",       "9104"};
    for (const char* n : watches) Type(cmd, std::string("W ") + n + "\r");
    ASSERT_EQ(FmtRows.WatchCount, kWatchWindowMax) << Cells(cmd);
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    w.Refresh();
    EXPECT_EQ(FindLine(w, "16|"), int(w.lineCount) - 1) << Lines(w);
    const u32 beeps = owl_beep_count();
    asked = 0;
    answer.start(5);
    Key(w, 0x2D);
    answer.stop();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(owl_beep_count(), beeps + 1);
    EXPECT_EQ(FmtRows.WatchCount, kWatchWindowMax);
  });
  EXPECT_TRUE(ran);
}

// A watch of a function's variable lives as long as the block that
// declares it: set while sweep stands in its loop's block (which declares v
// again), the watches of its parameter t, its outer local sum and the
// block's own v show their values in the loop; after it t and sum still do
// (and t->level, an expression, beside them), while the block's v has none.
TEST_F(WatchMemoryWindowTest, AWatchSetInALoopsBlockLastsAsLongAsTheBlockThatDeclaresItsVariable) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    Load("callers");
    RunToBreak(app, ".callers.c:37");  // sum += v; in the loop's block
    TCMDWindow& cmd = CommandWindow();
    TWatchWindow& w = Watch();
    for (const char* name : {"t", "sum", "v", "t->level"}) Type(cmd, std::string("W ?") + name + "\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    ASSERT_EQ(FmtRows.WatchCount, 4) << Cells(cmd);
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    w.Refresh();
    ASSERT_EQ(w.lineCount, 4u) << Lines(w);
    // the rows: each watch's value at the stop, "?" for none
    const auto values = [&] {
      std::vector<std::string> out;
      for (u32 i = 0; i < 4; ++i) {
        const std::string row = Line(w, i);
        const std::size_t eq = row.find(" = ");
        out.push_back(eq == std::string::npos ? row : row.substr(eq + 3));
      }
      return out;
    };
    const std::vector<std::string> in_loop = values();
    EXPECT_NE(in_loop[0].find("*"), std::string::npos) << Lines(w);   // t: a pointer
    EXPECT_EQ(in_loop[1].substr(0, 2), "0 ") << Lines(w);            // sum before the first add
    EXPECT_EQ(in_loop[2].substr(0, 4), "640 ") << Lines(w);          // the block's v: t->level + 0
    EXPECT_EQ(in_loop[3].substr(0, 4), "640 ") << Lines(w);

    // the next round of the loop, then the line after it
    RunToBreak(app);
    EXPECT_EQ(values()[2].substr(0, 4), "643 ") << Lines(w);  // level 642, r 1
    Type(cmd, "BC *\r");
    RunToBreak(app, ".callers.c:40");  // return sum + v;
    const std::vector<std::string> after = values();
    EXPECT_EQ(after[0], in_loop[0]) << Lines(w);
    EXPECT_EQ(after[1].substr(0, 5), "1929 ") << Lines(w);  // 640 + 643 + 646
    EXPECT_EQ(after[2], "????") << Lines(w);                 // outside the block that declares it
    EXPECT_EQ(after[3].substr(0, 4), "646 ") << Lines(w);
    // ? v there is the function's own v
    Type(cmd, "? v\r");
    ASSERT_TRUE(TickUntilPrompt(app));
    EXPECT_NE(Cells(cmd).rfind("(int ) 7 (0x7)"), std::string::npos) << Cells(cmd);
  });
  EXPECT_TRUE(ran);
}

TEST_F(WatchMemoryWindowTest, LocalRowsFollowTheFunctionAndKeepTheirExpansionAcrossStops) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load("locals");
    RunToBreak(app, kWalkFilled);
    TCMDWindow& cmd = CommandWindow();
    TLocalWindow& w = Local();
    EXPECT_EQ(w.GetClassName(), "LocalWindow");
    w.Refresh();
    const int here = FindLine(w, "here = ");
    ASSERT_GE(here, 0) << Lines(w);
    EXPECT_GE(FindLine(w, "steps = "), 0) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, u32(here))), '+') << Lines(w);
    const u32 collapsed = w.lineCount;

    // Enter expands the struct into its members
    w.GoToLine(u32(here));
    Char(w, 0x0D);
    ASSERT_EQ(w.lineCount, collapsed + 2) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, u32(here))), '-') << Lines(w);
    EXPECT_NE(Line(w, u32(here) + 1).find("x = "), std::string::npos) << Lines(w);
    const u32 expanded = w.lineCount;

    // a trace within the function and the stop at the next call (each
    // refreshing the window itself) keep the expansion
    Type(cmd, "T\r");
    ASSERT_TRUE(TickUntil(app, [] { return Stopped() && TMainWindow::EngineIdle(); }));
    EXPECT_EQ(w.lineCount, expanded) << Lines(w);
    RunToBreak(app);
    EXPECT_EQ(w.lineCount, expanded) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, u32(here))), '-') << Lines(w);

    // in inner the rows are inner's; back in walk its expansion returns
    Type(cmd, "BC *\r");
    RunToBreak(app, "inner");
    EXPECT_LT(FindLine(w, "here = "), 0) << Lines(w);
    Type(cmd, "BC *\r");
    RunToBreak(app, kWalkFilled);
    EXPECT_EQ(w.lineCount, expanded) << Lines(w);
    EXPECT_EQ(win_row_marker(Line(w, u32(here))), '-') << Lines(w);

    // F9 puts each variable's location before it, the cursor stays on its line
    const u32 cursor = w.CursorLine();
    Key(w, 0x78);  // F9
    EXPECT_NE(Line(w, u32(here)).find("[FP"), std::string::npos) << Lines(w);
    EXPECT_EQ(w.CursorLine(), cursor);
    EXPECT_EQ(LocalDisplayFlags() & 1, 1);
    // the option and the three windows' places go into the project file
    const TRect placed = Memory().GetWindowRect();
    app.frame->SaveLayout();
    const std::string saved = folder.Read("qqn80.qpj");
    EXPECT_NE(saved.find("OptWin Status=[0,0,0,1,0]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Memory Window=[" + std::to_string(placed.left) + "," + std::to_string(placed.top)),
              std::string::npos) << saved;
    for (const char* key : {"Watch Window=[", "Local Window=["}) EXPECT_NE(saved.find(key), std::string::npos) << key;
    Key(w, 0x78);
    EXPECT_EQ(Line(w, u32(here)).find("[FP"), std::string::npos) << Lines(w);
    EXPECT_EQ(LocalDisplayFlags() & 1, 0);
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

TEST_F(WatchMemoryWindowTest, TheMemoryWindowShowsEachFormatAndRadixAndTakesEntriesThatDShows) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load();
    RunToBreak(app);
    TCMDWindow& cmd = CommandWindow();
    TMemoryWindow& m = Memory();
    EXPECT_EQ(m.GetClassName(), "MemoryWindow");
    EXPECT_EQ(m.lineCount, 4096u);
    Type(cmd, "E 9000,12,34,56,78,9A,BC,DE,F0\r");

    // A: the address dialog; its address goes into the window's list
    when_running<MemAdrDialog>([](MemAdrDialog& d) {
      d.address->SetText("9000");
      d.SendMessage(WM_COMMAND, 1);
    });
    Char(m, 'a');
    ASSERT_FALSE(m.addressHistory.empty());
    EXPECT_EQ(m.addressHistory.front(), "9000");
    EXPECT_EQ(m.topLine, 0x900u);
    EXPECT_EQ(m.CursorItemAddress(), 0x9000u);

    // each format and radix, from its key; the top address stays
    const struct {
      u32 key;
      const char* expected;  // the start of line 0x900's row
    } cases[] = {
        {'b', "9000  12 34 56 78 9A BC DE F0"},
        {'w', "9000  3412 7856 BC9A F0DE"},
        {'D', "9000  7856:3412 F0DE:BC9A"},
        {'W', "9000  3412 7856 BC9A F0DE"},
        {'1', "9000   13330  30806  -17254  -3874"},
        {'b', "9000    18   52   86  120  -102  -68  -34  -16"},
        {'h', "9000  12 34 56 78 9A BC DE F0"},
        {'c', "9000  .4Vx"},
        {'s', "9000  "},
        {'l', "9000  "},
        {'t', "9000  "},
        {'b', "9000  12 34 56 78 9A BC DE F0"},
    };
    std::string previous;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(1, char(c.key)));
      Char(m, c.key);
      const std::string row = Line(m, m.topLine);
      EXPECT_EQ(row.rfind(c.expected, 0), 0u) << row;
      EXPECT_NE(row, previous);
      EXPECT_EQ(m.CursorItemAddress(), 0x9000u);
      previous = row;
    }
    // the float formats have no radix; ASCII takes no data
    Char(m, 'c');
    Char(m, '1');
    EXPECT_EQ(m.view.radix, kMemHex);
    Char(m, 'b');

    // E: the data dialog on the cursor item; each entry writes and moves on
    int entries = 0;
    std::string shown_address;
    when_running<MemEnterDialog>([&](MemEnterDialog& d) {
      EXPECT_EQ(d.address->GetText(), "9000");
      EXPECT_EQ(d.data->GetText(), "12");
      d.data->SetText("AA");
      d.SendMessage(WM_COMMAND, 1);
      ++entries;
      shown_address = d.address->GetText();
      // the next address with the caret at its start, the data field with
      // that item's data
      EXPECT_EQ(d.address->EditSelStart(), 0);
      EXPECT_EQ(d.address->EditSelEnd(), 0);
      EXPECT_EQ(d.data->GetText(), "34");
      d.data->SetText("BB");
      d.SendMessage(WM_COMMAND, 1);
      ++entries;
      d.SendMessage(WM_COMMAND, 2);
    });
    Char(m, 'e');
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(shown_address, "9001");
    EXPECT_EQ(m.CursorItemAddress(), 0x9002u);
    EXPECT_EQ(Line(m, m.topLine).rfind("9000  AA BB 56", 0), 0u) << Line(m, m.topLine);

    // two bytes in word format advance the cursor by one item
    Char(m, 'w');
    when_running<MemEnterDialog>([&](MemEnterDialog& d) {
      d.address->SetText("9004");
      d.data->SetText("1234");
      d.SendMessage(WM_COMMAND, 1);
      shown_address = d.address->GetText();
      d.SendMessage(WM_COMMAND, 2);
    });
    Key(m, 0x75);  // F6
    EXPECT_EQ(shown_address, "9006");
    EXPECT_EQ(m.CursorItemAddress(), 0x9006u);
    // Return in the data field is one entry, not two
    when_running<MemEnterDialog>([&](MemEnterDialog& d) {
      d.data->SetText("5678");
      QWidget* field = owl_outer_widget(*d.data);
      QLineEdit* edit = field ? field->findChild<QLineEdit*>() : nullptr;
      if (edit) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &press);
      }
      shown_address = d.address->GetText();
      d.SendMessage(WM_COMMAND, 2);
    });
    Char(m, 'e');
    EXPECT_EQ(shown_address, "9008");
    EXPECT_EQ(m.CursorItemAddress(), 0x9008u);

    // D in the command window shows what the window wrote
    Type(cmd, "D 9000,9007\r");
    EXPECT_NE(Cells(cmd).find("9000  AA BB 56 78 34 12 78 56"), std::string::npos) << Cells(cmd);
  });
  EXPECT_TRUE(ran);
}

// The float formats take entries in the form their rows show: the data
// dialog proposes the cursor item's number, a number entered is written in
// the format's size and shown back, and a text that is no number is the data
// error, with the dialog still open.
TEST_F(WatchMemoryWindowTest, TheFloatFormatsTakeTheNumbersTheirRowsShow) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load();
    RunToBreak(app);
    TCMDWindow& cmd = CommandWindow();
    TMemoryWindow& m = Memory();
    win_activate_child(kChildMemory);
    m.mouseState = kMouseIdle;
    const struct {
      u32 key;
      u32 size;
      const char* bytes;  // D's line of 1.5 as the format keeps it
    } cases[] = {
        {'s', 4, "9100  00 00 C0 3F"},
        {'l', 8, "9100  00 00 00 00 00 00 F8 3F"},
        {'t', 10, "9100  00 00 00 00 00 00 00 C0  FF 3F"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(1, char(c.key)));
      Type(cmd, "F 9100,910F,0\r");
      Char(m, c.key);
      ASSERT_TRUE(m.SetAddress(0x9100, 0));
      const std::string zero = Line(m, m.topLine);
      std::string proposed, refused, entered;
      u16 error = 0;
      bool open_after_error = false;
      when_running<MemEnterDialog>([&](MemEnterDialog& d) {
        proposed = d.data->GetText();
        d.data->SetText("1.500000e+00");
        d.SendMessage(WM_COMMAND, 1);
        entered = d.address->GetText();
        Co.PendingError = 0;
        d.data->SetText("1.5.5");
        d.SendMessage(WM_COMMAND, 1);
        error = Co.PendingError;
        Co.PendingError = 0;
        refused = d.address->GetText();
        open_after_error = TQNDialog::Running == &d;
        d.SendMessage(WM_COMMAND, 2);
      });
      Char(m, 'e');
      EXPECT_EQ(zero.rfind("9100  " + proposed + " 00 00 00 00", 0), 0u) << proposed << "\n" << zero;
      EXPECT_EQ(Line(m, m.topLine).rfind("9100  1.500000", 0), 0u) << Line(m, m.topLine);
      EXPECT_EQ(entered, c.size == 4 ? "9104" : c.size == 8 ? "9108" : "910A");
      EXPECT_EQ(refused, entered);
      EXPECT_TRUE(open_after_error);
      EXPECT_EQ(error, kMsgData + 1);
      Type(cmd, "D 9100,910F\r");
      EXPECT_NE(Cells(cmd).find(c.bytes), std::string::npos) << Cells(cmd);
    }
    Char(m, 'b');
  });
  EXPECT_TRUE(ran);
}

// The memory window's menu while it is active: the format and radix in use
// checked; ASCII greys the data change and both radixes; a running target
// greys everything.
TEST_F(WatchMemoryWindowTest, TheMemoryMenuChecksTheFormatAndRadixAndGreysWhatDoesNotApply) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TMemoryWindow& m = Memory();
    win_activate_child(kChildMemory);
    ASSERT_EQ(win_active_index(), kChildMemory);
    const auto state = [&](u32 id) {
      app.frame->EnableCommands();
      const TMenu menu = app.frame->GetMenu();
      EXPECT_TRUE(menu.HasItem(id)) << id;
      return menu.GetMenuState(id) & (MF_GRAYED | MF_CHECKED);
    };
    const struct {
      u32 key;
      bool running;
      u32 byte, ascii, hex, decimal, address, data;
    } cases[] = {
        {'b', false, MF_CHECKED, 0, MF_CHECKED, 0, 0, 0},
        {'1', false, MF_CHECKED, 0, 0, MF_CHECKED, 0, 0},
        {'c', false, 0, MF_CHECKED, MF_GRAYED, MF_GRAYED | MF_CHECKED, 0, MF_GRAYED},
        {'h', false, 0, MF_CHECKED, MF_GRAYED, MF_GRAYED | MF_CHECKED, 0, MF_GRAYED},  // refused: no radix here
        {'b', true, MF_GRAYED | MF_CHECKED, MF_GRAYED, MF_GRAYED, MF_GRAYED | MF_CHECKED, MF_GRAYED, MF_GRAYED},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(1, char(c.key)) + (c.running ? " running" : ""));
      Char(m, c.key);
      if (c.running) run_set_execution_state(kExecRunning);
      EXPECT_EQ(state(430), c.byte);
      EXPECT_EQ(state(436), c.ascii);
      EXPECT_EQ(state(437), c.hex);
      EXPECT_EQ(state(438), c.decimal);
      EXPECT_EQ(state(439), c.address);
      EXPECT_EQ(state(440), c.data);
      if (c.running) run_set_execution_state(0);
    }
  });
  EXPECT_TRUE(ran);
}

// The address dialog's column count (表示列数), as a user fills the dialog:
// the address, Tab to the count, a count, Enter. A count the byte format can
// show is applied and comes back in the field at the next opening; 0 and an
// empty field keep the count; one past the format's 32 is refused with the
// address error and leaves the dialog open and the window as it was.
TEST_F(WatchMemoryWindowTest, TheAddressDialogsColumnCountIsAppliedShownAgainOrRefused) {
  run_app([&](TMDIApp& app) {
    Load();
    RunToBreak(app);
    TMemoryWindow& m = Memory();
    const struct {
      const char* count;
      u32 items;      // a line's items afterwards
      bool refused;
    } cases[] = {
        {"8", 8, false}, {"999", 8, true}, {"0", 8, false}, {"", 8, false}, {"32", 32, false},
        {"33", 32, true}, {"1", 1, false},
    };
    std::string shown = "16";  // the count the window shows at first
    for (const auto& c : cases) {
      SCOPED_TRACE(c.count);
      std::string opened_with, message;
      bool tabbed_to_count = false, still_open = false;
      when_running<MemAdrDialog>([&](MemAdrDialog& d) {
        opened_with = d.count->GetText();
        d.address->SetText("9100");
        // Tab in the address field goes on to the count, not to the buttons
        QWidget* field = owl_outer_widget(*d.address);
        QLineEdit* edit = field ? field->findChild<QLineEdit*>() : nullptr;
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(edit, &tab);
        QWidget* count = owl_outer_widget(*d.count);
        QWidget* focus = owl_outer_widget(d)->focusWidget();
        tabbed_to_count = focus && (focus == count || count->isAncestorOf(focus));
        d.count->SetText(c.count);
        Co.PendingError = 0;
        d.SendMessage(WM_COMMAND, 1);
        message = host_cp932_to_utf8(sup_pending_error_text(Co.PendingError));
        Co.PendingError = 0;
        still_open = TQNDialog::Running == &d && d.IsCreated() && owl_outer_widget(d)->isVisible();
        if (c.refused) d.SendMessage(WM_COMMAND, 2);
      });
      Char(m, 'a');
      EXPECT_EQ(opened_with, shown);
      EXPECT_TRUE(tabbed_to_count);
      EXPECT_EQ(m.view.itemsPerLine, c.items);
      EXPECT_EQ(message, c.refused ? "\n アドレス指定が誤りです" : "");
      EXPECT_EQ(still_open, c.refused);
      // the rows stand a line's items apart
      char next[8];
      std::snprintf(next, sizeof next, "%04X", unsigned(0x9100 + c.items));
      EXPECT_EQ(Line(m, m.topLine + 1).rfind(next, 0), 0u) << Line(m, m.topLine + 1);
      shown = std::to_string(c.items);
    }
  });
}

TEST_F(WatchMemoryWindowTest, SetAddressKeepsTheWindowFullAndRefusesTooManyItems) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Load();
    RunToBreak(app);
    TMemoryWindow& m = Memory();
    ASSERT_GT(m.rows, 1u);
    // 0x1234 with 16 bytes a line: line 0x123 starts there, the cursor on its first item
    ASSERT_TRUE(m.SetAddress(0x1234, 0));
    EXPECT_EQ(m.view.baseOffset, 4u);
    EXPECT_EQ(m.topLine, 0x123u);
    EXPECT_EQ(m.cursorRow, 0);
    EXPECT_EQ(m.itemColumn, 0);
    EXPECT_EQ(Line(m, m.topLine).rfind("1234  ", 0), 0u);
    // a click on an item puts the item cursor on it, on the clicked row
    ASSERT_TRUE(m.SetAddress(0x1230, 0));
    m.mouseState = kMouseArmed;
    const int x = m.ItemTextColumn(10) * m.CellWidth() + 1;  // past the middle blank
    m.SendMessage(WM_LBUTTONUP, 0, owl_make_long(u16(x), u16(2 * m.CellHeight() + 1)));
    EXPECT_EQ(m.cursorRow, 2);
    EXPECT_EQ(m.CursorItemAddress(), 0x1230u + 2 * 16 + 10);
    EXPECT_EQ(m.cursorItemText, m.CursorItemText()) << Line(m, m.CursorLine());  // as painted
    // in the last page the top stops at the last full page, the cursor row points at the line
    ASSERT_TRUE(m.SetAddress(0xFFF8, 0));
    EXPECT_EQ(m.topLine + m.rows, m.lineCount);
    EXPECT_EQ(m.CursorItemAddress(), 0xFFF8u);
    // a line count past the format's limit is the address error, nothing changes
    Co.PendingError = 0;
    EXPECT_FALSE(m.SetAddress(0x2000, kMemIntegerItemsMax + 1));
    EXPECT_EQ(host_cp932_to_utf8(sup_pending_error_text(Co.PendingError)), "\n アドレス指定が誤りです");
    Co.PendingError = 0;
    EXPECT_EQ(m.view.itemsPerLine, 16u);
    EXPECT_EQ(m.CursorItemAddress(), 0xFFF8u);
    // 32 items a line: the items past the window's width scroll into view
    ASSERT_TRUE(m.SetAddress(0x2000, kMemIntegerItemsMax));
    EXPECT_EQ(m.lineCount, 0x10000u / 32);
    ASSERT_LT(m.visibleItems, 32);
    for (int i = 0; i < 31; ++i) Key(m, 0x27);  // Right
    EXPECT_EQ(m.itemColumn, 31);
    EXPECT_GT(m.firstVisibleItem, 0);
    EXPECT_LT(31, m.firstVisibleItem + m.visibleItems);
    EXPECT_EQ(m.CursorItemAddress(), 0x201Fu);
    const std::string row = Line(m, m.topLine);
    EXPECT_EQ(row.rfind("2000  ", 0), 0u) << row;
    Key(m, 0x27);  // onto the next line's first item
    EXPECT_EQ(m.CursorItemAddress(), 0x2020u);
    EXPECT_EQ(m.firstVisibleItem, 0);
    // lines that do not divide the space (ten-byte floats, three words) still
    // reach its last addresses
    const struct {
      u32 format, count, address;
    } ends[] = {{kMemTempFloat, 0, 0xFFFF}, {kMemTempFloat, 0, 0xFFF6}, {kMemWord, 3, 0xFFFD}, {kMemByte, 16, 0xFFFF}};
    for (const auto& e : ends) {
      SCOPED_TRACE(e.address);
      m.SetFormat(e.format);
      ASSERT_TRUE(m.SetAddress(e.address, e.count));
      EXPECT_EQ(m.CursorItemAddress(), e.address);
      EXPECT_EQ(m.topLine + m.rows, m.lineCount);
    }
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// Keys typed while a watch update has brought the watch window forward (for
// the half second before the focus comes back) go to the window they were
// typed in: here the command window, which runs the next W they make.
TEST_F(WatchMemoryWindowTest, KeysTypedWhileAWatchUpdateHoldsTheFocusGoToTheWindowTypedIn) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    Load();
    RunToBreak(app);
    TCMDWindow& cmd = CommandWindow();
    if (win_active_index() != kChildCommand) win_activate_child(kChildCommand);
    Type(cmd, "W ?origin\r");
    ASSERT_EQ(FmtRows.WatchCount, 1) << Cells(cmd);
    ASSERT_EQ(win_active_index(), kChildWatch);
    ASSERT_NE(Service.pendingViewRequest, 0);
    // the keys reach the window that has the focus
    for (char c : std::string("W ?total\r")) Frame.Children.windows[win_active_index()]->SendMessage(WM_CHAR, u8(c));
    EXPECT_EQ(FmtRows.WatchCount, 2) << Cells(cmd);
    ASSERT_TRUE(TickUntil(app, [] { return Service.pendingViewRequest == 0; }));
    EXPECT_EQ(win_active_index(), kChildCommand);
    Watch().Refresh();
    EXPECT_NE(FindLine(Watch(), "total"), -1) << Lines(Watch());
  });
  EXPECT_TRUE(ran);
}

// Ins in the watch window adds through its dialog and leaves the keys with
// the watch window. While the target runs, the watch window's row says so and
// the local window has no rows, from the run's first moments; the values come
// back at the stop.
TEST_F(WatchMemoryWindowTest, TheWatchWindowKeepsTheFocusAfterInsAndShowsARunningTarget) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    Load();
    RunToBreak(app);
    TWatchWindow& w = Watch();
    if (win_active_index() != kChildWatch) win_activate_child(kChildWatch);
    ASSERT_EQ(win_active_index(), kChildWatch);
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (InsWatchString* d = InsWatchString::Current) {
        d->combo->SetText("origin");
        d->SendMessage(WM_COMMAND, 1);
      }
    });
    answer.start(5);
    Key(w, 0x2D);  // Ins
    answer.stop();
    ASSERT_EQ(FmtRows.WatchCount, 1);
    TickUntil(app, [] { return Service.pendingViewRequest == 0 && Co.Request.code == RequestCode::None; });
    EXPECT_EQ(win_active_index(), kChildWatch);
    EXPECT_NE(FindLine(w, "origin = "), -1) << Lines(w);
    ASSERT_NE(Local().lineCount, 0u);

    // a loop of its own: the target runs until it is stopped
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "EB 100,18,FE\r");
    Type(cmd, "G =100\r");
    const std::string running = " ターゲット実行中は使用できません";
    EXPECT_TRUE(TickUntil(app, [&] { return w.lineCount == 1 && Line(w, 0).find(running) == 0; })) << Lines(w);
    EXPECT_FALSE(Stopped());
    EXPECT_EQ(Local().lineCount, 0u) << Lines(Local());
    ui_post_run_action(RunAction::ForceBreak);
    ASSERT_TRUE(TickUntil(app, [] { return Stopped() && Co.Request.code == RequestCode::None; }));
    EXPECT_TRUE(TickUntil(app, [&] { return FindLine(w, "origin = ") != -1; })) << Lines(w);
  });
  EXPECT_TRUE(ran);
}

}  // namespace
