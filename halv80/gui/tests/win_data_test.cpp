// The register, stack and backtrace windows against the simulated emulator
// with the demo program loaded: registers typed into the register window
// reach the target and the R command; the stack words and the backtrace
// follow the program into its functions; the backtrace's jump to a frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/reg_registers.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/gui/dlg_register.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_register.h"
#include "halv80/gui/win_stack.h"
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
  static void Tick(TMDIApp& app, int n) {
    for (int i = 0; i < n; ++i) {
      app.IdleAction();
      CodeWindow().SendMessage(WM_TIMER, kHeartbeatTimerId);
    }
  }
  // Ticks until `done` or 10 s: the board runs beside the host.
  static bool TickUntil(TMDIApp& app, const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 10000) {
      Tick(app, 1);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(2);
    }
    return done();
  }
  // Runs to the next stop at `symbol` (a breakpoint there, taken away after).
  static bool RunTo(TMDIApp& app, const char* symbol) {
    Type(CommandWindow(), std::string("BP ") + symbol + "\r");
    if (Brk.UsedCount != 1) return false;
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    const bool stopped = TickUntil(app, [&] { return (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target; });
    Tick(app, 2);
    Type(CommandWindow(), "BC *\r");
    return stopped;
  }
};

TEST_F(DataWindowTest, Explore) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_NE(Frame.Children.windows[kChildRegister], nullptr);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "PC=200\r");
    Sw.ToolchainKind = 4;  // -XM: the demo's compiler keeps its frames in IX
    ASSERT_TRUE(RunTo(app, "_add_point"));
    std::printf("btcount %u iconic %d\n", Backtrace().lineCount, Backtrace().IsIconic());
    Backtrace().Refresh();
    std::printf("btcount %u\n", Backtrace().lineCount);
    Type(cmd, "R\r");
    std::printf("CMD\n%s\nREG\n%s\nSTACK\n%s\nBT\n%s\n", Cells(cmd).c_str(), Lines(Registers()).c_str(),
                Lines(Stack()).substr(0, 300).c_str(), Lines(Backtrace()).c_str());
    Type(cmd, "K\r");
    std::printf("CMD\n%s\n", Cells(cmd).c_str());
  });
}

}  // namespace
