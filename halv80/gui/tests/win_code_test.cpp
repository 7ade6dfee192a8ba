// The code and command windows and the heartbeat in the window program,
// against the simulated emulator with the demo program loaded: the code
// window follows the program counter after a trace and after a free run that
// stops at a breakpoint (noticed by the heartbeat), its actions set a
// breakpoint and run to the cursor, the command window's history and paste,
// the heartbeat's status bar and system-error box, a hung target's question,
// and the exit: asked, cancelled, without the question, a failed save.
#include "halv80/gui/win_requests.h"
#include "halv80/gui/win_code.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "halv80/engine/key_input.h"
#include "halv80/engine/brk_table.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/testing/simulated_emulator.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/win_side.h"
#include "halv80/gui/app_bars.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/dlg_codeline.h"
#include "halv80/gui/dlg_find.h"
#include "halv80/gui/dlg_inswatch.h"
#include "halv80/gui/win_command.h"
#include "halv80/symbols/fmt_rows.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_state_file.h"
#include "halv80/version.h"
#include "platform/device/dev_driver.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_system.h"
#include "platform/owl/tests/owl_test_app.h"

namespace {

TEST(CodeWindowFixTest, RequestNineSendsPositionsOutsideTheFixedRangeToTheOtherWindow) {
  owl_test_app();
  reset_engine_state();
  frame_reset_state();
  TMDIClient client;
  auto* primary = new TCODEWindow(client, host_utf8_to_cp932("コード"));
  auto* second = new TCODEWindow(client, host_utf8_to_cp932("コード-1"));
  ASSERT_EQ(primary->windowIndex, kChildCode);
  ASSERT_EQ(second->windowIndex, kChildCode1);
  Frame.Children.windows[kChildCode] = primary;
  Frame.Children.windows[kChildCode1] = second;
  ASSERT_EQ(primary->OtherCodeWindow(), second);
  const struct {
    u16 current, other;  // fix modes
    u32 otherFile, nesting, pc;
    u16 answer;
  } cases[] = {
      {kFixNone, kFixNone, 1, 3, 0x300, 0},
      {kFixFile, kFixOther | kFixFile, 0, 0, 0x250, 0},  // inside the fixed file: the fixing window
      {kFixFile, kFixOther | kFixFile, 0, 0, 0x400, 1},  // outside: the other one
      {kFixOther | kFixFunction, kFixFunction, 0, 0, 0x250, 1},
      {kFixOther | kFixFunction, kFixFunction, 0, 0, 0x2FF, 1},
      {kFixOther | kFixFunction, kFixFunction, 0, 0, 0x300, 0},  // the range's end is outside
      {kFixFlip, kFixFlip, 1, 0, 0x250, 1},
      {kFixFlip, kFixFlip, 0, 2, 0x250, 1},
      {kFixFlip, kFixFlip, 0, 0, 0x250, 0},
      {kFixFlip, kFixFlip, 1, 0x1000, 0x250, 0},  // the special nesting value keeps the window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.pc);
    primary->fixMode = c.current;
    second->fixMode = c.other;
    primary->fixStart = second->fixStart = 0x200;
    primary->fixEnd = second->fixEnd = 0x300;
    EXPECT_EQ(primary->MayShowPosition(c.otherFile, c.nesting, c.pc), c.answer);
  }
  // captions: the fixing window shows its suffix, the other none, the second one ends "-1"
  primary->captionBase = "demo.c";
  second->captionBase = "demo.c";
  primary->fixMode = kFixFile;
  primary->fixSuffix = "[demo]";
  second->fixMode = kFixOther | kFixFile;
  second->fixSuffix = "[other]";
  primary->SetCaption();
  second->SetCaption();
  EXPECT_EQ(primary->GetCaption(), "demo.c[demo]");
  EXPECT_EQ(second->GetCaption(), "demo.c-1");
  // after a program load both drop their modes and the other forgets its view
  second->viewSnapshot.valid = 1;
  Frame.Children.consoleWindow = primary;
  primary->ProgramLoaded();
  EXPECT_EQ(primary->fixMode, kFixNone);
  EXPECT_EQ(second->fixMode, kFixNone);
  EXPECT_EQ(second->viewSnapshot.valid, 0);
  frame_reset_state();
}

class CodeWindowTest : public GuiBoardTest {
 protected:
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static TCODEWindow& CodeWindow() { return *static_cast<TCODEWindow*>(Frame.Children.consoleWindow); }
  // The demo program with its line table and source in the folder.
  void UseLineProgram() {
    for (const char* name : {"demo.hex", "demo.sym", "demo.lin", "demo.MAP", "demo.src"})
      std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / "load_lines" / name,
                                 folder.dir() / name, std::filesystem::copy_options::overwrite_existing);
  }
  // The line program loaded, the program counter on main, the code window in
  // the source view.
  static void ShowMainAsSource(TMDIApp& app) {
    Type(CommandWindow(), "L demo.hex\r");
    Type(CommandWindow(), "PC=main\r");
    ASSERT_NE(SymModules.ModuleCount, 0) << Cells(CommandWindow());
    if (Lst.ListingMode != kListingSource) {
      CodeWindow().SendMessage(WM_COMMAND, 445);  // to the source view
      Tick(app, 2);
    }
    ASSERT_EQ(Lst.ListingMode, kListingSource) << Cells(CodeWindow());
  }
  static std::string Hex4(u32 v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", unsigned(v & 0xFFFF));
    return t;
  }

};

TEST_F(CodeWindowTest, TheCodeWindowFollowsTheProgramCounterAndItsActionsSetBreaksAndRunToTheCursor) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_NE(Frame.Children.consoleWindow, nullptr);
    ASSERT_EQ(Frame.Children.consoleWindow, Frame.Children.windows[kChildCode]);
    TCMDWindow& cmd = CommandWindow();
    TCODEWindow& code = CodeWindow();
    // each line typed at the prompt, once the one before has ended
    for (const char* line : {"L demo.hex\r", "U 200\r"}) {
      Type(cmd, line);
      ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    }
    ASSERT_TRUE(Boxes.empty()) << Boxes.front();

    // trace: the program counter's row moves with it
    for (const char* line : {"PC=200\r", "T\r"}) {
      Type(cmd, line);
      ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    }
    const u16 after_trace = ::Run.Regs.pc;
    ASSERT_NE(after_trace, 0x200);
    int row = PcRow(code);
    ASSERT_GE(row, 0) << Cells(code);
    EXPECT_NE(Row(code, u16(row)).find(Hex4(after_trace)), std::string::npos) << Cells(code);

    // a breakpoint, then a free run that the heartbeat sees stop there
    Type(cmd, "BP _add_point\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    ASSERT_EQ(Brk.UsedCount, 1);
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);  // as the menu and the tool bar leave it
    ASSERT_TRUE(TickUntil(app, [&] { return (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target; }))
        << Cells(cmd);
    Tick(app, 2);
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    row = PcRow(code);
    ASSERT_GE(row, 0) << Cells(code);
    EXPECT_NE(Row(code, u16(row)).find(Hex4(target)), std::string::npos) << Cells(code);
    Type(cmd, "BC *\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    ASSERT_EQ(Brk.UsedCount, 0);

    // a click three rows below the program counter puts the engine's cursor there
    const u16 click_row = u16(row + 3);
    const u32 cursor_address = Lst.RowKey[click_row + 1];
    code.mouseState = 1;  // a click is armed
    code.SendMessage(WM_LBUTTONUP, 0, owl_make_long(u16(10 * code.CellWidth()), u16(click_row * code.CellHeight() + 1)));
    EXPECT_EQ(Lst.CodeCursorMode, 1u);
    EXPECT_EQ(Lst.CursorRow, click_row + 1);
    // a click in the margin of that row sets a breakpoint there, a second one takes it away
    for (u16 expected : {1, 0}) {
      code.mouseState = 1;
      code.SendMessage(WM_LBUTTONUP, 0, owl_make_long(1, u16(click_row * code.CellHeight() + 1)));
      ASSERT_EQ(Brk.UsedCount, expected);
      if (expected) {
        EXPECT_EQ(Brk.Slots[0].address, cursor_address);
      }
    }
    // F9 there sets a breakpoint at its address, a second F9 takes it away
    ui_post_run_action(RunAction::SoftwareBreak);
    Tick(app, 1);
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
    EXPECT_EQ(Brk.Slots[0].address, cursor_address);
    ui_post_run_action(RunAction::SoftwareBreak);
    Tick(app, 1);
    EXPECT_EQ(Brk.UsedCount, 0);
    // F7: come, the run to the cursor
    code.mouseState = 1;
    code.SendMessage(WM_LBUTTONUP, 0, owl_make_long(u16(10 * code.CellWidth()), u16(click_row * code.CellHeight() + 1)));
    ui_post_run_action(RunAction::Come);
    ASSERT_TRUE(
        TickUntil(app, [&] { return (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == cursor_address; }))
        << Cells(cmd);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
  EXPECT_TRUE(ran);
}

// Keys typed while the command side is busy reach it whole and in order:
// keys the user typed ahead come back as typed text, which a key pressed
// meanwhile follows (it cancels only text typed in for the user); and keys
// typed while the key before them is still in the engine's slot (the
// command side takes it once a request, a box or a dialog it waits for is
// done) wait their turn instead of writing over it, as do the run commands
// of the menus and the toolbar.
TEST_F(CodeWindowTest, KeysTypedWhileTheCommandSideIsBusyAreNeitherCancelledNorWrittenOver) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    ASSERT_TRUE(TickUntilPrompt(app));
    const auto press = [&](char c) {
      cmd.SendMessage(WM_KEYDOWN, u8(c));
      cmd.SendMessage(WM_CHAR, u8(c));
    };
    const struct {
      u16 typing_ahead;
      char prompt;  // the prompt after "PRMPT " and the keys "#\r"
    } cases[] = {{1, '#'}, {0, '>'}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.typing_ahead);
      Type(cmd, "PRMPT >\r");
      ASSERT_TRUE(TickUntilPrompt(app));
      std::strcpy(Keys.KeyText, "PRMPT ");
      Sup.TypedText = Keys.KeyText;
      Keys.TypingAhead = c.typing_ahead;
      press('#');
      press('\r');
      ASSERT_TRUE(TickUntilPrompt(app));
      EXPECT_EQ(Cmd.PromptChar, c.prompt) << Cells(cmd);
      Sup.TypedText = nullptr;
      Keys.TypingAhead = 0;
    }

    // the first key still in the engine's slot, and a box the command side
    // waits for holding the slot: the keys after it queue
    Type(cmd, "PRMPT >\r");
    ASSERT_TRUE(TickUntilPrompt(app));
    Co.Key.character = 'P';
    Co.PendingError = kErrStatusBase + 1;
    Type(cmd, "RMPT #\r");
    // a run command of a menu or the toolbar takes its turn too
    ui_post_run_action(RunAction::Step);
    EXPECT_EQ(Service.KeysWaiting.size(), 8u);
    EXPECT_EQ(Co.Key.character, 'P');
    EXPECT_EQ(Co.Key.key_code, 0);
    Co.PendingError = 0;
    ASSERT_TRUE(TickUntil(app, [] { return TMainWindow::EngineIdle() && Service.KeysWaiting.empty(); }));
    EXPECT_EQ(Cmd.PromptChar, '#') << Cells(cmd);
  });
  EXPECT_TRUE(ran);
}

TEST_F(CodeWindowTest, WhileTheTargetRunsTheStatusBarSaysSoAndTheHeartbeatSeesTheForcedStop) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    auto* status = dynamic_cast<TQNStatusBar*>(App.StatusBar);
    ASSERT_NE(status, nullptr);
    // a loop that never ends
    Type(cmd, "A 300\r");
    Type(cmd, "JR 300\r");
    Type(cmd, "\r");
    Type(cmd, "PC=300\r");
    ui_post_run_action(RunAction::Go);
    Tick(app, 1);
    ASSERT_NE(::Run.ExecutionState & kExecRunning, 0) << Cells(cmd);
    Tick(app, 12);
    EXPECT_EQ(host_cp932_to_utf8(status->GetText()), "   ターゲット実行中   ");
    if (::Run.TraceHwLevel != 0) {
      EXPECT_EQ(status->GetFieldText(kStatusFieldAddress).substr(0, 3), "030") << status->GetFieldText(kStatusFieldAddress);
    }
    // the running message stays while the target runs
    Tick(app, 60);
    EXPECT_EQ(host_cp932_to_utf8(status->GetText()), "   ターゲット実行中   ");
    // Esc, the forced break: the heartbeat sees the stop, the message goes
    ui_post_run_action(RunAction::ForceBreak);
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) == 0; })) << Cells(cmd);
    Tick(app, 6);
    EXPECT_NE(host_cp932_to_utf8(status->GetText()), "   ターゲット実行中   ");
    EXPECT_EQ(::Run.Regs.pc, 0x300);
    const int row = PcRow(CodeWindow());
    ASSERT_GE(row, 0) << Cells(CodeWindow());
    EXPECT_NE(Row(CodeWindow(), u16(row)).find("0300"), std::string::npos) << Cells(CodeWindow());
  });
  EXPECT_TRUE(ran);
}

TEST_F(CodeWindowTest, TheLineNumberAndExpressionDialogsHandTheirTextsToTheEngine) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    TCODEWindow& code = CodeWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "U 200\r");
    // an address the engine refuses keeps the dialog open; a good one moves the pane
    std::vector<u16> failures;
    QTimer::singleShot(0, [&] {
      CodeLineDialog* d = CodeLineDialog::Current;
      if (!d) return;
      d->edit->SetText("zz!");
      d->SendMessage(WM_COMMAND, 1);
      failures.push_back(Co.PendingError);
      Co.PendingError = 0;
      d->edit->SetText("250");
      d->SendMessage(WM_COMMAND, 1);
    });
    code.SendMessage(WM_COMMAND, 446);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0], 0);
    EXPECT_EQ(Lst.RowKey[lst_pane_top()] & 0xFFFF, 0x250u) << Cells(code);
    EXPECT_NE(Row(code, 0).find("0250"), std::string::npos) << Cells(code);
    EXPECT_EQ(code.GetScrollPos(), 0x250 * 1000 / 0xFFFF);  // the thumb follows the pane

    Tick(app, 2);
  });
  EXPECT_TRUE(ran);
}

// After the line dialog the cursor stands on the line, or the address, asked
// for, wherever it stood before: F9 then sets the breakpoint there.
TEST_F(CodeWindowTest, TheLineDialogPutsTheCursorOnTheLineOrAddressAskedFor) {
  UseLineProgram();
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    TCODEWindow& code = CodeWindow();
    ASSERT_NO_FATAL_FAILURE(ShowMainAsSource(app));
    // the dialog with `text`; the error its OK left, when it stayed open (then cancelled)
    const auto go_to = [&](const char* text) {
      u16 error = 0;
      QTimer::singleShot(0, [text, &error] {
        if (CodeLineDialog* d = CodeLineDialog::Current) {
          d->edit->SetText(text);
          d->SendMessage(WM_COMMAND, 1);
          if (CodeLineDialog::Current == d) {
            error = Co.PendingError;
            Co.PendingError = 0;
            d->SendMessage(WM_COMMAND, 2);
          }
        }
      });
      code.SendMessage(WM_COMMAND, 446);
      Tick(app, 1);
      return error;
    };
    // the cursor somewhere down the pane first, by a click
    const auto click_row = [&](u16 row) {
      code.mouseState = 1;
      code.SendMessage(WM_LBUTTONUP, 0, owl_make_long(u16(10 * code.CellWidth()), u16(row * code.CellHeight() + 1)));
      ASSERT_EQ(Lst.CursorRow, row + 1);
    };
    const auto f9_sets_a_break_at = [&](u32 address) {
      ui_post_run_action(RunAction::SoftwareBreak);
      Tick(app, 1);
      ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
      EXPECT_EQ(Brk.Slots[0].address, address) << Cells(cmd);
      Type(cmd, "BC *\r");
    };

    for (const u16 line : {u16(20), u16(28), u16(14)}) {
      SCOPED_TRACE(line);
      click_row(4);
      EXPECT_EQ(go_to(std::to_string(line).c_str()), 0);
      ASSERT_NE(Lst.CursorRow, kNoRow);
      EXPECT_EQ(Lst.RowKey[Lst.CursorRow] & 0xFFFF, line) << Cells(code);
      EXPECT_NE(Row(code, u16(Lst.CursorRow - 1)).find(std::to_string(line)), std::string::npos) << Cells(code);
      u16 address = 0;
      ASSERT_EQ(sym_address_from_line(Lst.SourceFile, line, address), line);
      f9_sets_a_break_at(address);
    }
    // a line past the file's end: the dialog says so and stays; nothing moves
    const u32 top_key = Lst.RowKey[lst_pane_top()];
    const u16 cursor = Lst.CursorRow;
    EXPECT_NE(go_to("200"), 0);
    EXPECT_EQ(Lst.RowKey[lst_pane_top()], top_key);
    EXPECT_EQ(Lst.CursorRow, cursor);

    // the assembler view: the cursor on the address, the pane's first row
    code.SendMessage(WM_COMMAND, 445);
    Tick(app, 2);
    ASSERT_EQ(Lst.ListingMode, kListingAssembly) << Cells(code);
    click_row(6);
    EXPECT_EQ(go_to("250"), 0);
    EXPECT_EQ(Lst.CursorRow, lst_pane_top());
    EXPECT_EQ(Lst.RowKey[Lst.CursorRow] & 0xFFFF, 0x250u) << Cells(code);
    f9_sets_a_break_at(0x250);
  });
  EXPECT_TRUE(ran);
}

TEST_F(CodeWindowTest, WatchFallsBackToTheExpressionDialogInSourceView) {
  UseLineProgram();
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCODEWindow& code = CodeWindow();
    ASSERT_NO_FATAL_FAILURE(ShowMainAsSource(app));
    // the engine's cursor on a line's first character, a blank or a brace
    int row = -1;
    for (u16 r = 0; r < code.rows && row < 0; ++r) {
      const std::string text = Row(code, r);
      if (text.size() > 5 && (text[5] == '{' || text[5] == '}')) row = r;
    }
    ASSERT_GE(row, 0) << Cells(code);
    code.mouseState = 1;
    code.SendMessage(WM_LBUTTONUP, 0, owl_make_long(u16(5 * code.CellWidth() + 1), u16(row * code.CellHeight() + 1)));
    // watch: the engine cannot take the word at its cursor, the dialog asks
    // for the expression, which becomes a watch and goes into the history;
    // a text the engine refuses is told on the status bar while the dialog
    // asks again
    ASSERT_EQ(FmtRows.WatchCount, 0);
    auto* bar = dynamic_cast<TQNStatusBar*>(Frame.Children.mainFrame->DecorationById(32040));
    ASSERT_NE(bar, nullptr);
    bar->SetStatus("", kStatusNormal);
    int asked = 0;
    std::string first_told, told;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      InsWatchString* d = InsWatchString::Current;
      if (!d) return;
      ++asked;
      if (asked == 1) first_told = host_cp932_to_utf8(bar->GetFieldText(kStatusFieldMessage));
      if (asked == 2) told = host_cp932_to_utf8(bar->GetFieldText(kStatusFieldMessage));
      bar->SetStatus("", kStatusNormal);
      d->combo->SetText(asked == 1 ? "no_such_name" : asked == 2 ? "i" : "");
      d->SendMessage(WM_COMMAND, 1);
    });
    answer.start(5);
    code.SendMessage(WM_COMMAND, 422);
    answer.stop();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(first_told, "") << "the word at the cursor gives way to the dialog without a message";
    EXPECT_EQ(told, "ウォッチの設定ができません");
    EXPECT_EQ(FmtRows.WatchCount, 1);
    ASSERT_FALSE(Frame.Histories[2].empty());
    EXPECT_EQ(Frame.Histories[2].front(), "i");
    // Cancel ends the command without a change
    QTimer::singleShot(0, [&] {
      if (InsWatchString* d = InsWatchString::Current) d->SendMessage(WM_COMMAND, 2);
    });
    code.SendMessage(WM_COMMAND, 422);
    EXPECT_EQ(FmtRows.WatchCount, 1);
    EXPECT_EQ(Sup.SuppressOnce, 0);
  });
  EXPECT_TRUE(ran);
}

// A program named on the command line is loaded at the first paint: the code
// window lists it, and Reload is offered.
TEST_F(CodeWindowTest, AProgramOnTheCommandLineFillsTheCodeWindowAndEnablesReload) {
  UseLineProgram();
  std::strcpy(Cmd.StartupArgs, " DEMO.HEX ");
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_EQ(Sw.StartupProgramGiven, 1);
    ASSERT_NE(SymModules.ModuleCount, 0);
    Tick(app, 2);
    TCODEWindow& code = CodeWindow();
    EXPECT_NE(Cells(code).find("main"), std::string::npos) << Cells(code);
    app.frame->EnableCommands();
    EXPECT_EQ(app.frame->GetMenu().GetMenuState(407) & MF_GRAYED, 0u);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
  EXPECT_TRUE(ran);
}

TEST_F(CodeWindowTest, WithAFixedFunctionStopsOutsideItShowInTheSecondCodeWindow) {
  UseLineProgram();
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    auto* primary = dynamic_cast<TCODEWindow*>(Frame.Children.windows[kChildCode]);
    auto* second = dynamic_cast<TCODEWindow*>(Frame.Children.windows[kChildCode1]);
    ASSERT_TRUE(primary && second);
    if (second->IsIconic()) second->ShowWindow(SW_RESTORE);
    primary->MakeCurrent();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "PC=main\r");
    if (Lst.ListingMode != kListingSource) {
      primary->SendMessage(WM_COMMAND, 445);
      Tick(app, 2);
    }
    ASSERT_EQ(Lst.ListingMode, kListingSource);
    // fix the function that holds the PC on the primary window
    primary->SendMessage(WM_COMMAND, 452);
    ASSERT_EQ(primary->fixMode, kFixFunction);
    EXPECT_EQ(second->fixMode, kFixOther | kFixFunction);
    EXPECT_EQ(primary->fixSuffix, "[main()]");
    EXPECT_NE(primary->GetCaption().find("[main()]"), std::string::npos) << primary->GetCaption();
    // a stop in another function shows in the second window, which becomes current
    Type(cmd, "BP add_point\r");
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(TickUntil(app, [&] { return (::Run.ExecutionState & kExecRunning) == 0 &&
                                            Frame.Children.consoleWindow == second; }))
        << Cells(cmd);
    EXPECT_EQ(primary->viewSnapshot.valid, 1);
    // its caption names the file it shows, as the primary one's did
    ASSERT_NE(primary->captionBase, "");
    EXPECT_EQ(second->GetCaption(), primary->captionBase + "-1");
    // back inside main: the primary window takes over again with its saved view
    Type(cmd, "BC *\r");
    Type(cmd, "PC=main\r");
    Type(cmd, "T\r");
    Tick(app, 2);
    EXPECT_EQ(Frame.Children.consoleWindow, primary) << Cells(cmd);
    // switched off by the same command; a program load drops the modes too
    primary->SendMessage(WM_COMMAND, 452);
    EXPECT_EQ(primary->fixMode, kFixNone);
    EXPECT_EQ(second->fixMode, kFixNone);
  });
  EXPECT_TRUE(ran);
}

// The code menu's ﾌｧｲﾙ固定, 関数固定 and ﾌﾘｯﾌﾟ with a program loaded and
// stopped and the code window active: they need the second code window open
// (the template keeps it an icon); fixing also needs a stopped target.
TEST_F(CodeWindowTest, TheFixAndFlipCommandsAreThereWhileTheSecondCodeWindowIsOpen) {
  UseLineProgram();
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    ShowMainAsSource(app);
    auto* second = dynamic_cast<TCODEWindow*>(Frame.Children.windows[kChildCode1]);
    ASSERT_NE(second, nullptr);
    const struct {
      bool second_open, running;
      bool fix, flip;  // enabled
    } cases[] = {
        {false, false, false, false},
        {true, false, true, true},
        {true, true, false, true},
        {false, true, false, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "open " << c.second_open << " running " << c.running);
      if (second->IsIconic() == c.second_open) second->ShowWindow(c.second_open ? SW_RESTORE : SW_MINIMIZE);
      if (win_active_index() != kChildCode) win_activate_child(kChildCode);
      ASSERT_EQ(win_active_index(), kChildCode);
      ::Run.ExecutionState = c.running ? kExecRunning : kExecStopped;
      app.frame->EnableCommands();
      const TMenu menu = app.frame->GetMenu();
      for (u32 id : {451u, 452u}) EXPECT_EQ((menu.GetMenuState(id) & MF_GRAYED) == 0, c.fix) << id;
      EXPECT_EQ((menu.GetMenuState(453) & MF_GRAYED) == 0, c.flip);
      ::Run.ExecutionState = kExecStopped;
    }
  });
  EXPECT_TRUE(ran);
}

TEST(HistoryListTest, AnEnteredTextGoesToTheTopOnceAndThirtyEntriesAreKept) {
  std::vector<std::string> h;
  for (int i = 0; i < 31; ++i) win_push_history(h, "e" + std::to_string(i));
  ASSERT_EQ(h.size(), 30u);
  EXPECT_EQ(h.front(), "e30");
  EXPECT_EQ(h.back(), "e1");  // the 31st distinct entry pushed the oldest out
  win_push_history(h, "e5");
  EXPECT_EQ(h.size(), 30u);
  EXPECT_EQ(h.front(), "e5");
  EXPECT_EQ(std::count(h.begin(), h.end(), "e5"), 1);
  win_push_history(h, std::string(40, 'x'));
  EXPECT_EQ(h.front(), std::string(29, 'x'));
}

TEST_F(CodeWindowTest, CommandHistoryPasteAndTheHeartbeatsStatusBar) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "R\r");
    Type(cmd, "VER\r");

    // Shift+F2 from the menu: the history dialog lists the lines numbered,
    // and Enter takes the selected one onto the command line
    std::vector<std::string> listed;
    int selected = -1;
    QTimer::singleShot(0, [&] {
      HistSymExtDialog* d = HistSymExtDialog::Current;
      if (!d) return;
      listed = d->items;
      selected = d->selected;
      d->SendMessage(WM_KEYDOWN, VK_RETURN);
    });
    cmd.SendMessage(WM_COMMAND, 484);
    ASSERT_GE(listed.size(), 2u) << Cells(cmd);
    char first[8];
    std::snprintf(first, sizeof first, "%3u: ", unsigned(listed.size()));
    EXPECT_EQ(listed.front().substr(0, 5), first);
    EXPECT_EQ(listed.back().substr(0, 5), "  1: ");
    EXPECT_EQ(selected, int(listed.size()) - 1);
    // the oldest line at the top, the newest last and selected
    EXPECT_EQ(listed.back(), "  1: VER");
    EXPECT_EQ(listed[listed.size() - 2], "  2: R");
    // the chosen line stands on the command line: Enter runs it
    Type(cmd, "\r");
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();

    // paste: the clipboard's lines are typed as keys; the buffer goes once typed
    QApplication::clipboard()->setText("VER\n");
    cmd.SendMessage(WM_COMMAND, 409);
    EXPECT_TRUE(win_paste_pending());
    Tick(app, 3);
    EXPECT_FALSE(win_paste_pending());
    EXPECT_NE(Cells(cmd).find(kProductName), std::string::npos) << Cells(cmd);

    // a status message stays 50 ticks, then the console windows' key hint comes back
    auto* status = dynamic_cast<TQNStatusBar*>(App.StatusBar);
    ASSERT_NE(status, nullptr);
    Co.PendingError = u16(kErrStatusBase + 88);
    Tick(app, 1);
    EXPECT_EQ(host_cp932_to_utf8(status->GetText()), "    ステップ実行中    ");
    EXPECT_EQ(Co.PendingError, 0);
    StatusHint = kHintBit | 10;
    Tick(app, 49);
    EXPECT_EQ(host_cp932_to_utf8(status->GetText()), "    ステップ実行中    ");
    Tick(app, 4);
    EXPECT_EQ(status->GetText(), "1:Module 2:OptWin 3:SrcSW 4:Search 5:Go 6:Inspct 7:Come 8:Trace 9:Break 10:Step");

    // a system error: the box asks whether to re-initialise; No goes on
    Answers = {kBoxAnswerNo};
    Co.PendingError = 801;
    Tick(app, 1);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "System Error|ﾀｰｹﾞｯﾄの電源を確認してください\nQUENDAR-RZ7を初期化してもよいですか？");
    EXPECT_EQ(Co.PendingError, 0);
    Type(cmd, "VER\r");
    EXPECT_NE(Cells(cmd).find(kProductName), std::string::npos);
    // Yes re-initialises the emulator, and the debugger goes on
    Answers = {kBoxAnswerYes};
    Co.PendingError = 801;
    Tick(app, 1);
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Co.PendingError, 0);
    EXPECT_EQ(Sup.StartupFailure, 0);
    EXPECT_EQ(Hb.errorBoxOpen, 0);
    Type(cmd, "R\r");
    Type(cmd, "VER\r");
    EXPECT_NE(Cells(cmd).find(kProductName), std::string::npos);
    EXPECT_EQ(Boxes.size(), 2u) << Boxes.back();
  });
  EXPECT_TRUE(ran);
}

// A step that never comes back (a HALT) asks once, in the system error's box,
// whether to re-initialise the emulator; after Yes the code window shows the
// program counter's row where the emulator put it, and commands go on.
TEST_F(CodeWindowTest, AHungTargetAsksOnceWhetherToReinitialise) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "A 300\r");
    Type(cmd, "HALT\r");
    Type(cmd, "\r");
    Type(cmd, "PC=300\r");
    Answers = {kBoxAnswerYes};
    Type(cmd, "T\r");
    ASSERT_TRUE(TickUntil(app, [] { return !Boxes.empty() && Co.WaitKind == kWaitKey; })) << Cells(cmd);
    Tick(app, 3);
    EXPECT_EQ(Boxes, (std::vector<std::string>{
                         "System Error|ﾀｰｹﾞｯﾄCPUがﾊﾝｸﾞｱｯﾌﾟしました\nQUENDAR-RZ7を初期化してもよいですか？"}));
    EXPECT_EQ(Hb.errorBoxOpen, 0);
    const int row = PcRow(CodeWindow());
    ASSERT_GE(row, 0) << Cells(CodeWindow());
    EXPECT_NE(Row(CodeWindow(), u16(row)).find(Hex4(::Run.Regs.pc)), std::string::npos)
        << Hex4(::Run.Regs.pc) << "\n" << Cells(CodeWindow());
    Type(cmd, "VER\r");
    EXPECT_NE(Cells(cmd).find(kProductName), std::string::npos) << Cells(cmd);
    EXPECT_EQ(Boxes.size(), 1u) << Boxes.back();
  });
  EXPECT_TRUE(ran);
}

// EXIT asks; Cancel leaves the debugger as it was, taking commands and keys.
// EXIT ! closes without the question, runs the command side's exit path and
// writes what the engine keeps.
TEST_F(CodeWindowTest, ExitCancelledGoesOnAndExitWithAnExclamationMarkDoesNotAsk) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Answers = {kBoxAnswerCancel};
    Type(cmd, "EXIT\r");
    QApplication::processEvents();  // the close the request posted
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Exit QUENDAR|ＱＵＥＤＮＡＲを終了します"}));
    ASSERT_TRUE(app.frame->IsCreated());
    // commands, keys and the heartbeat reach the command side again
    Type(cmd, "VER\r");
    EXPECT_NE(Cells(cmd).find(kProductName), std::string::npos) << Cells(cmd);
    Type(cmd, "PC=345\r");
    Tick(app, 2);
    EXPECT_EQ(::Run.Regs.pc, 0x345u);
    EXPECT_FALSE(std::filesystem::exists(folder.dir() / "ZER80.DAT"));

    Boxes.clear();
    Type(cmd, "EXIT !\r");
    QApplication::processEvents();
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    EXPECT_FALSE(app.frame->IsCreated());
    EXPECT_TRUE(win_command_side_exited());
    EXPECT_TRUE(std::filesystem::exists(folder.dir() / "ZER80.DAT"));
    EXPECT_EQ(Frame.ExitStatus, 0);
  });
  EXPECT_TRUE(ran);
}

// A save at exit that fails (ZER80.DAT a folder) is reported in a box and
// ends the run with status 1.
TEST_F(CodeWindowTest, ASaveAtExitThatFailsIsReported) {
  std::filesystem::create_directory(folder.dir() / "ZER80.DAT");
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Type(CommandWindow(), "EXIT !\r");
    QApplication::processEvents();
    EXPECT_FALSE(app.frame->IsCreated());
    EXPECT_EQ(Boxes, (std::vector<std::string>{"QUENDAR ERROR|Can't Write ZER80.DAT"}));
    EXPECT_EQ(Frame.ExitStatus, 1);
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// A click on the text of a source line moves the engine's cursor there (the
// line's text is read from the file, which is closed while the debugger waits).
TEST_F(CodeWindowTest, AClickOnTheTextOfASourceLineMovesTheCursorThere) {
  UseLineProgram();
  std::strcpy(Cmd.StartupArgs, " DEMO.HEX ");
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Tick(app, 10);
    TCODEWindow& code = CodeWindow();
    ASSERT_EQ(Lst.PaneShows, kListingSource) << Cells(code);
    ASSERT_NE(Lst.CursorRow, 14u);
    // window row 13 is screen row 14; column 15 is inside "    return v * v;"
    const u32 at = owl_make_long(u16(15 * code.CellWidth() + 1), u16(13 * code.CellHeight() + 1));
    code.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    code.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_EQ(Lst.CursorRow, 14u) << Cells(code);
    EXPECT_EQ(Lst.CodeCursorMode, 1u);
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// Runs `act` on the search dialog once its loop has started; counts openings.
void when_find_dialog(int& opened, std::function<void(FindDialog&)> act) {
  QTimer::singleShot(0, [&opened, act] {
    if (auto* d = dynamic_cast<FindDialog*>(TQNDialog::Running)) {
      ++opened;
      act(*d);
    }
  });
}

}  // namespace

// Text typed into the command window while the target runs free is kept
// when the run stops at a breakpoint: the line stands on the prompt after
// the stop and Enter runs it. The program waits for a flag byte that the test
// sets once the text is typed, so the typing always falls inside the run.
TEST_F(CodeWindowTest, TextTypedWhileTheTargetRunsIsKeptAcrossItsStopAtABreakpoint) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "EB 9000,0\r");  // the flag, in target RAM
    for (const char* line : {"A 300\r", "LD A,(9000)\r", "OR A\r", "JR Z,300\r", "NOP\r", "JR 306\r", "\r"})
      Type(cmd, line);
    Type(cmd, "PC=300\r");
    Type(cmd, "BP 306\r");  // the NOP after the wait
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
    ui_post_run_action(RunAction::Go);
    Tick(app, 1);
    ASSERT_NE(::Run.ExecutionState & kExecRunning, 0) << Cells(cmd);
    Type(cmd, "VER");  // a line begun while the target runs
    Tick(app, 2);
    ASSERT_NE(::Run.ExecutionState & kExecRunning, 0) << "the flag holds the program" << Cells(cmd);
    {
      auto turn = sim_->Hold();
      sim_->Board().PokeLogical(0x9000, 1);
    }
    ASSERT_TRUE(TickUntil(app, [] { return ::Run.ExecutionState == kExecStopped && ::Run.Regs.pc == 0x306; }))
        << Cells(cmd);
    Tick(app, 2);
    // the line stands on the prompt after the stop's report, still being
    // edited: Enter runs it
    Type(cmd, "\r");
    const std::string cells = Cells(cmd);
    const std::size_t stop = cells.rfind("Real Time Count");
    ASSERT_NE(stop, std::string::npos) << cells;
    const std::size_t line = cells.find(">VER", stop);
    ASSERT_NE(line, std::string::npos) << cells;
    EXPECT_NE(cells.find(kProductName, line), std::string::npos) << cells;
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
    Type(cmd, "BC *\r");
  });
  EXPECT_TRUE(ran);
}

// Find (482) and Find Next (483) in the command and code windows go through
// the search dialog, whose text and history the whole program shares; Find
// Next searches on without asking; a text that is not there is reported on
// the status bar.
TEST_F(CodeWindowTest, FindAndFindNextSearchTheCommandAndCodeWindowsThroughTheSearchDialog) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    TCODEWindow& code = CodeWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "U 200\r");
    Type(cmd, "VER\r");
    Type(cmd, "VER\r");
    auto* status = dynamic_cast<TQNStatusBar*>(App.StatusBar);
    ASSERT_NE(status, nullptr);
    Hb.HeartbeatEnable = 1;

    // the command window: its search goes backwards from the newest line
    win_activate_child(kChildCommand);
    Lst.CodeCursorMode = 0;
    int opened = 0;
    bool backwardOffered = false, backwardChecked = false;
    when_find_dialog(opened, [&](FindDialog& d) {
      backwardOffered = d.backward->IsWindowEnabled();
      backwardChecked = d.backward->GetCheck() == BF_CHECKED;
      d.combo->SetText(kProductName);
      d.okButton->Click();
    });
    cmd.SendMessage(WM_COMMAND, 482);
    Tick(app, 2);
    ASSERT_EQ(opened, 1);
    EXPECT_TRUE(backwardOffered);
    EXPECT_TRUE(backwardChecked);
    ASSERT_EQ(Co.Request.view.found, 1) << Cells(cmd);
    EXPECT_EQ(win_search_text(), kProductName);
    EXPECT_EQ(dlg_history(DlgHistory::Find).front(), kProductName);
    const u32 first = Co.Request.view.found_row;
    // the line the reply names holds the text, counted as the pane counts it
    const auto line_holds = [&](u32 row, const std::string& text) {
      std::string line;
      Co.Request.view.log_restart = 1;
      cmd.GetRowText(0, i32(row), line);
      return line.find(text) != std::string::npos;
    };
    EXPECT_TRUE(line_holds(first, kProductName));
    // Find Next: the line before, without the dialog
    when_find_dialog(opened, [](FindDialog& d) { d.cancelButton->Click(); });
    cmd.SendMessage(WM_COMMAND, 483);
    Tick(app, 2);
    EXPECT_EQ(opened, 1) << "Find Next asked again";
    ASSERT_EQ(Co.Request.view.found, 1);
    EXPECT_LT(Co.Request.view.found_row, first);
    EXPECT_TRUE(line_holds(Co.Request.view.found_row, kProductName));

    // a text the window does not hold: not found, on the status bar
    when_find_dialog(opened, [](FindDialog& d) {
      d.combo->SetText("no such text here");
      d.okButton->Click();
    });
    cmd.SendMessage(WM_COMMAND, 482);
    Tick(app, 3);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Co.Request.view.found, 0);
    EXPECT_EQ(host_cp932_to_utf8(status->GetFieldText(kStatusFieldMessage)),
              host_cp932_to_utf8(sup_pending_error_text(u16(kErrBusyBase + 1))));
    // Cancel searches nothing and says nothing
    Co.PendingError = 0;
    status->SetStatus("", kStatusNormal);
    when_find_dialog(opened, [](FindDialog& d) { d.cancelButton->Click(); });
    cmd.SendMessage(WM_COMMAND, 482);
    Tick(app, 3);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(status->GetFieldText(kStatusFieldMessage), "");

    // the code window: assembly rows are searched forwards only, from the cursor
    win_activate_child(kChildCode);
    code.mouseState = 1;  // a click on the top row puts the engine's cursor there
    code.SendMessage(WM_LBUTTONUP, 0, owl_make_long(u16(10 * code.CellWidth()), 1));
    ASSERT_EQ(Lst.CodeCursorMode, 1u);
    const u16 start = Lst.CursorRow;
    when_find_dialog(opened, [&](FindDialog& d) {
      backwardOffered = d.backward->IsWindowEnabled();
      d.combo->SetText("RET");
      d.okButton->Click();
    });
    code.SendMessage(WM_COMMAND, 482);
    Tick(app, 2);
    ASSERT_EQ(opened, 4);
    EXPECT_FALSE(backwardOffered);
    ASSERT_EQ(Co.Request.view.found, 1) << Cells(code);
    ASSERT_GT(Lst.CursorRow, start);
    EXPECT_NE(Row(code, u16(Lst.CursorRow - 1)).find("RET"), std::string::npos) << Cells(code);
    // Find Next: the next such row further down
    const u16 hit = Lst.CursorRow;
    const u32 hitAddress = Lst.RowKey[hit];
    code.SendMessage(WM_COMMAND, 483);
    Tick(app, 2);
    EXPECT_EQ(opened, 4) << "Find Next asked again";
    ASSERT_EQ(Co.Request.view.found, 1) << Cells(code);
    EXPECT_NE(Lst.RowKey[Lst.CursorRow], hitAddress) << Cells(code);
    EXPECT_NE(Row(code, u16(Lst.CursorRow - 1)).find("RET"), std::string::npos) << Cells(code);
  });
  EXPECT_TRUE(ran);
}

// The history and symbol lists (dialog 113) stand in the dialog frame:
// centred on the main window, OK, Cancel and Help with the list's help
// context, the Japanese caption; Cancel leaves the command line as it was.
TEST_F(CodeWindowTest, TheHistoryAndSymbolListsAreDialogsOfTheDialogFrame) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "VER\r");
    const struct {
      u32 command;
      const char* typed;
      const char* caption;
      u32 help;
    } cases[] = {{484, "", "ｺﾏﾝﾄﾞ履歴", 656}, {485, "ad", "ｼﾝﾎﾞﾙ拡張", 657}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.caption);
      Type(cmd, c.typed);
      std::string caption;
      std::vector<std::string> buttons;
      u32 help = 0;
      int count = 0;
      TRect placed, frame;
      owl_help_reset(false);
      QTimer::singleShot(0, [&] {
        HistSymExtDialog* d = HistSymExtDialog::Current;
        if (!d) return;
        caption = host_cp932_to_utf8(d->GetCaption());
        for (TButton* b : {d->okButton, d->cancelButton, d->helpButton})
          buttons.push_back(b ? host_cp932_to_utf8(b->GetText()) : "");
        count = d->list->GetCount();
        placed = d->GetWindowRect();
        frame = app.frame->GetWindowRect();
        d->helpButton->Click();
        help = owl_help_calls().empty() ? 0 : owl_help_calls().back().data;
        d->cancelButton->Click();
      });
      cmd.SendMessage(WM_COMMAND, c.command);
      EXPECT_EQ(caption, c.caption);
      EXPECT_EQ(buttons, (std::vector<std::string>{"了解", "ｷｬﾝｾﾙ", "ﾍﾙﾌﾟ(&H)"}));
      EXPECT_GT(count, 0);
      EXPECT_EQ(help, c.help);
      const TRect expected = dlg_centred_rect(placed, frame, owl_screen_size());
      EXPECT_EQ(placed.left, expected.left);
      EXPECT_EQ(placed.top, expected.top);
      // cancelled: the typed text is still the line; Enter with it erased runs nothing new
      for (std::size_t i = 0; i < std::strlen(c.typed); ++i) Type(cmd, "\b");
    }
    Type(cmd, "\r");
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
  EXPECT_TRUE(ran);
}
