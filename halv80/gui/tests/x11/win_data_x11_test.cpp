// The register, stack and backtrace windows under X with a window manager:
// with the demo program stopped in add_point, each opens from the window bar
// and shows its rows on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_register.h"
#include "halv80/gui/win_stack.h"
#include "platform/owl/owl_qt.h"

namespace {

class DataWindowX11Test : public X11DataWindowTest {};

TEST_F(DataWindowX11Test, StoppedInAddPointEachDataWindowOpensFromTheWindowBarWithItsRows) {
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "PC=200\r");
    Sw.ToolchainKind = 4;  // -XM
    Type(cmd, "BP _add_point\r");
    ASSERT_EQ(Brk.UsedCount, 1);
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    auto* code = Frame.Children.windows[kChildCode];
    ASSERT_TRUE(x11_wait([&] {
      app.IdleAction();
      code->SendMessage(WM_TIMER, kHeartbeatTimerId);
      return (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target;
    }));
    struct Case {
      u32 button;
      u16 index;
      std::string row0;
    };
    char pc[8];
    std::snprintf(pc, sizeof pc, "%04X", unsigned(target));
    const Case cases[] = {
        {533, kChildRegister, " A   "},
        {534, kChildStack, "    SP : "},
        {536, kChildBacktrace, " _add_point()"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.button);
      // minimized first: the button brings it back
      auto* w = dynamic_cast<TSubWindow*>(Frame.Children.windows[c.index]);
      ASSERT_NE(w, nullptr);
      w->ShowWindow(SW_MINIMIZE);
      ASSERT_TRUE(x11_wait([&] { return w->IsIconic(); }));
      app.frame->RouteCommand(c.button);
      QWidget* widget = owl_outer_widget(*w);
      ASSERT_TRUE(x11_wait([&] { return !w->IsIconic() && widget->isVisible() && win_active_index() == c.index; }));
      // and the keys go to it: the window was the active one while an icon
      EXPECT_TRUE(x11_wait([&] { return widget->isAncestorOf(QApplication::focusWidget()); }))
          << "the keys do not reach the restored window";
      std::string text;
      w->GetRowText(kRowNotPainted, 0, text);
      EXPECT_EQ(text.substr(0, c.row0.size()), c.row0);
      EXPECT_TRUE(x11_wait([&] { return RowDrawn(*w, 0); })) << "row 0 is not on the screen";
    }
    // choosing the active window again puts it away, and the keys go on to
    // the next window that is not an icon
    const u16 active = win_active_index();
    win_activate_child(active);
    ASSERT_TRUE(x11_wait([&] { return Frame.Children.windows[active]->IsIconic(); }));
    EXPECT_TRUE(x11_wait([&] {
      const u16 now = win_active_index();
      TMDIChild* w = Frame.Children.windows[now];
      return now != active && w && !w->IsIconic() && owl_outer_widget(*w)->isAncestorOf(QApplication::focusWidget());
    })) << "no window takes the keys after the active one became an icon";
    win_activate_child(active);
    // below the backtrace's one line the window is blank
    auto* trace = dynamic_cast<TSubWindow*>(Frame.Children.windows[kChildBacktrace]);
    ASSERT_EQ(trace->lineCount, 1u);
    EXPECT_FALSE(RowDrawn(*trace, 2));
    std::string pc_row;
    dynamic_cast<TSubWindow*>(Frame.Children.windows[kChildRegister])->GetRowText(kRowNotPainted, 11, pc_row);
    EXPECT_NE(pc_row.find(pc), std::string::npos) << pc_row;
  });
}

}  // namespace

namespace {

// Windows that start as icons (the template keeps the memo, the history and
// the second code window minimized) take the keys when their window-bar
// button brings them back: their client never had the focus, and the
// sub-window frame took it instead, so F3 in the history went nowhere.
TEST_F(DataWindowX11Test, WindowsThatStartAsIconsTakeTheKeysWhenTheBarBringsThemBack) {
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    const struct {
      u32 button;
      u16 index;
    } cases[] = {{539, kChildHistory}, {538, kChildMemo}, {543, kChildCode1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.button);
      TMDIChild* w = Frame.Children.windows[c.index];
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(w->IsIconic()) << "the template shows it as an icon";
      app.frame->RouteCommand(c.button);
      ASSERT_TRUE(x11_wait([&] { return !w->IsIconic() && win_active_index() == c.index; }));
      QWidget* client = owl_client_widget(*w);
      EXPECT_TRUE(x11_wait([&] {
        QWidget* f = QApplication::focusWidget();
        return f && (f == client || client->isAncestorOf(f));
      })) << "the keys go to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
  });
}

// Shift+F9 (Load) whose Shift the keyboard let go before the program came to
// the F9, as happens when a quick hand meets a busy program: the window goes
// by the key as it was typed and opens the Load dialog; it sets no breakpoint.
TEST_F(DataWindowX11Test, ShiftLetGoBeforeItsKeyIsHandledStillCounts) {
  static int loads;
  loads = 0;
  AppDialogs.loadDialog = [](TWindow&, TOpenSaveData&) {
    ++loads;
    return false;  // cancelled
  };
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    TMDIChild* watch = Frame.Children.windows[kChildWatch];
    ASSERT_NE(watch, nullptr);
    // the X server holds no key down: its Shift was let go already
    ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F9, Qt::ShiftModifier);
    QApplication::sendEvent(owl_client_widget(*watch), &press);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(Brk.UsedCount, 0);
  });
}

}  // namespace
