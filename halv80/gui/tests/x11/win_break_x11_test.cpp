// The break window under X with a window manager: it opens from the window
// bar and shows its heading and the breakpoint rows on the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/win_break.h"
#include "halv80/gui/win_command.h"
#include "platform/owl/owl_qt.h"

namespace {

class BreakWindowX11Test : public X11DataWindowTest {};

TEST_F(BreakWindowX11Test, TheWindowBarOpensTheBreakWindowWithItsRowsDrawn) {
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    auto& cmd = *static_cast<TCMDWindow*>(Frame.Children.commandWindow);
    Type(cmd, "L demo.hex\r");
    Type(cmd, "BP _add_point\r");
    Type(cmd, "BP _main\r");
    ASSERT_EQ(Brk.UsedCount, 2);
    auto* w = dynamic_cast<TBreakWindow*>(Frame.Children.windows[kChildBreak]);
    ASSERT_NE(w, nullptr);
    w->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(x11_wait([&] { return w->IsIconic(); }));
    app.frame->RouteCommand(537);  // the window bar's break button
    QWidget* widget = owl_outer_widget(*w);
    ASSERT_TRUE(x11_wait([&] { return !w->IsIconic() && widget->isVisible() && win_active_index() == kChildBreak; }));
    ASSERT_EQ(w->lineCount, 3u);
    for (int row : {0, 1, 2}) EXPECT_TRUE(x11_wait([&] { return RowDrawn(*w, row); })) << "row " << row;
    EXPECT_FALSE(RowDrawn(*w, 4));  // nothing below the entries
  });
}

}  // namespace
