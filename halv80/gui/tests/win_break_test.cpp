// The break window against the simulated emulator with the demo program
// loaded: its rows follow BP typed in the command window, its own edits reach
// the table (and BP's listing), save and load round-trip, and its hardware
// rows open the hardware-break and event dialogs.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstring>
#include <functional>
#include <string>

#include "halv80/engine/brk_hardware.h"
#include "halv80/engine/brk_table.h"
#include "halv80/gui/dlg_entries.h"
#include "halv80/gui/tests/dialog_running.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_break.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_mdi.h"
#include "halv80/symbols/sym_store.h"
#include "platform/owl/owl_system.h"

namespace {

class BreakWindowTest : public GuiBoardTest {
 protected:
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static TBreakWindow& Breaks() { return *dynamic_cast<TBreakWindow*>(Frame.Children.windows[kChildBreak]); }
  static void Activate(u16 index) {
    if (win_active_index() != index) win_activate_child(index);
    ASSERT_FALSE(Frame.Children.windows[index]->IsIconic());
  }
  static std::string Line(TSubWindow& w, u32 line) {
    std::string text;
    w.GetRowText(kRowNotPainted, i32(line), text);
    return text;
  }
  static std::string Lines(TSubWindow& w) {
    std::string all;
    for (u32 i = 0; i < w.lineCount; ++i) all += Line(w, i) + "\n";
    return all;
  }
  // Key `vk` in the window, then the command side's turn until it took the key.
  static void Press(TMDIApp& app, TBreakWindow& w, u32 vk) {
    w.SendMessage(WM_KEYDOWN, vk);
    Settle(app);
  }
  static void Settle(TMDIApp& app) {
    ASSERT_TRUE(TickUntil(app, [] { return Co.Key.key_code == 0; }));
  }
  static u8 State(u16 slot) { return Brk.Slots[slot].state; }
  // Item 462's text after the menu bar's popup that holds it was about to open.
  static std::string ToggleItemText(TMDIApp& app) {
    if (win_active_index() != kChildBreak) win_activate_child(kChildBreak);
    TMenu bar = app.frame->GetMenu();
    for (u32 i = 0; i < bar.GetItemCount(); ++i) {
      TMenu popup = bar.GetSubMenu(i);
      if (!popup.HasItem(462)) continue;
      app.frame->SendMessage(WM_INITMENUPOPUP, u64(owl_ptr_word(&popup)), 0);
      return host_cp932_to_utf8(popup.GetMenuString(462));
    }
    return "no item 462";
  }
};

TEST_F(BreakWindowTest, RowsFollowBpAndTheWindowsEditsShowInBpsListing) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    TBreakWindow& w = Breaks();
    EXPECT_EQ(w.GetClassName(), "BreakWindow");
    Activate(kChildBreak);
    w.mouseState = kMouseIdle;
    ASSERT_EQ(w.lineCount, 1u);
    EXPECT_EQ(Line(w, 0), " NO E/D Address              Stat  Pass  Command");
    // no entries: every changing key beeps; save writes nothing
    const NameHandle saved = SymStore.SavedBreakpoints;
    for (u32 vk : {u32(VK_F1 + 8), u32(VK_DELETE), u32(VK_F1 + 2), u32(VK_F1 + 3)}) {
      const u32 beeps = owl_beep_count();
      Press(app, w, vk);
      EXPECT_GT(owl_beep_count(), beeps) << vk;
    }
    EXPECT_EQ(SymStore.SavedBreakpoints, saved);

    Type(cmd, "BP _add_point\r");
    Type(cmd, "BP _main,3,R\r");
    ASSERT_EQ(Brk.UsedCount, 2);
    ASSERT_EQ(w.lineCount, 3u) << Lines(w);
    EXPECT_EQ(Line(w, 1).substr(0, 13), "  1  E  020C ") << Lines(w);
    EXPECT_NE(Line(w, 1).find("_add_point"), std::string::npos) << Lines(w);
    EXPECT_EQ(Line(w, 2).substr(0, 13), "  2  E  0248 ") << Lines(w);
    EXPECT_NE(Line(w, 2).find("    3 :R"), std::string::npos) << Lines(w);
    EXPECT_EQ(w.CursorLine(), 2u);  // BP put the cursor on the new entry
    EXPECT_EQ(w.CursorEntryState(), 0x8000 | 2);

    // F9 on entry 2, Enter on entry 1: each toggles its own entry
    Press(app, w, VK_F1 + 8);
    EXPECT_EQ(State(1), kBreakDisabled);
    EXPECT_EQ(State(0), kBreakEnabled);
    EXPECT_EQ(w.CursorLine(), 2u);  // a toggle leaves the cursor where it was
    EXPECT_EQ(Line(w, 2).substr(0, 6), "  2  D") << Lines(w);
    EXPECT_EQ(w.CursorEntryState(), 2);
    // the bar's break popup offers to enable the disabled entry, and to disable an enabled one
    EXPECT_EQ(ToggleItemText(app), "許可(&E)\tF9,Enter");
    w.SendMessage(WM_KEYDOWN, VK_UP);
    EXPECT_EQ(ToggleItemText(app), "禁止(&D)\tF9,Enter");
    w.SendMessage(WM_KEYDOWN, VK_DOWN);
    Type(cmd, "BP\r");
    EXPECT_NE(Cells(cmd).find(" 2  D  0248"), std::string::npos) << Cells(cmd);
    w.SendMessage(WM_KEYDOWN, VK_UP);
    ASSERT_EQ(w.CursorLine(), 1u);
    w.SendMessage(WM_CHAR, 0x0D);
    Settle(app);
    EXPECT_EQ(State(0), kBreakDisabled);
    EXPECT_EQ(State(1), kBreakDisabled);

    // Del on entry 1: the one at _main stays, BP lists only it
    Press(app, w, VK_DELETE);
    ASSERT_EQ(Brk.UsedCount, 1);
    EXPECT_EQ(Brk.Slots[1].address, 0x248u);
    ASSERT_EQ(w.lineCount, 2u);
    EXPECT_EQ(Line(w, 1).substr(0, 13), "  2  D  0248 ") << Lines(w);
    Type(cmd, "BP\r");
    const std::string listed = Cells(cmd);
    const std::string last = listed.substr(listed.rfind("NO E/D"));
    EXPECT_NE(last.find(" 2  D  0248"), std::string::npos) << listed;
    EXPECT_EQ(last.find("020C"), std::string::npos) << listed;

    // F3: every entry goes
    Type(cmd, "BP _add_point\r");
    ASSERT_EQ(Brk.UsedCount, 2);
    Press(app, w, VK_F1 + 2);
    EXPECT_EQ(Brk.UsedCount, 0);
    EXPECT_EQ(w.lineCount, 1u);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

TEST_F(BreakWindowTest, SaveThenLoadBringsBackTheEntriesWithTheirStatesAndCommands) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    TBreakWindow& w = Breaks();
    Activate(kChildBreak);
    w.mouseState = kMouseIdle;
    app.frame->EnableCommands();
    // nothing saved: load beeps and sets nothing
    u32 beeps = owl_beep_count();
    Press(app, w, VK_F1 + 5);
    EXPECT_GT(owl_beep_count(), beeps);
    EXPECT_EQ(Brk.UsedCount, 0);

    Type(cmd, "BP _add_point,2\r");
    Type(cmd, "BP _main,4,R\r");
    Press(app, w, VK_F1 + 8);  // entry 2 disabled
    ASSERT_EQ(State(1), kBreakDisabled);
    Press(app, w, VK_F1 + 3);  // F4: save
    ASSERT_NE(SymStore.SavedBreakpoints, kNoName);
    Press(app, w, VK_F1 + 2);  // F3: all gone
    ASSERT_EQ(Brk.UsedCount, 0);
    w.SendMessage(WM_KEYDOWN, VK_HOME);
    Press(app, w, VK_F1 + 5);  // F6: load
    ASSERT_EQ(Brk.UsedCount, 2);
    EXPECT_EQ(Brk.Slots[0].address, 0x20Cu);
    EXPECT_EQ(Brk.Slots[0].initial_pass_count, 2);
    EXPECT_EQ(State(0), kBreakEnabled);
    EXPECT_EQ(Brk.Slots[1].address, 0x248u);
    EXPECT_EQ(Brk.Slots[1].initial_pass_count, 4);
    EXPECT_EQ(State(1), kBreakDisabled);
    EXPECT_NE(Line(w, 2).find("    4 :R"), std::string::npos) << Lines(w);
    EXPECT_EQ(w.CursorLine(), 2u);  // the cursor on the last entry loaded
    Type(cmd, "BP\r");
    EXPECT_NE(Cells(cmd).find(" 2  D  0248"), std::string::npos) << Cells(cmd);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

// Breakpoints saved at the last exit come back: the load of the program named
// at start keeps the saved set (so 設定のﾛｰﾄﾞ is there to bring it back), and an
// exit with the table empty writes the same set again.
TEST_F(BreakWindowTest, BreakpointsSavedAtTheLastExitComeBackAfterTheStartsLoad) {
  const std::string saved = "E add_point,2\r\nD main,4\r\n";
  std::string project = project_text();
  project.insert(project.find("%BRK\r\n") + 6, saved);
  folder.Write("qqn80.qpj", project);
  std::strcpy(Cmd.StartupArgs, " DEMO.HEX ");
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_EQ(Sw.StartupProgramGiven, 1);
    TBreakWindow& w = Breaks();
    Activate(kChildBreak);
    w.mouseState = kMouseIdle;
    app.frame->EnableCommands();
    EXPECT_EQ(app.frame->GetMenu().GetMenuState(466) & MF_GRAYED, 0u);
    Press(app, w, VK_F1 + 5);  // F6: load
    ASSERT_EQ(Brk.UsedCount, 2);
    EXPECT_EQ(Brk.Slots[0].address, 0x20Cu);
    EXPECT_EQ(State(1), kBreakDisabled);
    Press(app, w, VK_F1 + 2);  // F3: all gone
    ASSERT_EQ(Brk.UsedCount, 0);
    Frame.ExitWithoutAsking = 1;
    app.frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(app.frame->IsCreated());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
  const std::string after = folder.Read("qqn80.qpj");
  EXPECT_NE(after.find("%BRK\r\n" + saved + "%OPT"), std::string::npos) << after;
}

TEST_F(BreakWindowTest, HardwareRowsOpenTheirDialogsAndTheCursorFollowsTheList) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_NE(::Run.TraceHwLevel, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    TBreakWindow& w = Breaks();
    Activate(kChildBreak);
    w.mouseState = kMouseIdle;
    const auto saved_event_dialog = AppDialogs.eventDialog;
    AppDialogs.eventDialog = [](TWindow& parent) { return dlg_event_show(&parent); };
    Type(cmd, "BP _add_point\r");
    Type(cmd, "EV 1,A=_total,S=MW,C=3\r");
    Type(cmd, "BH 1\r");
    ASSERT_EQ(w.lineCount, 4u) << Lines(w);
    EXPECT_EQ(Line(w, 2).substr(0, 3), " BH") << Lines(w);
    EXPECT_NE(Line(w, 3).find("EV1"), std::string::npos) << Lines(w);
    EXPECT_EQ(w.CursorLine(), 3u);  // an event changed: the cursor on the last line
    // a breakpoint set with hardware rows below: the cursor on it, not on them
    Type(cmd, "BP _main\r");
    ASSERT_EQ(w.lineCount, 5u) << Lines(w);
    EXPECT_EQ(w.CursorLine(), 2u);

    // Ins: a breakpoint through the dialog lands the cursor on it, above the hardware rows
    w.GoToLine(4);
    bool opened = false;
    when_running<BreakPointDialog>(opened, [](BreakPointDialog& d) {
      d.address->SetText("_main+4");
      d.pass->SetText("2");
      d.okButton->Click();
    });
    w.SendMessage(WM_KEYDOWN, VK_INSERT);
    EXPECT_TRUE(opened);
    Settle(app);
    ASSERT_EQ(Brk.UsedCount, 3);
    ASSERT_EQ(w.lineCount, 6u) << Lines(w);
    EXPECT_EQ(w.CursorLine(), 3u) << Lines(w);
    EXPECT_EQ(Line(w, 3).substr(0, 13), "  3  E  024C ") << Lines(w);
    Press(app, w, VK_DELETE);
    ASSERT_EQ(Brk.UsedCount, 2);

    // the menu follows the window's enablers: while the target runs the
    // hardware-break (465) and event (510) dialogs stay, and their keys open
    // them without the busy error; the software entries' commands are grey
    Activate(kChildBreak);
    w.mouseState = kMouseIdle;
    TMenu menu = app.frame->GetMenu();
    ASSERT_TRUE(menu.HasItem(461));
    for (u16 state : {u16(0), u16(kExecRunning)}) {
      SCOPED_TRACE(state);
      run_set_execution_state(state);
      app.frame->EnableCommands();
      for (u32 id : {465u, 510u}) EXPECT_EQ(menu.GetMenuState(id) & MF_GRAYED, 0u) << id;
      for (u32 id : {461u, 462u, 463u, 464u})
        EXPECT_EQ(menu.GetMenuState(id) & MF_GRAYED, state != 0 ? MF_GRAYED : 0u) << id;
    }
    // the window refreshed while the dialog has the conditions cleared (the
    // run's first heartbeat does it) shows no hardware rows; Cancel brings them back
    when_running<TBHDlg>(opened, [](TBHDlg& d) {
      win_refresh_views();
      d.cancelButton->Click();
    });
    w.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_TRUE(opened);
    EXPECT_EQ(w.lineCount, 5u) << Lines(w);
    when_running<TTrgDlg>(opened, [](TTrgDlg& e) {
      win_refresh_views();
      e.cancelButton->Click();
    });
    w.SendMessage(WM_KEYDOWN, VK_F1 + 7);
    EXPECT_TRUE(opened);
    EXPECT_EQ(w.lineCount, 5u) << Lines(w);
    EXPECT_EQ(Co.PendingError, 0);
    run_set_execution_state(0);

    // F9 on the hardware break's row: its dialog; Cancel posts nothing
    w.GoToLine(3);
    when_running<TBHDlg>(opened, [](TBHDlg& d) { d.cancelButton->Click(); });
    w.SendMessage(WM_KEYDOWN, VK_F1 + 8);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Co.Key.key_code, 0);
    // Del on the event's row: the event dialog on event 1; OK redraws the list
    w.GoToLine(4);
    u16 shown = 9;
    when_running<TTrgDlg>(opened, [&shown](TTrgDlg& e) {
      shown = u16(e.tab->GetSel());
      e.okButton->Click();
    });
    w.SendMessage(WM_KEYDOWN, VK_DELETE);
    EXPECT_TRUE(opened);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Co.Key.key_code, key_word(PseudoKey::BreakWindowAction));
    EXPECT_EQ(Co.Request.p1, kBreakRowNoChange);
    Settle(app);
    EXPECT_EQ(Brk.UsedCount, 2);  // no software entry was touched
    EXPECT_EQ(w.lineCount, 5u);
    // F7 the hardware-break dialog, F8 the event dialog, whatever the cursor
    w.GoToLine(1);
    when_running<TBHDlg>(opened, [](TBHDlg& d) { d.cancelButton->Click(); });
    w.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_TRUE(opened);
    when_running<TTrgDlg>(opened, [](TTrgDlg& e) { e.cancelButton->Click(); });
    w.SendMessage(WM_KEYDOWN, VK_F1 + 7);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Co.Key.key_code, 0);
    // the OK of the hardware-break dialog takes event 1 out of the break
    when_running<TBHDlg>(opened, [](TBHDlg& d) {
      d.conditions[0]->Click();
      d.okButton->Click();
    });
    w.SendMessage(WM_COMMAND, 465);
    EXPECT_TRUE(opened);
    Settle(app);
    EXPECT_EQ(w.lineCount, 3u) << Lines(w);
    AppDialogs.eventDialog = saved_event_dialog;
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

TEST_F(BreakWindowTest, TheAddLimitCountsSoftwareEntriesNotTheHardwareRows) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "EV 1,A=_total,S=MW,C=3\r");
    Type(cmd, "BH 1\r");
    TBreakWindow& w = Breaks();
    Activate(kChildBreak);
    w.mouseState = kMouseIdle;
    TMenu menu = app.frame->GetMenu();
    // 61 entries and two hardware rows: 64 lines, and still room for two more
    for (u32 i = 0; i < 61; ++i) brk_set(0x200 + i, 1, false);
    w.Refresh();
    ASSERT_EQ(w.lineCount, 64u) << Lines(w);
    app.frame->EnableCommands();
    EXPECT_EQ(menu.GetMenuState(461) & MF_GRAYED, 0u);
    bool opened = false;
    when_running<BreakPointDialog>(opened, [](BreakPointDialog& d) {
      d.address->SetText("261");
      d.okButton->Click();
    });
    w.SendMessage(WM_KEYDOWN, VK_INSERT);
    EXPECT_TRUE(opened);
    Settle(app);
    ASSERT_EQ(Brk.UsedCount, 62);
    EXPECT_EQ(w.CursorLine(), 62u);  // on the new entry, above the hardware rows
    brk_set(0x262, 1, false);
    w.Refresh();
    // 63: the table is full, Ins beeps and opens nothing
    app.frame->EnableCommands();
    EXPECT_EQ(menu.GetMenuState(461) & MF_GRAYED, MF_GRAYED);
    const u32 beeps = owl_beep_count();
    when_running<BreakPointDialog>(opened, [](BreakPointDialog& d) { d.cancelButton->Click(); });
    w.SendMessage(WM_KEYDOWN, VK_INSERT);
    Tick(app);  // the armed timer finds no dialog
    EXPECT_FALSE(opened);
    EXPECT_GT(owl_beep_count(), beeps);
    EXPECT_EQ(Brk.UsedCount, 63);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

}  // namespace
