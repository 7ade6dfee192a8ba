// The exit with every data window and an inspect window open, whatever the
// target does (stopped, running free or waited for, its monitor hung, its
// power off, the driver's handle closed) and whichever way it is asked for:
// once the exit is confirmed no request reaches the board, no box comes but
// the exit question, the command side's exit path saves its state, and the
// frame is gone when the exit's message has been handled.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_inspect.h"
#include "halv80/gui/win_sub.h"
#include "halv80/gui/win_watch.h"
#include "platform/device/dev_sim_driver.h"

namespace {

enum class ExitTarget : u8 {
  Stopped,          // at a breakpoint, answering
  Running,          // G: runs free while the command side waits for keys
  WaitedFor,        // G ,/W: the command side is busy until it stops
  MonitorHung,      // stopped, its monitor takes requests and never answers
  HungWhileWaited,  // G ,/W, and then the monitor stops answering
  PowerOff,         // the target's supply gone
  DriverClosed,     // every request fails at the driver (error 6)
};
enum class ExitWay : u8 { Menu, CloseBox, ExitCommand };

struct ExitCase {
  const char* name;
  ExitTarget target;
  ExitWay way;
};

constexpr ExitCase kExitCases[] = {
    {"StoppedMenu", ExitTarget::Stopped, ExitWay::Menu},
    {"StoppedCloseBox", ExitTarget::Stopped, ExitWay::CloseBox},
    {"StoppedExitCommand", ExitTarget::Stopped, ExitWay::ExitCommand},
    {"RunningCloseBox", ExitTarget::Running, ExitWay::CloseBox},
    {"WaitedForMenu", ExitTarget::WaitedFor, ExitWay::Menu},
    {"MonitorHungMenu", ExitTarget::MonitorHung, ExitWay::Menu},
    {"MonitorHungExitCommand", ExitTarget::MonitorHung, ExitWay::ExitCommand},
    {"HungWhileWaitedCloseBox", ExitTarget::HungWhileWaited, ExitWay::CloseBox},
    {"PowerOffCloseBox", ExitTarget::PowerOff, ExitWay::CloseBox},
    {"DriverClosedMenu", ExitTarget::DriverClosed, ExitWay::Menu},
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kExitQuestion = "Exit QUENDAR|ＱＵＥＤＮＡＲを終了します";

// The board whose transcript starts afresh when the exit question is
// answered: what it records after that was asked once the exit was confirmed.
SimulatedDriver* ExitBoard = nullptr;
int answer_and_mark(std::string_view title, std::string_view text, unsigned style) {
  const int answer = record_box(title, text, style);
  if (Boxes.back() == kExitQuestion && ExitBoard) ExitBoard->ClearTranscript();
  return answer;
}

class AppExitTest : public GuiBoardTest, public testing::WithParamInterface<ExitCase> {
 protected:
  void SetUp() override {
    GuiBoardTest::SetUp();
    for (const char* name : {"demo.d01", "demo.c"})
      std::filesystem::copy_file(std::filesystem::path(HALV80_TEST_PROGRAM_DIR) / "load_d01" / name,
                                 folder.dir() / name, std::filesystem::copy_options::overwrite_existing);
    ExitBoard = sim_.get();
    host_set_message_box_sink(answer_and_mark);
  }
  void TearDown() override {
    ExitBoard = nullptr;
    GuiBoardTest::TearDown();
  }
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static bool Stopped() { return (::Run.ExecutionState & kExecRunning) == 0; }
  // Typed at the prompt, once the command before has ended.
  static void Command(TMDIApp& app, const std::string& line) {
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(CommandWindow());
    Type(CommandWindow(), line + "\r");
  }
  // The demo loaded and stopped in add_point, a watch on origin and an
  // inspect window on it, and every data window shown once.
  static void OpenEverything(TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    Sw.ToolchainKind = 3;  // the debug file of loader A, as -XI leaves it
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Command(app, "L demo");
    Command(app, "BP add_point");
    ASSERT_TRUE(TickUntilPrompt(app));
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(CommandWindow());
    const u32 stop = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(TickUntil(app, [&] { return Co.Key.key_code == 0 && Stopped() && ::Run.Regs.pc == stop; }));
    Command(app, "W ?origin");
    ASSERT_TRUE(TickUntil(app, [] { return Service.pendingViewRequest == 0 && TMainWindow::EngineIdle(); }));
    auto* watch = dynamic_cast<TWatchWindow*>(Frame.Children.windows[kChildWatch]);
    ASSERT_NE(watch, nullptr);
    if (win_active_index() != kChildWatch) win_activate_child(kChildWatch);
    watch->Refresh();
    watch->GoToLine(watch->lineCount - 1);
    watch->SendMessage(WM_KEYDOWN, 0x75);  // F6: inspect
    ASSERT_TRUE(TickUntil(app, [] { return win_inspect_window_count() == 1; }));
    for (u16 i : {kChildWatch, kChildMemory, kChildRegister, kChildStack, kChildLocal, kChildBacktrace, kChildBreak,
                  kChildHistory}) {
      ASSERT_NE(Frame.Children.windows[i], nullptr) << i;
      if (win_active_index() != i) win_activate_child(i);
      Tick(app, 2);
      ASSERT_FALSE(Frame.Children.windows[i]->IsIconic()) << i;
    }
    ASSERT_TRUE(TickUntilPrompt(app));
  }
  // Brings the target into the case's state.
  void Provoke(TMDIApp& app, ExitTarget target) {
    const bool run = target == ExitTarget::Running || target == ExitTarget::WaitedFor ||
                     target == ExitTarget::HungWhileWaited;
    if (run) {
      Command(app, "BC *");
      Command(app, "EB 100,18,FE");  // 0100 JR 0100h
      Command(app, target == ExitTarget::Running ? "G =100" : "G =100,/W");
      ASSERT_TRUE(TickUntil(app, [] { return !Stopped(); }));
      Tick(app, 2);
    }
    switch (target) {
      case ExitTarget::MonitorHung:
      case ExitTarget::HungWhileWaited: sim_->SetMonitorHung(true); break;
      case ExitTarget::PowerOff: sim_->SetTargetPower(false); break;
      case ExitTarget::DriverClosed: _NT_close_driver(); break;
      default: break;
    }
  }
};

TEST_P(AppExitTest, OnceConfirmedNothingAsksTheTargetAndNoBoxComes) {
  const ExitCase& c = GetParam();
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    OpenEverything(app);
    if (HasFatalFailure()) return;
    Provoke(app, c.target);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Boxes.empty()) << Boxes.front();
    switch (c.way) {
      case ExitWay::Menu: app.frame->SendMessage(WM_COMMAND, kCmExit); break;
      case ExitWay::CloseBox: app.frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE); break;
      case ExitWay::ExitCommand:
        Type(CommandWindow(), "EXIT\r");
        ASSERT_TRUE(TickUntil(app, [&] { return !app.frame->IsCreated(); }));
        break;
    }
    EXPECT_FALSE(app.frame->IsCreated());
    EXPECT_FALSE(co_command_side_started());  // ended with the frame
    EXPECT_EQ(Boxes, std::vector<std::string>{kExitQuestion});
    std::size_t requests = 0;
    for (const SimTranscriptEntry& e : sim_->Transcript()) requests += e.kind == SimTranscriptEntry::Kind::Request;
    EXPECT_EQ(requests, 0u) << sim_->TranscriptText();
    EXPECT_TRUE(std::filesystem::exists(folder.dir() / "ZER80.DAT"));
    EXPECT_EQ(Frame.ExitStatus, 0);
  });
  EXPECT_TRUE(ran);
}

INSTANTIATE_TEST_SUITE_P(Targets, AppExitTest, testing::ValuesIn(kExitCases),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
