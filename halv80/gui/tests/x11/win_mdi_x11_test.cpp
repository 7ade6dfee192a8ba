// The MDI client's arrangements under X with a window manager, with every
// child window the program makes: the icons of the minimized windows stay in
// sight, and every window keeps its rows drawn through Cascade, Tile and a
// minimize and restore.
#include <gtest/gtest.h>

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <string>
#include <vector>

#include "halv80/engine/brk_table.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/win_cells.h"
#include "halv80/gui/win_command.h"
#include "platform/owl/owl_qt.h"

namespace {

class MdiX11Test : public X11DataWindowTest {
 protected:
  static QMdiArea& Area(TMDIApp& app) { return *qobject_cast<QMdiArea*>(owl_outer_widget(*app.client)); }

  // The icons that another child covers (in part): at each icon's corners
  // and centre the topmost window must be the icon itself.
  static std::string CoveredIcons(TMDIApp& app) {
    QWidget* viewport = Area(app).viewport();
    std::string covered;
    for (u16 i = 0; i < kChildCount; ++i) {
      TMDIChild* w = Frame.Children.windows[i];
      if (!w || !w->IsIconic()) continue;
      QWidget* icon = owl_outer_widget(*w);
      const QRect r = icon->geometry().adjusted(2, 2, -2, -2);
      bool seen = viewport->rect().contains(icon->geometry());
      for (const QPoint p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()}) {
        QWidget* top = viewport->childAt(p);
        seen = seen && top && (top == icon || icon->isAncestorOf(top));
      }
      if (!seen) covered += " " + std::to_string(i);
    }
    return covered;
  }
  static bool IconsInSight(TMDIApp& app) { return CoveredIcons(app).empty(); }

  // The rows of a text window that hold text but show nothing but the
  // background on the screen.
  static std::string BlankRows(TQNWindow& w) {
    const QImage picture = owl_client_widget(w)->grab().toImage();
    const QRgb background = owl_qcolor(COLORREF(Frame.Children.layout[w.windowIndex].backgroundColour)).rgb();
    std::string blank;
    for (u16 row = 0; row < w.rows && (row + 1) * w.CellHeight() <= picture.height(); ++row) {
      const u16 n = w.GetCopyRow(row);
      const std::string text(reinterpret_cast<const char*>(Frame.SharedRowText.data()), n);
      if (text.find_first_not_of(" ") == std::string::npos) continue;
      bool drawn = false;
      for (int y = row * w.CellHeight(); y < (row + 1) * w.CellHeight() && !drawn; ++y)
        for (int x = 0; x < picture.width() && !drawn; ++x) drawn = picture.pixel(x, y) != background;
      if (!drawn) blank += " " + std::to_string(row);
    }
    return blank;
  }
  // Every text window that is not an icon shows the rows it holds (the
  // memo's editor draws itself).
  static std::string WindowsWithBlankRows() {
    std::string all;
    for (u16 i = 0; i < kChildCount; ++i) {
      auto* w = dynamic_cast<TQNWindow*>(Frame.Children.windows[i]);
      if (!w || i == kChildMemo || w->IsIconic() || !owl_outer_widget(*w)->isVisible()) continue;
      if (const std::string rows = BlankRows(*w); !rows.empty()) all += " [" + std::to_string(i) + ":" + rows + "]";
    }
    return all;
  }
  static bool AllRowsDrawn() { return WindowsWithBlankRows().empty(); }
};

TEST_F(MdiX11Test, IconsStayInSightAndEveryWindowKeepsItsRowsThroughCascadeTileAndARestore) {
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    auto& t = Frame.Children;
    // the layout of a new project: memo, history and the second code window are icons
    for (u16 i : {kChildMemo, kChildHistory, kChildCode1}) {
      ASSERT_NE(t.windows[i], nullptr) << i;
      ASSERT_TRUE(x11_wait([&] { return t.windows[i]->IsIconic(); })) << i;
    }
    EXPECT_TRUE(x11_wait([&] { return IconsInSight(app); })) << "start-up, covered:" << CoveredIcons(app);

    // the demo stopped in add_point: every data window has rows to show
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    Type(cmd, "PC=200\r");
    Sw.ToolchainKind = 4;  // -XM
    Type(cmd, "BP _add_point\r");
    ASSERT_EQ(Brk.UsedCount, 1);
    const u32 target = Brk.Slots[0].address;
    ui_post_run_action(RunAction::Go);
    ASSERT_TRUE(x11_wait([&] {
      app.IdleAction();
      t.windows[kChildCode]->SendMessage(WM_TIMER, kHeartbeatTimerId);
      return (::Run.ExecutionState & kExecRunning) == 0 && ::Run.Regs.pc == target;
    }));
    EXPECT_TRUE(x11_wait(AllRowsDrawn)) << "stopped:" << WindowsWithBlankRows();

    app.client->CmCascadeChildren();
    EXPECT_TRUE(x11_wait(AllRowsDrawn)) << "cascade:" << WindowsWithBlankRows();
    EXPECT_TRUE(x11_wait([&] { return IconsInSight(app); })) << "cascade, covered:" << CoveredIcons(app);

    app.client->CmTileChildren();
    EXPECT_TRUE(x11_wait(AllRowsDrawn)) << "tile:" << WindowsWithBlankRows();
    EXPECT_TRUE(x11_wait([&] { return IconsInSight(app); })) << "tile, covered:" << CoveredIcons(app);
    // the tiled windows keep clear of the icons' rows
    const int iconsTop = app.client->GetClientRect().Height() - app.client->IconAreaHeight();
    for (u16 i = 0; i < kChildCount; ++i) {
      if (TMDIChild* w = t.windows[i]; w && !w->IsIconic()) {
        EXPECT_LE(w->GetWindowRect().bottom, iconsTop) << i;
      }
    }

    // the command window put away and brought back
    TMDIChild* command = t.windows[kChildCommand];
    command->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(x11_wait([&] { return command->IsIconic(); }));
    EXPECT_TRUE(x11_wait([&] { return IconsInSight(app); })) << "minimized, covered:" << CoveredIcons(app);
    command->ShowWindow(SW_RESTORE);
    ASSERT_TRUE(x11_wait([&] { return !command->IsIconic() && owl_outer_widget(*command)->isVisible(); }));
    EXPECT_TRUE(x11_wait(AllRowsDrawn)) << "restored:" << WindowsWithBlankRows();
    // and a window brought forward over the icons' rows leaves them in sight
    command->MoveWindow(TRect{0, 0, 400, app.client->GetClientRect().Height()});
    win_activate_child(kChildWatch);
    win_activate_child(kChildCommand);
    ASSERT_TRUE(x11_wait([&] { return win_active_index() == kChildCommand; }));
    EXPECT_TRUE(x11_wait([&] { return IconsInSight(app); })) << "activated, covered:" << CoveredIcons(app);
  });
}

}  // namespace
