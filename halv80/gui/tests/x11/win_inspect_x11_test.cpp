// The inspect window under X with a window manager: with the demo stopped
// in add_point, the code window's inspect request opens an inspect window
// beside the code window, and the window draws its heading and rows.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/key_input.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_inspect.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_qt.h"

namespace {

class InspectWindowX11Test : public X11DataWindowTest {
 protected:
  void SetUp() override {
    X11DataWindowTest::SetUp();
    if (!IsSkipped()) UseDebugDemo();
  }
  // Drawn over the inspect window's own background.
  static bool RowDrawn(TSubWindow& w, int row) {
    const u32 colour = u32(Frame.Children.layout[kChildInspect].backgroundColour);
    return X11DataWindowTest::RowDrawn(
        w, row, QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)).rgb());
  }
};

TEST_F(InspectWindowX11Test, TheCodeWindowsInspectRequestOpensAWindowThatDrawsItsRows) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); })) << "the window manager never showed the frame";
    auto& cmd = *static_cast<TCMDWindow*>(Frame.Children.commandWindow);
    Sw.ToolchainKind = 3;
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Type(cmd, "L demo\r");
    Type(cmd, "BP add_point\r");
    ASSERT_EQ(Brk.UsedCount, 1) << Cells(cmd);
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(TickUntil(app, [&] {
      return Co.Key.key_code == 0 && (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target;
    })) << Cells(cmd);
    // (activating the active window would minimize it)
    if (win_active_index() != kChildCode) win_activate_child(kChildCode);
    auto* code = Frame.Children.windows[kChildCode];
    ASSERT_TRUE(x11_wait([&] { return win_active_index() == kChildCode && !code->IsIconic(); }));
    // the code window's inspect request for "origin", as its dialog leaves it
    std::snprintf(Keys.KeyText, sizeof Keys.KeyText, "%s", "origin");
    auto& pane = *dynamic_cast<TMainWindow*>(code);
    Co.Request.p1 = u32(pane.CellWidth());
    Co.Request.p2 = u32(2 * pane.CellHeight());
    ui_post_pseudo_key(PseudoKey::ShowValue);
    ASSERT_TRUE(TickUntil(app, [] { return win_inspect_window_count() == 1; }))
        << Cells(*dynamic_cast<TMainWindow*>(code)) << "pending error " << Co.PendingError << " key " << Co.Key.key_code;
    auto* w = dynamic_cast<TInsWindow*>(Frame.Children.windows[kChildInspect]);
    ASSERT_NE(w, nullptr);
    QWidget* shown = owl_outer_widget(*w);
    ASSERT_TRUE(x11_wait([&] { return shown && shown->isVisible(); }));
    EXPECT_EQ(w->nameText, "origin");
    std::string heading;
    w->GetRowText(0, 0, heading);
    EXPECT_NE(host_cp932_to_utf8(heading).find(w->nameText + " = "), std::string::npos) << heading;
    EXPECT_TRUE(x11_wait([&] { return RowDrawn(*w, 0); })) << "the heading is not on the screen";
    if (w->lineCount > 1) {
      EXPECT_TRUE(x11_wait([&] { return RowDrawn(*w, 1); })) << "row 1 is not on the screen";
    }
    // it opened inside the client area, with min(lines, 20) rows
    EXPECT_EQ(w->rows, int(std::min<u32>(w->lineCount, kInspectRowsAtCreation)));
  });
  EXPECT_TRUE(ran);
}

}  // namespace
