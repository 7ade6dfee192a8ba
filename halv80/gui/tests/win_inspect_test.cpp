// The inspect window in the window program, against the simulated emulator
// with the sdcc demo stopped in add_point: opened from a watch row, a struct
// inspected member by member along a chain, a value changed and read back
// with ?, the range of an array narrowed and widened through its dialog, the
// radix switched for every window at once, and the chain's limits.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/key_input.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/gui/dlg_inspect.h"
#include "halv80/gui/tests/dialog_running.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_inspect.h"
#include "halv80/gui/win_local.h"
#include "halv80/gui/win_watch.h"
#include "halv80/symbols/fmt_rows.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kVkF6 = 0x75;

class InspectWindowTest : public GuiBoardTest {
 protected:
  void SetUp() override {
    GuiBoardTest::SetUp();
    const std::filesystem::path programs(HALV80_TEST_PROGRAM_DIR);
    for (const char* name : {"demo.d01", "demo.c"})
      std::filesystem::copy_file(programs / "load_d01" / name, folder.dir() / name,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static TWatchWindow& Watch() { return *dynamic_cast<TWatchWindow*>(Frame.Children.windows[kChildWatch]); }
  static TInsWindow* Newest() { return dynamic_cast<TInsWindow*>(Frame.Children.windows[kChildInspect]); }
  static TInsWindow* Head() { return dynamic_cast<TInsWindow*>(Frame.Children.inspectChainHead); }
  static std::string Line(TSubWindow& w, u32 line) {
    std::string text;
    w.GetRowText(line == 0 ? 0 : kRowNotPainted, i32(line), text);
    return host_cp932_to_utf8(text);
  }
  static std::string Lines(TSubWindow& w) {
    std::string all;
    for (u32 i = 0; i < w.lineCount; ++i) all += Line(w, i) + "\n";
    return all;
  }
  static bool Stopped() { return (::Run.ExecutionState & kExecRunning) == 0; }
  static void LoadAndStop(TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Sw.ToolchainKind = 3;
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Type(cmd, "L demo\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    ASSERT_EQ(::Run.Regs.pc, 0x200) << Cells(cmd);
    Type(cmd, "BP add_point\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
    const u32 target = Brk.Slots[0].address;
    // the second call: origin is (0,1) and counts[1] is 3
    for (int i = 0; i < 2; ++i) {
      ui_post_run_action(RunAction::Go);
      ASSERT_TRUE(TickUntil(app, [&] { return Co.Key.key_code == 0 && Stopped() && ::Run.Regs.pc == target; }))
          << Cells(cmd);
    }
    TickUntil(app, [] { return Co.Request.code == RequestCode::None; });
  }
  // Inspects `expression` from the watch window's row for it (F6).
  static TInsWindow* InspectFromWatch(TMDIApp& app, const char* expression) {
    Type(CommandWindow(), std::string("W ?") + expression + "\r");
    // the watch window has shown the new watch and given the focus back
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    TWatchWindow& w = Watch();
    if (win_active_index() != kChildWatch) win_activate_child(kChildWatch);
    w.Refresh();
    w.GoToLine(w.lineCount - 1);
    const u16 before = win_inspect_window_count();
    w.SendMessage(WM_KEYDOWN, kVkF6);
    if (!TickUntil(app, [&] { return win_inspect_window_count() == before + 1; })) return nullptr;
    TickUntil(app, [] { return Co.Key.key_code == 0 && Co.Request.code == RequestCode::None; });
    return Newest();
  }
};

TEST_F(InspectWindowTest, AStructIsInspectedMemberByMemberAlongAChain) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    TInsWindow* first = InspectFromWatch(app, "origin");
    ASSERT_NE(first, nullptr) << Cells(CommandWindow());
    EXPECT_EQ(first->GetClassName(), "InsWindow");
    EXPECT_EQ(Head(), first);
    EXPECT_EQ(first->returnWindow, Frame.Children.windows[kChildWatch]);
    // heading, then x and y
    EXPECT_EQ(first->inspectKind, kInspectStruct);
    ASSERT_EQ(first->lineCount, 3u) << Lines(*first);
    EXPECT_NE(Line(*first, 0).find("origin = "), std::string::npos) << Lines(*first);
    EXPECT_NE(Line(*first, 1).find("x = 0"), std::string::npos) << Lines(*first);
    EXPECT_NE(Line(*first, 2).find("y = 1"), std::string::npos) << Lines(*first);
    EXPECT_EQ(first->RowExpression(2), "origin.y");
    EXPECT_EQ(first->cursorRow, 1);

    // inspect further: y in a window of its own, the successor
    first->GoToLine(2);
    first->SendMessage(WM_CHAR, 'i');
    TInsWindow* second = Newest();
    ASSERT_NE(second, first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->nextInspect, second);
    EXPECT_EQ(second->nameText, "origin.y");
    EXPECT_EQ(second->inspectKind, kInspectPlain);
    EXPECT_EQ(second->lineCount, 1u);
    EXPECT_NE(Line(*second, 0).find("origin.y = 1"), std::string::npos) << Lines(*second);
    // the heading row cannot be inspected further: no third window
    const u32 beeps = owl_beep_count();
    second->SendMessage(WM_CHAR, 'i');
    EXPECT_EQ(win_inspect_window_count(), 2);
    (void)beeps;

    // a third from the first's x, then activating the first closes both later ones
    first->GoToLine(1);
    first->SendMessage(WM_CHAR, 'i');
    TInsWindow* third = Newest();
    ASSERT_EQ(win_inspect_window_count(), 3);
    EXPECT_EQ(second->nextInspect, third);
    EXPECT_EQ(third->nameText, "origin.x");
    first->SendMessage(WM_MDIACTIVATE, 0, owl_ptr_word(first));
    EXPECT_EQ(win_inspect_window_count(), 1);
    EXPECT_EQ(Newest(), first);
    EXPECT_EQ(first->nextInspect, nullptr);
  });
  EXPECT_TRUE(ran);
}

// Watch (W, 422) and view (V, 441) take the heading row, where the cursor
// stands in the window of a plain value, as the window's own expression;
// only inspect (I, 423) needs a row below it. The menu offers what the keys do.
TEST_F(InspectWindowTest, TheHeadingRowIsWatchedAndViewedButNotInspected) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    const struct {
      const char* expression;
      u32 line;
      bool inspect;
      const char* watched;
    } cases[] = {{"total", 0, false, "total"}, {"origin", 2, true, "origin.y"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.expression);
      TInsWindow* w = InspectFromWatch(app, c.expression);
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(win_active_index(), kChildInspect);
      w->mouseState = kMouseIdle;
      w->GoToLine(c.line);
      ASSERT_EQ(w->CursorLine(), c.line);
      app.frame->EnableCommands();
      const TMenu menu = app.frame->GetMenu();
      EXPECT_EQ((menu.GetMenuState(423) & MF_GRAYED) == 0, c.inspect);
      for (u32 id : {422u, 441u}) EXPECT_EQ(menu.GetMenuState(id) & MF_GRAYED, 0u) << id;
      // the keys post the row's expression and its text; nothing is served here
      w->SendMessage(WM_CHAR, 'w');
      EXPECT_EQ(Co.Key.key_code, key_word(PseudoKey::AddWatch));
      EXPECT_EQ(std::string(Keys.KeyText), c.watched);
      w->SendMessage(WM_CHAR, 'v');
      EXPECT_EQ(Co.Key.key_code, key_word(PseudoKey::PrintText));
      EXPECT_EQ(" " + host_cp932_to_utf8(Keys.KeyText), Line(*w, c.line));
      Co.Key.key_code = 0;
    }
  });
  EXPECT_TRUE(ran);
}

TEST_F(InspectWindowTest, AChangedValueShowsInTheWindowsAndToTheCommandLine) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    TInsWindow* w = InspectFromWatch(app, "origin");
    ASSERT_NE(w, nullptr);
    TCMDWindow& cmd = CommandWindow();
    w->GoToLine(1);
    // the change dialog: a value that does not evaluate keeps it open and changes nothing
    int shown = 0;
    when_running<InsChgDialog>([&](InsChgDialog& d) {
      ++shown;
      d.combo->SetText("nosuchname");
      d.SendMessage(WM_COMMAND, 1);
      EXPECT_EQ(TQNDialog::Running, &d);  // refused: still open
      d.combo->SetText("0x2A");
      d.SendMessage(WM_COMMAND, 1);
    });
    w->SendMessage(WM_CHAR, 'c');
    EXPECT_EQ(shown, 1);
    EXPECT_NE(Line(*w, 1).find("x = 42"), std::string::npos) << Lines(*w);
    EXPECT_NE(Line(*w, 0).find("x=2A"), std::string::npos) << Lines(*w);  // the heading follows
    // the watch window, refreshed by the change, shows it too
    EXPECT_NE(Line(Watch(), 0).find("x=2A"), std::string::npos) << Lines(Watch());
    const auto& history = dlg_history(DlgHistory::InspectChange);
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front(), "0x2A");
    // the radix: the heading's members in the other one, in every window
    const u16 radix = InspectState.radix;
    w->SendMessage(WM_KEYDOWN, 0x74);  // F5
    EXPECT_NE(InspectState.radix, radix);
    EXPECT_NE(Line(*w, 0).find(InspectState.radix == 10 ? "x=42" : "x=2A"), std::string::npos) << Lines(*w);
    w->SendMessage(WM_KEYDOWN, 0x74);
    EXPECT_EQ(InspectState.radix, radix);
    // a struct takes no number: its heading cannot be changed, its members can
    EXPECT_FALSE(w->RowChangeable(0));
    EXPECT_TRUE(w->RowChangeable(1));
    EXPECT_NE(Line(*w, 1).find("x = 42"), std::string::npos) << Lines(*w);
    // the command line reads the new value (the inspect windows close as
    // the command window comes forward)
    TickUntil(app, [] { return Co.PendingError == 0 && Co.Key.key_code == 0; });
    win_activate_child(kChildCommand);
    Type(cmd, "? origin.x\r");
    Type(cmd, "D origin\r");
    EXPECT_NE(Cells(cmd).find("(int ) 42 (0x2A)"), std::string::npos) << Cells(cmd);
    EXPECT_NE(Cells(cmd).find("2A 00 01 00"), std::string::npos) << Cells(cmd);
    EXPECT_EQ(win_inspect_window_count(), 0);
  });
  EXPECT_TRUE(ran);
}

TEST_F(InspectWindowTest, TheRangeOfAnArrayNarrowsAndWidensAndTheRadixSwitchesForAll) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    TInsWindow* w = InspectFromWatch(app, "counts");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->inspectKind, kInspectArray);
    ASSERT_EQ(w->lineCount, 9u) << Lines(*w);
    EXPECT_EQ(w->rows, 9);  // min(lines, 20) at creation
    EXPECT_NE(Line(*w, 2).find("[1] = '\\x03'  3 (0x3)"), std::string::npos) << Lines(*w);
    EXPECT_EQ(w->RowExpression(2), "counts[1]");

    // the dialog offers the range shown; "3,5" shows elements 3 to 5
    std::string offered;
    when_running<InsRngDialog>([&](InsRngDialog& d) {
      offered = d.combo->GetText();
      d.combo->SetText("3,5");
      d.SendMessage(WM_COMMAND, 1);
    });
    w->SendMessage(WM_CHAR, 'r');
    EXPECT_EQ(offered, "0,7");
    EXPECT_EQ(w->firstIndex, 3u);
    ASSERT_EQ(w->lineCount, 4u) << Lines(*w);
    EXPECT_NE(Line(*w, 1).find("[3] = "), std::string::npos) << Lines(*w);
    EXPECT_NE(Line(*w, 3).find("[5] = "), std::string::npos) << Lines(*w);
    EXPECT_EQ(w->RowExpression(1), "counts[3]");
    EXPECT_EQ(w->rows, 4);
    when_running<InsRngDialog>([&](InsRngDialog& d) {
      offered = d.combo->GetText();
      d.SendMessage(WM_COMMAND, 2);
    });
    w->SendMessage(WM_CHAR, 'r');
    EXPECT_EQ(offered, "3,5");

    // a single index widens the range and puts that element at the top
    ASSERT_TRUE(w->ApplyRange("1"));
    EXPECT_EQ(w->firstIndex, 1u);
    EXPECT_EQ(w->topLine, 0u);
    EXPECT_GE(w->lineCount, 6u);
    ASSERT_TRUE(w->ApplyRange("12"));
    EXPECT_EQ(w->firstIndex, 1u);
    EXPECT_EQ(w->topLine, 11u);
    EXPECT_LE(w->rows, int(kInspectRowsAfterRange));
    // invalid ranges change nothing
    const u32 lines = w->lineCount;
    for (const char* bad : {"5,2", "nosuchname", "-1,2"}) {
      SCOPED_TRACE(bad);
      EXPECT_FALSE(w->ApplyRange(bad));
      EXPECT_EQ(w->lineCount, lines);
    }
    // a struct has no range
    w->ApplyRange("0,7");
    TInsWindow* again = InspectFromWatch(app, "counts");  // the range is remembered for the name
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->lineCount, 9u);

  });
  EXPECT_TRUE(ran);
}

TEST_F(InspectWindowTest, RequestOneOpensAWindowAndTheChainStopsAtItsLimit) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    // the code window's request: the command side evaluates and asks the frame
    std::snprintf(Keys.KeyText, sizeof Keys.KeyText, "%s", "total");
    ui_post_pseudo_key(PseudoKey::ShowValue);
    ASSERT_TRUE(TickUntil(app, [] { return win_inspect_window_count() == 1; }));
    TInsWindow* w = Newest();
    EXPECT_EQ(w->nameText, "total");
    EXPECT_EQ(w->lineCount, 1u);
    EXPECT_NE(Line(*w, 0).find("total = "), std::string::npos) << Lines(*w);
    // the title names the bank the window looks through: here the bank
    // window's logical start, without memory management nothing more
    ASSERT_EQ(Cfg.MmuKind, kMmuNone);
    const MmuWindow kept = TgtMmu.StopCopy[TgtMmu.BankWindow];
    TgtMmu.StopCopy[TgtMmu.BankWindow].start = 0xE000;
    win_open_inspect_window();
    TgtMmu.StopCopy[TgtMmu.BankWindow] = kept;
    ASSERT_EQ(win_inspect_window_count(), 2);
    EXPECT_EQ(host_cp932_to_utf8(Newest()->GetCaption()), "ｲﾝｽﾍﾟｸﾄ(@E000)");
    // at most 21: one more beeps and opens nothing
    for (u16 n = 2; n < kInspectWindowsMax; ++n) win_open_inspect_window();
    ASSERT_EQ(win_inspect_window_count(), kInspectWindowsMax);
    const u32 beeps = owl_beep_count();
    win_open_inspect_window();
    EXPECT_EQ(win_inspect_window_count(), kInspectWindowsMax);
    EXPECT_EQ(owl_beep_count(), beeps + 1);
    // activating another child closes them all
    win_activate_child(kChildWatch);
    EXPECT_EQ(win_inspect_window_count(), 0);
    EXPECT_EQ(Frame.Children.windows[kChildInspect], nullptr);
  });
  EXPECT_TRUE(ran);
}


// Inspect (Tab) on a row of the watch or the local window opens the new
// window beside that row, below its first cell, whether the code windows are
// open or icons.
TEST_F(InspectWindowTest, AValueInspectedFromTheWatchOrLocalWindowOpensBesideItsRow) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    Type(CommandWindow(), "W ?origin\r");
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });
    for (bool icons : {false, true}) {
      for (u16 source : {kChildWatch, kChildLocal}) {
        SCOPED_TRACE(std::string(icons ? "code windows as icons, " : "") + (source == kChildWatch ? "watch" : "local"));
        for (u16 i : {kChildCode, kChildCode1})
          if (TMDIChild* code = Frame.Children.windows[i]; code && code->IsIconic() != icons)
            code->ShowWindow(icons ? SW_MINIMIZE : SW_RESTORE);
        auto& w = *dynamic_cast<TSubWindow*>(Frame.Children.windows[source]);
        if (win_active_index() != source) win_activate_child(source);
        w.Refresh();
        ASSERT_NE(w.lineCount, 0u);
        w.GoToLine(0);
        TPoint at = w.ClientToScreen(TPoint{w.CellWidth(), (w.cursorRow + 1) * w.CellHeight()});
        at = w.Parent()->ScreenToClient(at);
        w.SendMessage(WM_CHAR, 0x09);
        ASSERT_TRUE(TickUntil(app, [] { return win_inspect_window_count() == 1; }));
        TickUntil(app, [] { return Co.Key.key_code == 0 && Co.Request.code == RequestCode::None; });
        TInsWindow* ins = Newest();
        const TRect r = ins->GetWindowRect();
        const TRect area = ins->Parent()->GetClientRect();
        EXPECT_EQ(r.left, std::clamp(at.x, 0, std::max(0, area.right - r.Width())));
        EXPECT_EQ(r.top, std::clamp(at.y, 0, std::max(0, area.bottom - r.Height())));
        win_close_inspect_windows();
        ASSERT_EQ(win_inspect_window_count(), 0);
      }
    }
  });
  EXPECT_TRUE(ran);
}

// W on an element adds its watch and keeps the chain: the watch window comes
// forward for a moment, then the focus comes back to the inspect window.
// Minimising an inspect window (its title bar's button, the window menu)
// returns to the window it came from instead, which closes the later ones.
TEST_F(InspectWindowTest, WatchingAnElementKeepsTheChainAndMinimisingReturnsToTheOpener) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    LoadAndStop(app);
    TInsWindow* first = InspectFromWatch(app, "origin");
    ASSERT_NE(first, nullptr);
    first->GoToLine(1);
    first->SendMessage(WM_CHAR, 'i');
    TInsWindow* second = Newest();
    ASSERT_EQ(win_inspect_window_count(), 2);
    TMDIClient& client = Frame.Children.mainFrame->Client();
    ASSERT_EQ(client.GetActiveMDIChild(), second);
    const u16 watches = FmtRows.WatchCount;
    second->SendMessage(WM_CHAR, 'w');
    ASSERT_TRUE(TickUntil(app, [&] { return FmtRows.WatchCount == watches + 1; }));
    ASSERT_TRUE(TickUntil(app, [] { return Service.pendingViewRequest == 0; }));
    EXPECT_EQ(win_inspect_window_count(), 2);
    EXPECT_EQ(client.GetActiveMDIChild(), second);
    Watch().Refresh();
    EXPECT_NE(Lines(Watch()).find("origin.x"), std::string::npos) << Lines(Watch());

    // the second came from the first, the first from the watch window
    const struct {
      TInsWindow* minimised;
      TMDIChild* back;
      u16 left;
    } cases[] = {{second, first, 1}, {first, Frame.Children.windows[kChildWatch], 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.left);
      QWidget* sub = owl_outer_widget(*c.minimised);
      ASSERT_NE(sub, nullptr);
      sub->showMinimized();
      EXPECT_FALSE(sub->isMinimized());
      ASSERT_TRUE(TickUntil(app, [&] { return client.GetActiveMDIChild() == c.back; }));
      EXPECT_EQ(win_inspect_window_count(), c.left);
    }
  });
  EXPECT_TRUE(ran);
}

}  // namespace
