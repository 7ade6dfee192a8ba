// The inspect window under X with a window manager: with the demo stopped
// in add_point, the code window's inspect request opens an inspect window
// beside the code window, and the window draws its heading and rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>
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
#include "halv80/gui/win_watch.h"
#include "halv80/symbols/fmt_rows.h"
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
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    ASSERT_TRUE(StopInAddPoint(app));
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
}

}  // namespace

namespace {

// Clicks the minimise button of the sub-window's own title bar.
bool click_minimise_button(QWidget* outer) {
  auto* sub = qobject_cast<QMdiSubWindow*>(outer);
  if (!sub) return false;
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.subControls = QStyle::SC_All;
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = int(sub->windowState());
  opt.text = sub->windowTitle();
  const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
  opt.rect = QRect(0, 0, sub->width(), height);
  const QRect button = sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarMinButton, sub);
  if (button.isEmpty()) return false;
  const QPointF at = button.center();
  // the pointer comes over the button first: the sub-window marks the control it is over
  QMouseEvent move(QEvent::MouseMove, at, sub->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(sub, &move);
  QMouseEvent press(QEvent::MouseButtonPress, at, sub->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(sub, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, sub->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(sub, &release);
  return true;
}

// Tab on a watch row opens the inspect window beside that row, whether the
// code windows are open or icons, and the keys go to it. W on its element row
// adds the watch and the keys come back to the inspect window, which stays.
// Its title bar's minimise button returns to the watch window.
TEST_F(InspectWindowX11Test, FromTheWatchWindowTheInspectWindowOpensBesideTheRowAndReturnsThere) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    auto& cmd = CommandWindow();
    ASSERT_TRUE(StopInAddPoint(app));
    Type(cmd, "W ?origin\r");
    ASSERT_TRUE(TickUntil(app, [] { return Service.pendingViewRequest == 0; }));
    auto& w = *dynamic_cast<TWatchWindow*>(Frame.Children.windows[kChildWatch]);
    for (bool icons : {false, true}) {
      SCOPED_TRACE(icons ? "code windows as icons" : "code windows open");
      for (u16 i : {kChildCode, kChildCode1})
        if (TMDIChild* code = Frame.Children.windows[i]; code && code->IsIconic() != icons)
          code->ShowWindow(icons ? SW_MINIMIZE : SW_RESTORE);
      if (win_active_index() != kChildWatch) win_activate_child(kChildWatch);
      ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(w); }));
      w.Refresh();
      w.GoToLine(0);
      const QPoint row = owl_client_widget(w)->mapToGlobal(QPoint(w.CellWidth(), (w.cursorRow + 1) * w.CellHeight()));
      ASSERT_TRUE(x11_type("\t"));
      ASSERT_TRUE(TickUntil(app, [] { return win_inspect_window_count() == 1; })) << "no inspect window opened";
      TickUntil(app, [] { return Co.Key.key_code == 0 && Co.Request.code == RequestCode::None; });
      auto* ins = dynamic_cast<TInsWindow*>(Frame.Children.windows[kChildInspect]);
      ASSERT_NE(ins, nullptr);
      QWidget* sub = owl_outer_widget(*ins);
      ASSERT_TRUE(x11_wait([&] { return sub->isVisible() && x11_keys_go_to(*ins); }));
      // its top left corner at the row's first cell, unless the client's edge is nearer
      QWidget* area = sub->parentWidget();
      const QPoint wanted = area->mapFromGlobal(row);
      EXPECT_EQ(sub->x(), std::clamp(wanted.x(), 0, std::max(0, area->width() - sub->width())));
      EXPECT_EQ(sub->y(), std::clamp(wanted.y(), 0, std::max(0, area->height() - sub->height())));
      if (icons) break;
      win_close_inspect_windows();
    }
    // W on the element x: the watch is added and the keys come back here
    auto* ins = dynamic_cast<TInsWindow*>(Frame.Children.windows[kChildInspect]);
    ASSERT_NE(ins, nullptr);
    ins->GoToLine(1);
    const u16 watches = FmtRows.WatchCount;
    ASSERT_TRUE(x11_type("w"));
    ASSERT_TRUE(TickUntil(app, [&] { return FmtRows.WatchCount == watches + 1 && Service.pendingViewRequest == 0; }));
    EXPECT_EQ(win_inspect_window_count(), 1);
    EXPECT_TRUE(x11_wait([&] { return x11_keys_go_to(*ins); })) << "the keys do not come back to the inspect window";
    // its minimise button: back to the watch window, the inspect window goes
    ASSERT_TRUE(click_minimise_button(owl_outer_widget(*ins))) << "no minimise button on the title bar";
    EXPECT_TRUE(x11_wait([&] { return win_inspect_window_count() == 0 && x11_keys_go_to(w); }))
        << "minimising did not return to the watch window";
  });
}

}  // namespace
