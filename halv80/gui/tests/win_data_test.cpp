// The register, stack and backtrace windows against the simulated emulator
// with the demo program loaded: registers typed into the register window
// reach the target and the R command; the stack words and the backtrace
// follow the program into its functions; the backtrace's jump to a frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/gui/dlg_mementer.h"
#include "halv80/gui/dlg_register.h"
#include "halv80/gui/prj_layout.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/tests/dialog_running.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_memory.h"
#include "halv80/gui/win_register.h"
#include "halv80/gui/win_stack.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/owl_system.h"

namespace {

class DataWindowTest : public GuiBoardTest {
 protected:
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  void TearDown() override {
    Frame.ViewOptionWords = {};
    GuiBoardTest::TearDown();
  }
  // Child `index` active and shown (activating the active child would minimize it).
  static void Activate(u16 index) {
    if (win_active_index() != index) win_activate_child(index);
    ASSERT_FALSE(Frame.Children.windows[index]->IsIconic());
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static TCODEWindow& CodeWindow() { return *static_cast<TCODEWindow*>(Frame.Children.consoleWindow); }
  static TRegWindow& Registers() { return *dynamic_cast<TRegWindow*>(Frame.Children.windows[kChildRegister]); }
  static TStackWindow& Stack() { return *dynamic_cast<TStackWindow*>(Frame.Children.windows[kChildStack]); }
  static TBtraceWindow& Backtrace() { return *dynamic_cast<TBtraceWindow*>(Frame.Children.windows[kChildBacktrace]); }
  // Line `line` of a data window as it shows it.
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
  // The files `names` of the test program folder `from` in the project folder.
  void UseProgram(const char* from, std::initializer_list<const char*> names) {
    for (const char* name : names)
      std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / from / name, folder.dir() / name,
                                 std::filesystem::copy_options::overwrite_existing);
  }
  // `program` loaded with its loader-A debug file (as the start-up switch
  // -XI leaves the switches: C sources), the code window in the source view.
  static testing::AssertionResult LoadInSourceView(TMDIApp& app, const char* program) {
    TCMDWindow& cmd = CommandWindow();
    Sw.ToolchainKind = 3;
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Type(cmd, std::string("L ") + program + "\r");
    if (!TickUntilPrompt(app)) return testing::AssertionFailure() << "no prompt after L\n" << Cells(cmd);
    Type(cmd, "V\r");
    if (!TickUntil(app, [] { return Lst.ListingMode == kListingSource; }))
      return testing::AssertionFailure() << "no source view\n" << Cells(CodeWindow());
    return testing::AssertionSuccess();
  }
  // Runs to the next stop at `symbol` (a breakpoint there, taken away after),
  // each command typed at the prompt.
  static bool RunTo(TMDIApp& app, const char* symbol) {
    if (!TickUntilPrompt(app)) return false;
    Type(CommandWindow(), std::string("BP ") + symbol + "\r");
    if (!TickUntilPrompt(app) || Brk.UsedCount != 1) return false;
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    const bool stopped = TickUntil(app, [&] { return (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target; });
    Tick(app, 2);
    if (!TickUntilPrompt(app)) return false;
    Type(CommandWindow(), "BC *\r");
    return TickUntilPrompt(app) && stopped;
  }
};

std::string hex4(u32 v) {
  char t[8];
  std::snprintf(t, sizeof t, "%04X", unsigned(v & 0xFFFF));
  return t;
}

TEST_F(DataWindowTest, RegistersTypedIntoTheRegisterWindowReachTheTargetAndShowInR) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    Type(cmd, "PC=200\r");
    ASSERT_TRUE(RunTo(app, "_add_point")) << Cells(cmd);
    TRegWindow& reg = Registers();
    Activate(kChildRegister);
    reg.mouseState = kMouseIdle;
    ASSERT_EQ(reg.lineCount, 14u);
    EXPECT_NE(Line(reg, 11).find("PC  " + hex4(::Run.Regs.pc)), std::string::npos) << Lines(reg);

    // Enter on the PC line: the register dialog with its name and value; a
    // value the engine refuses keeps it open, a good one closes it
    for (int i = 0; i < 11; ++i) reg.SendMessage(WM_KEYDOWN, VK_DOWN);
    ASSERT_EQ(reg.CursorLine(), 11u);
    std::string label, start;
    u16 refused = 0;
    when_running<RegSetDialog>([&](RegSetDialog& d) {
      label = host_cp932_to_utf8(d.label->GetText());
      start = d.combo->GetText();
      d.combo->SetText("zz!");
      d.okButton->Click();
      refused = Co.PendingError;
      Co.PendingError = 0;
      d.combo->SetText("0x0250");
      d.okButton->Click();
    });
    reg.SendMessage(WM_CHAR, 0x0D);
    EXPECT_EQ(label, "PC レジスタ");
    EXPECT_EQ(start, "0x020C");
    EXPECT_NE(refused, 0);
    EXPECT_EQ(::Run.Regs.pc, 0x250);
    EXPECT_EQ(reg.valueHistory, (std::vector<std::string>{"0x0250", "zz!"}));
    EXPECT_NE(Line(reg, 11).find("0250"), std::string::npos) << Lines(reg);
    EXPECT_NE(Cells(CodeWindow()).find("0250"), std::string::npos) << Cells(CodeWindow());  // the code pane went to the new PC
    Type(cmd, "R\r");
    EXPECT_NE(Cells(cmd).find("P=0250"), std::string::npos) << Cells(cmd);

    // increment and decrement: the value text and "+1" / "-1"
    reg.SendMessage(WM_COMMAND, 456);
    EXPECT_EQ(::Run.Regs.pc, 0x251);
    reg.SendMessage(WM_COMMAND, 456);
    reg.SendMessage(WM_COMMAND, 457);
    EXPECT_EQ(::Run.Regs.pc, 0x251);
    Type(cmd, "R\r");
    EXPECT_NE(Cells(cmd).find("P=0251"), std::string::npos) << Cells(cmd);

    // initialise (F3) on BC
    Type(cmd, "BC=1234\r");
    ASSERT_EQ(::Run.Regs.bc, 0x1234);
    reg.Refresh();
    for (int i = 0; i < 10; ++i) reg.SendMessage(WM_KEYDOWN, VK_UP);
    ASSERT_EQ(reg.CursorLine(), 1u);
    reg.SendMessage(WM_KEYDOWN, VK_F1 + 2);
    EXPECT_EQ(::Run.Regs.bc, 0);
    EXPECT_NE(Line(reg, 1).find("BC  0000"), std::string::npos) << Lines(reg);

    // the flags line: the flag dialog's boxes follow the flag word and set it
    for (int i = 0; i < 12; ++i) reg.SendMessage(WM_KEYDOWN, VK_DOWN);
    ASSERT_EQ(reg.CursorLine(), 13u);
    const u16 before = reg_flag_dialog_word();
    bool z_shown = false;
    when_running<FlgSetDialog>([&](FlgSetDialog& d) {
      z_shown = d.Box(6)->GetCheck() == BF_CHECKED;
      EXPECT_EQ(d.Box(5), nullptr);
      d.Box(6)->SetCheck(BF_UNCHECKED);
      d.Box(0)->SetCheck(BF_CHECKED);
      d.Box(15)->SetCheck(BF_CHECKED);
      d.okButton->Click();
    });
    reg.SendMessage(WM_CHAR, 0x0D);
    EXPECT_EQ(z_shown, (before & 0x40) != 0);
    const u16 after = reg_flag_dialog_word();
    EXPECT_EQ(after & 0x40, 0);
    EXPECT_EQ(after & 0x01, 1);
    EXPECT_EQ(after & 0x8000, 0x8000);
    // increment is no flag operation; initialise clears F, F' and the interrupt state
    const u32 beeps = owl_beep_count();
    reg.SendMessage(WM_COMMAND, 456);
    EXPECT_GT(owl_beep_count(), beeps);
    EXPECT_EQ(reg_flag_dialog_word(), after);
    reg.SendMessage(WM_COMMAND, 455);
    EXPECT_EQ(reg_flag_dialog_word(), 0);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

TEST_F(DataWindowTest, TheRegisterCommandsRefuseTheLinesWithoutARegister) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    TRegWindow& reg = Registers();
    Activate(kChildRegister);
    reg.mouseState = kMouseIdle;
    // without a memory-management unit the MMU rows stay off
    reg.SendMessage(WM_COMMAND, 490);
    EXPECT_EQ(RegisterDisplayFlags() & 0x200, 0);
    EXPECT_EQ(reg.lineCount, 14u);
    // with one: an empty line 14, then its rows
    Cfg.MmuKind = kMmuBank;
    reg.SendMessage(WM_COMMAND, 490);
    ASSERT_EQ(RegisterDisplayFlags() & 0x200, 0x200);
    ASSERT_EQ(reg.lineCount, 18u);
    EXPECT_EQ(Line(reg, 14), "");
    const RegisterImage saved = ::Run.Regs;
    for (u32 line : {14u, 15u, 17u}) {
      reg.GoToLine(line);
      ASSERT_EQ(reg.CursorLine(), line);
      std::string name, value;
      EXPECT_FALSE(reg.GetCursorRegister(name, value));
      app.frame->EnableCommands();
      const TMenu menu = app.frame->GetMenu();
      for (u32 id : {454u, 455u, 456u, 457u, 458u, 459u, 460u})
        EXPECT_NE(menu.GetMenuState(id) & MF_GRAYED, 0u) << id << " line " << line;
      for (u32 id : {455u, 456u, 457u, 454u, 458u, 459u, 460u}) {
        const u32 beeps = owl_beep_count();
        reg.SendMessage(WM_COMMAND, id);
        EXPECT_GT(owl_beep_count(), beeps) << id << " line " << line;
      }
      // the columns' keys (F6, F7, F9) are refused as their grey items
      for (u32 vk : {u32(VK_F1 + 5), u32(VK_F1 + 6), u32(VK_F1 + 8)}) reg.SendMessage(WM_KEYDOWN, vk);
      EXPECT_EQ(RegisterDisplayFlags(), 0x200) << "line " << line;
      EXPECT_EQ(std::memcmp(&saved, &::Run.Regs, sizeof saved), 0) << "line " << line;
    }
    // on a register line the commands are there again
    reg.GoToLine(3);
    app.frame->EnableCommands();
    for (u32 id : {454u, 455u, 456u, 457u, 458u, 459u, 460u})
      EXPECT_EQ(app.frame->GetMenu().GetMenuState(id) & MF_GRAYED, 0u) << id;
    Cfg.MmuKind = kMmuNone;
    reg.Refresh();
    EXPECT_EQ(RegisterDisplayFlags() & 0x200, 0);
    EXPECT_EQ(reg.lineCount, 14u);
    // in the -! mode the register-changing commands are grey, and their keys refused too
    Sw.NoMonitorMode = 1;
    app.frame->EnableCommands();
    for (u32 id : {454u, 455u, 456u, 457u, 458u, 459u, 460u})
      EXPECT_NE(app.frame->GetMenu().GetMenuState(id) & MF_GRAYED, 0u) << id;
    for (u32 vk : {u32(VK_F1 + 5), u32(VK_F1 + 6), u32(VK_F1 + 8)}) reg.SendMessage(WM_KEYDOWN, vk);
    EXPECT_EQ(RegisterDisplayFlags(), 0);
    reg.SendMessage(WM_KEYDOWN, VK_F1 + 2);  // F3: initialise
    bool opened = false;
    when_running<RegSetDialog>([&](RegSetDialog& d) {
      opened = true;
      d.CmCancel();
    });
    reg.GoToLine(3);
    reg.SendMessage(WM_CHAR, 0x0D);  // Enter: no dialog
    EXPECT_FALSE(opened);
    reg.SendMessage(WM_COMMAND, 456);
    EXPECT_EQ(std::memcmp(&saved, &::Run.Regs, sizeof saved), 0);
    Sw.NoMonitorMode = 0;
    // while the target runs every command is refused
    ::Run.ExecutionState = kExecRunning;
    reg.SendMessage(WM_COMMAND, 456);
    EXPECT_EQ(::Run.Regs.hl, saved.hl);
    EXPECT_NE(Co.PendingError, 0);
    Co.PendingError = 0;
    ::Run.ExecutionState = kExecStopped;
  });
}

// A click on a row of a data window that another window's activity hid
// selects that row at once, as it activates the window: Enter then acts on
// the row clicked (the register's dialog, the frame's source, the item's
// data), not on the one the cursor stood on before.
TEST_F(DataWindowTest, TheFirstClickOnAnInactiveWindowSelectsTheRowThatEnterThenActsOn) {
  UseProgram("load_callers", {"callers.d01", "callers.c"});
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    ASSERT_TRUE(LoadInSourceView(app, "callers"));
    // in twice, called from ends, called from main: three rows
    ASSERT_TRUE(RunTo(app, "twice")) << Cells(cmd);
    auto& memory = *dynamic_cast<TMemoryWindow*>(Frame.Children.windows[kChildMemory]);
    ASSERT_TRUE(memory.SetAddress(0x9100, 0));
    std::string register_title, data_address;
    when_running<RegSetDialog>([&](RegSetDialog& d) {
      register_title = host_cp932_to_utf8(d.label->GetText());
      d.CmCancel();
    });
    const struct {
      u16 index;
      u16 row, item;  // clicked; the memory window's item under the pointer
      std::function<void(TSubWindow&)> enter;  // Enter, and what it did to the row clicked
    } cases[] = {
        {kChildRegister, 1, 0, [&](TSubWindow& w) {
           w.SendMessage(WM_CHAR, 0x0D);
           EXPECT_EQ(register_title, "BC レジスタ");
         }},
        {kChildBacktrace, 1, 0, [&](TSubWindow& w) {
           ASSERT_EQ(Backtrace().lineCount, 3u);
           EXPECT_EQ(Backtrace().frames[1].position, "CALLERS.C:20");
           w.SendMessage(WM_CHAR, 0x0D);
           Tick(app, 2);
           // the code cursor on the caller's line, not on the PC's
           EXPECT_NE(Row(CodeWindow(), u16(Lst.CursorRow - 1)).find("twice(a + 1);"), std::string::npos)
               << Cells(CodeWindow());
           ASSERT_TRUE(TickUntil(app, [] { return win_active_index() == kChildBacktrace; }));
         }},
        {kChildMemory, 2, 5, [&](TSubWindow& w) {
           when_running<MemEnterDialog>([&](MemEnterDialog& d) {
             data_address = d.address->GetText();
             d.CmCancel();
           });
           w.SendMessage(WM_CHAR, 0x0D);
           EXPECT_EQ(data_address, "9125");
         }},
    };
    QWidget* frame = owl_outer_widget(*app.frame);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.index);
      auto& w = *dynamic_cast<TSubWindow*>(Frame.Children.windows[c.index]);
      // the frame takes the keys (a dialog had them), as the window a user clicks in does
      frame->activateWindow();
      ASSERT_TRUE(TickUntil(app, [&] { return QApplication::activeWindow() == frame; }));
      Activate(kChildCommand);
      w.GoToLine(w.topLine);  // the cursor on the first row shown
      ASSERT_NE(win_active_index(), c.index);
      // the platform's press: it gives the focus to the widget under the
      // pointer, which makes its window the active one, then delivers it
      const int x = c.index == kChildMemory ? memory.ItemTextColumn(c.item) * w.CellWidth() + 1 : w.CellWidth();
      const QPointF at(x, c.row * w.CellHeight() + w.CellHeight() / 2);
      QWidget* client = owl_client_widget(w);
      client->setFocus(Qt::MouseFocusReason);
      QMouseEvent press(QEvent::MouseButtonPress, at, client->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(client, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, at, client->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(client, &release);
      ASSERT_EQ(win_active_index(), c.index) << "the click did not activate the window";
      EXPECT_EQ(w.CursorLine(), w.topLine + c.row);
      c.enter(w);
    }
  });
}

TEST_F(DataWindowTest, TheStackWordsAndTheBacktraceFollowAStepIntoAFunction) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    Type(cmd, "PC=200\r");
    Sw.ToolchainKind = 4;  // -XM: the demo's compiler keeps its frames in IX
    TStackWindow& stack = Stack();
    TBtraceWindow& trace = Backtrace();
    EXPECT_EQ(stack.lineCount, 128u);
    // the top stack word and the K command's lines, as the engine has them now
    const auto top_word = [] {
      std::string word;
      EXPECT_TRUE(co_call_guarded([&] { word = hex4(tgt_read_word(::Run.Regs.sp)); }));
      return word;
    };
    const auto k_lines = [&] {
      Type(cmd, "K\r");
      std::string text = Cells(cmd);
      const std::size_t k = text.rfind(">K\n");
      text = k == std::string::npos ? std::string() : text.substr(k + 3);
      const std::size_t prompt = text.rfind(">");
      return prompt == std::string::npos ? text : text.substr(0, prompt);
    };

    // stopped at main, at add_point (a call deeper), and four instructions on
    std::vector<std::string> tops, frames;
    for (const char* stop : std::initializer_list<const char*>{"_main", "_add_point", nullptr}) {
      if (stop) {
        ASSERT_TRUE(RunTo(app, stop)) << Cells(cmd);
      } else {
        for (int i = 0; i < 4; ++i) {
          Type(cmd, "T\r");
          ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
        }
        Tick(app, 2);
      }
      const std::string word = top_word();
      EXPECT_EQ(Line(stack, 0), "    SP : " + word) << stop;
      EXPECT_EQ(Line(stack, 1).substr(0, 9), "   + 2 : ");
      ASSERT_GE(trace.lineCount, 1u) << Lines(trace);
      EXPECT_EQ(Lines(trace), k_lines()) << "the window's lines are the K command's";
      EXPECT_EQ(trace.frames[0].address, ::Run.Regs.pc);
      tops.push_back(word);
      frames.push_back(Line(trace, 0));
    }
    EXPECT_EQ(frames, (std::vector<std::string>{" _main()", " _add_point()", " _add_point+9()"}));
    EXPECT_NE(tops[0], tops[1]);  // the return into main is on top after the call
    EXPECT_NE(tops[1], tops[2]);  // and IX above it after the prologue's push
    // an error waiting for the status bar keeps neither the backtrace nor the
    // stack words from the window, and stays for the status bar
    Co.PendingError = kErrStatusBase + 1;
    trace.Refresh();
    EXPECT_EQ(trace.lineCount, 1u);
    EXPECT_EQ(Line(stack, 0), "    SP : " + tops[2]);
    EXPECT_EQ(Co.PendingError, kErrStatusBase + 1);
    Co.PendingError = 0;

    // the columns: the stack's address (F7), the backtrace's address (F7)
    Activate(kChildStack);
    stack.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_EQ(StackDisplayFlags(), 2);
    EXPECT_EQ(Line(stack, 1).substr(0, 12), "   + 2[" + hex4(u16(::Run.Regs.sp + 2)) + "]");
    stack.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_EQ(StackDisplayFlags(), 0);
    // the symbol column (F6): main's return into the start-up code is "stop"
    stack.SendMessage(WM_KEYDOWN, VK_F1 + 5);
    EXPECT_EQ(StackDisplayFlags(), 1);
    int labelled = 0;
    for (u32 n = 0; n < 8; ++n) {
      const std::string row = Line(stack, n);
      if (row.find(": 0206") != std::string::npos) {
        EXPECT_EQ(row.substr(row.size() - 11), ": 0206 stop");
        ++labelled;
      } else if (row.find(": 0000") != std::string::npos) {
        EXPECT_EQ(row.substr(row.size() - 6), ": 0000") << "no symbol at 0";
      }
    }
    EXPECT_EQ(labelled, 1) << Lines(stack);
    stack.SendMessage(WM_KEYDOWN, VK_F1 + 5);
    Activate(kChildBacktrace);
    trace.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_EQ(Line(trace, 0), hex4(::Run.Regs.pc) + " " + trace.frames[0].line);
    trace.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_EQ(Line(trace, 0), trace.frames[0].line);

    // while the target runs: no backtrace, the stack words unknown, the toggles refused
    ::Run.ExecutionState = kExecRunning;
    trace.Refresh();
    EXPECT_EQ(trace.lineCount, 0u);
    EXPECT_EQ(Line(stack, 0).substr(Line(stack, 0).size() - 4), "FFFF");
    stack.SendMessage(WM_KEYDOWN, VK_F1 + 6);
    EXPECT_EQ(StackDisplayFlags(), 0);
    Co.PendingError = 0;
    ::Run.ExecutionState = kExecStopped;
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  });
}

// A caller's row stands at its call: it names the line whose code holds the
// call, also where the return address is the first byte of the next line's
// code (ends calls twice as its line's last instruction); F6 on a row marks
// that line in the code window. Stopped at twice's first instruction, called
// from ends and then from the middle of middle's line.
TEST_F(DataWindowTest, ACallersRowNamesTheLineOfItsCallAndF6MarksIt) {
  UseProgram("load_callers", {"callers.d01", "callers.c"});
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    ASSERT_TRUE(LoadInSourceView(app, "callers"));
    const struct {
      const char* position;
      const char* text;  // of the line
    } stops[2][3] = {
        {{"CALLERS.C:15", "static int twice"}, {"CALLERS.C:20", "twice(a + 1);"}, {"CALLERS.C:46", "seen = ends(5);"}},
        {{"CALLERS.C:15", "static int twice"}, {"CALLERS.C:26", "seen = twice(a) + 3;"},
         {"CALLERS.C:47", "seen = middle(7);"}},
    };
    for (const auto& rows : stops) {
      ASSERT_TRUE(RunTo(app, "twice")) << Cells(cmd);
      Activate(kChildBacktrace);
      TBtraceWindow& trace = Backtrace();
      trace.Refresh();
      ASSERT_EQ(trace.lineCount, 3u) << Lines(trace);
      for (u32 n = 0; n < 3; ++n) {
        SCOPED_TRACE(rows[n].position);
        EXPECT_EQ(trace.frames[n].position, rows[n].position) << Lines(trace);
        Activate(kChildBacktrace);
        trace.mouseState = kMouseIdle;
        trace.GoToLine(n);
        trace.SendMessage(WM_KEYDOWN, VK_F1 + 5);  // F6
        Tick(app, 2);
        EXPECT_EQ(std::string(Lst.SourceFile), "CALLERS.C");
        const std::string cursor = Row(CodeWindow(), u16(Lst.CursorRow - 1));
        EXPECT_NE(cursor.find(rows[n].text), std::string::npos) << Cells(CodeWindow());
        ASSERT_TRUE(TickUntil(app, [] { return win_active_index() == kChildBacktrace; }));
      }
    }
  });
}

// F6 on a caller's row shows the caller's file at the call; the program
// counter's bar stays in the PC's own file and is never drawn on the same
// line number of the caller's. Stopped in calc.c at line 29 of widen, called
// from line 29 of main.c, and at line 25, flip, called from line 28.
TEST_F(DataWindowTest, F6OnACallersRowShowsItsFileWithNoProgramCounterBar) {
  UseProgram("load_results", {"results.d01", "main.c", "calc.c", "results.h"});
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    ASSERT_TRUE(LoadInSourceView(app, "results"));
    for (const char* stop : {".calc.c:29", "flip"}) {
      SCOPED_TRACE(stop);
      ASSERT_TRUE(RunTo(app, stop)) << Cells(cmd);
      TBtraceWindow& trace = Backtrace();
      Activate(kChildBacktrace);
      trace.Refresh();
      ASSERT_EQ(trace.lineCount, 2u) << Lines(trace);
      const std::string pc_position = trace.frames[0].position;  // "CALC.C:22"
      const std::string pc_file = pc_position.substr(0, pc_position.find(':'));
      ASSERT_EQ(pc_file, "CALC.C");
      // the PC's row, the caller's, and the PC's again
      for (u32 n : {0u, 1u, 0u}) {
        const std::string position = trace.frames[n].position;
        SCOPED_TRACE(position);
        Activate(kChildBacktrace);
        trace.mouseState = kMouseIdle;
        trace.GoToLine(n);
        trace.SendMessage(WM_KEYDOWN, VK_F1 + 5);  // F6
        Tick(app, 2);
        const std::string file = position.substr(0, position.find(':'));
        ASSERT_EQ(std::string(Lst.SourceFile), file);
        const int bar = PcRow(CodeWindow());
        if (file == pc_file) {
          ASSERT_GE(bar, 0) << Cells(CodeWindow());
          // the bar on the PC's line: its number starts the row
          EXPECT_EQ(std::stoi(Row(CodeWindow(), u16(bar)).substr(0, 4)), std::stoi(pc_position.substr(pc_file.size() + 1)))
              << Cells(CodeWindow());
        } else {
          EXPECT_EQ(bar, -1) << "a bar in " << file << "\n" << Cells(CodeWindow());
        }
        ASSERT_TRUE(TickUntil(app, [] { return win_active_index() == kChildBacktrace; }));
      }
    }
  });
}

TEST_F(DataWindowTest, TheBacktraceJumpsToAFramesSourceTheWindowsOpenFromTheBarAndTheirOptionsStayInTheProject) {
  UseProgram("load_lines", {"demo.hex", "demo.sym", "demo.lin", "demo.MAP", "demo.src"});
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    Type(cmd, "PC=200\r");
    Sw.ToolchainKind = 4;
    ASSERT_TRUE(RunTo(app, "_add_point")) << Cells(cmd);
    Type(cmd, "U\r");  // the instructions, chosen: T steps one at a time
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    for (int i = 0; i < 4; ++i) {
      Type(cmd, "T\r");
      ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    }
    Tick(app, 2);
    TBtraceWindow& trace = Backtrace();
    ASSERT_GE(trace.lineCount, 1u);
    EXPECT_EQ(trace.frames[0].position, "DEMO.SRC:19");  // "p->x += dx;" of add_point
    ASSERT_NE(Lst.ListingMode, kListingSource);
    // the windows come from the window bar's buttons and the Window menu's items
    for (auto [id, index] : {std::pair{533u, kChildRegister}, std::pair{534u, kChildStack}, std::pair{536u, kChildBacktrace}}) {
      app.frame->RouteCommand(id);
      EXPECT_EQ(win_active_index(), index) << id;
    }
    // the jump in the assembler view: the code pane from the frame's address
    trace.mouseState = kMouseIdle;
    trace.SendMessage(WM_CHAR, 0x0D);
    EXPECT_EQ(win_active_index(), kChildCode);
    EXPECT_EQ(Service.pendingViewRequest, kChildBacktrace + 1);
    Tick(app, 2);
    EXPECT_EQ(Row(CodeWindow(), 0).substr(0, 4), hex4(::Run.Regs.pc)) << Cells(CodeWindow());
    // the heartbeat gives the focus back to the backtrace
    ASSERT_TRUE(TickUntil(app, [] { return win_active_index() == kChildBacktrace; }));
    // in the source view: the frame's source line under the code cursor
    Type(CommandWindow(), "V\r");
    ASSERT_TRUE(TickUntil(app, [] { return Lst.ListingMode == kListingSource; })) << Cells(CodeWindow());
    Activate(kChildBacktrace);
    trace.mouseState = kMouseIdle;
    trace.SendMessage(WM_KEYDOWN, VK_F1 + 5);  // F6, as the menu's 423
    Tick(app, 2);
    EXPECT_EQ(std::string(Lst.SourceFile), "DEMO.SRC");
    const std::string cursor = Row(CodeWindow(), u16(Lst.CursorRow - 1));
    EXPECT_NE(cursor.find("p->x += dx;"), std::string::npos) << Cells(CodeWindow());

    // the display options go into the project file with the layout and come back from it
    Activate(kChildRegister);
    Registers().SendMessage(WM_KEYDOWN, VK_F1 + 8);  // F9: the decimal column
    Activate(kChildStack);
    Stack().SendMessage(WM_KEYDOWN, VK_F1 + 6);  // F7: the address column
    ASSERT_EQ(RegisterDisplayFlags(), 1);
    ASSERT_EQ(StackDisplayFlags(), 2);
    const TRect placed = Registers().GetWindowRect();
    app.frame->SaveLayout();
    const std::string saved = folder.Read("qqn80.qpj");
    EXPECT_NE(saved.find("OptWin Status=[1,0,2,0,0]"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Register Window=[" + std::to_string(placed.left) + "," + std::to_string(placed.top)),
              std::string::npos) << saved;
    Frame.ViewOptionWords = {};
    prj_read_section(kSectionSys);
    EXPECT_EQ(RegisterDisplayFlags(), 1);
    EXPECT_EQ(StackDisplayFlags(), 2);
  });
}

}  // namespace
