// The trace history window under X with a window manager: after a run under
// the trace it opens from the window bar and draws its rows on the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "halv80/engine/tgt_memory.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_history.h"
#include "platform/owl/owl_qt.h"

namespace {

constexpr u32 kHistoryButton = 539;  // the window bar's ﾋｽﾄﾘ

class HistoryWindowX11Test : public X11DataWindowTest {};

TEST_F(HistoryWindowX11Test, AfterATracedRunTheHistoryOpensFromTheWindowBarAndDrawsItsRows) {
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    const std::vector<u8> code = {0x21, 0x00, 0x90, 0x7D, 0x77, 0x23, 0x18, 0xFB};  // LD HL,9000h; LD A,L; LD (HL),A; INC HL; JR
    tgt_write_block(code, 0x0100);
    Type(cmd, "EV 1,D=08,S=MW\r");
    Type(cmd, "BH 1\r");
    Type(cmd, "RTM F\r");
    Type(cmd, "G =100\r");
    auto* code_window = Frame.Children.windows[kChildCode];
    auto* h = dynamic_cast<THistoryWindow*>(Frame.Children.windows[kChildHistory]);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(x11_wait([&] {
      app.IdleAction();
      code_window->SendMessage(WM_TIMER, kHeartbeatTimerId);
      return (::Run.ExecutionState & kExecRunning) == 0;
    }));
    h->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(x11_wait([&] { return h->IsIconic(); }));
    app.frame->RouteCommand(kHistoryButton);
    QWidget* widget = owl_outer_widget(*h);
    ASSERT_TRUE(x11_wait([&] { return !h->IsIconic() && widget->isVisible() && win_active_index() == kChildHistory; }));
    // shown again, the window has read the run's trace
    ASSERT_GT(h->Frames(), 4u);
    std::string first;
    h->GetRowText(kRowNotPainted, 1, first);
    EXPECT_NE(first.find("0100 21"), std::string::npos) << first;
    EXPECT_TRUE(x11_wait([&] { return RowDrawn(*h, 0) && RowDrawn(*h, 1) && RowDrawn(*h, 2); }))
        << "the heading and the first frames are not on the screen";
  });
}

}  // namespace
