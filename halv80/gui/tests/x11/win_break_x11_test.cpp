// The break window under X with a window manager: it opens from the window
// bar and shows its heading and the breakpoint rows on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/dlg_breakpoint.h"
#include "halv80/gui/dlg_event.h"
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

namespace {

// Tab in a dialog's one-line field moves on to the next control, and what is
// typed next goes there: the pass count and the command of the break
// window's Ins dialog, the event dialog's start field.
TEST_F(BreakWindowX11Test, TabInADialogsFieldMovesOnToTheNextControl) {
  run_app([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    ASSERT_EQ(Sup.StartupFailure, 0);
    auto& cmd = *static_cast<TCMDWindow*>(Frame.Children.commandWindow);
    Type(cmd, "L demo.hex\r");
    auto* w = dynamic_cast<TBreakWindow*>(Frame.Children.windows[kChildBreak]);
    ASSERT_NE(w, nullptr);
    // Types `keys` into `field` of the dialog that runs, once it takes them.
    const auto type_into = [](TWindow* field, const char* keys) {
      if (!field || !x11_wait([&] {
            field->SetFocus();
            QWidget* f = QApplication::focusWidget();
            return x11_keys_go_to(*field) && f->window()->isActiveWindow();
          }, 5000))
        return false;
      return x11_type(keys);
    };

    std::string pass = "(no dialog)", command;
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<BreakPointDialog*>(TQNDialog::Running);
      if (!d) return;
      d->pass->SetText("");
      if (type_into(d->pass, "3\tR")) {
        pass = d->pass->GetText();
        command = d->command->GetText();
      }
      d->SendMessage(WM_COMMAND, kIdCancel);
    });
    w->SendMessage(WM_KEYDOWN, 0x2D);  // Ins
    EXPECT_EQ(pass, "3");
    EXPECT_EQ(command, "R");

    std::string start = "(no dialog)";
    bool moved = false;
    QTimer::singleShot(0, [&] {
      auto* d = dynamic_cast<TTrgDlg*>(TQNDialog::Running);
      if (!d) return;
      d->addressCheck->SetCheck(BF_CHECKED);
      d->CmAddress();
      if (type_into(d->start, "total\t")) {
        start = d->start->GetText();
        moved = !x11_keys_go_to(*d->start);
      }
      d->SendMessage(WM_COMMAND, kIdCancel);
    });
    dlg_event_show(w, 0);
    EXPECT_EQ(start, "total");
    EXPECT_TRUE(moved) << "Tab left the keys in the start field";
  });
}

}  // namespace
