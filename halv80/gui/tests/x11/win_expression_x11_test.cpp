// The watch, memory and local windows under X with a window manager, over the
// demo stopped in add_point: each comes forward from its window-bar button,
// shown by the window manager, with its rows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "halv80/engine/brk_table.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/dlg_codeline.h"
#include "halv80/gui/dlg_frame.h"
#include "halv80/gui/dlg_inswatch.h"
#include "halv80/gui/dlg_memadr.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_data_fixture.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_local.h"
#include "halv80/gui/win_memory.h"
#include "halv80/gui/win_watch.h"
#include "halv80/symbols/fmt_rows.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_qt.h"

namespace {

class ExpressionWindowX11Test : public X11DataWindowTest {
 protected:
  void SetUp() override {
    X11DataWindowTest::SetUp();
    if (!IsSkipped()) UseDebugDemo();
  }
  static std::string Lines(TSubWindow& w) {
    std::string all;
    for (u32 i = 0; i < w.lineCount; ++i) {
      std::string text;
      w.GetRowText(kRowNotPainted, i32(i), text);
      all += host_cp932_to_utf8(text) + "\n";
    }
    return all;
  }
};

// Opens a dialog with `open` and tells whether its `field` (null until the
// dialog runs) takes the keys under the window manager: the dialog is the
// active window and the field has the focus. The dialog is cancelled then.
testing::AssertionResult FieldTakesTheKeys(const std::function<void()>& open, const std::function<TWindow*()>& field) {
  bool focused = false;
  std::string focus_name = "no dialog";
  QTimer::singleShot(0, [&] {
    x11_wait([&] {
      QWidget* f = QApplication::focusWidget();
      TWindow* w = field();
      QWidget* widget = w ? owl_outer_widget(*w) : nullptr;
      focused = f && widget && (f == widget || widget->isAncestorOf(f)) && f->window()->isActiveWindow();
      return focused;
    }, 5000);
    QWidget* f = QApplication::focusWidget();
    focus_name = f ? f->metaObject()->className() : "none";
    if (TWindow* w = field(); w && w->Parent()) w->Parent()->SendMessage(WM_COMMAND, kIdCancel);
  });
  open();
  if (focused) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the keys go to " << focus_name;
}

// The field of the one-line dialog that runs, or null.
TWindow* line_field(const TLineDialog* d) {
  if (!d) return nullptr;
  return d->edit ? static_cast<TWindow*>(d->edit) : static_cast<TWindow*>(d->combo);
}

TEST_F(ExpressionWindowX11Test, EachWindowComesFromItsButtonWithItsRows) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); })) << "the window manager never showed the frame";
    auto& cmd = *static_cast<TCMDWindow*>(Frame.Children.commandWindow);
    ASSERT_TRUE(StopInAddPoint(app));
    win_activate_child(kChildCommand);
    Type(cmd, "W ?origin\r");
    TickUntil(app, [] { return Service.pendingViewRequest == 0; });

    const struct {
      u32 command;
      u16 index;
      const char* shows;  // in the window's rows
    } cases[] = {
        {531, kChildWatch, "origin = "},
        {532, kChildMemory, "0000  "},
        {535, kChildLocal, "dy = "},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      auto* w = dynamic_cast<TSubWindow*>(Frame.Children.windows[c.index]);
      ASSERT_NE(w, nullptr);
      app.frame->RouteCommand(c.command);
      QWidget* shown = owl_outer_widget(*w);
      ASSERT_TRUE(x11_wait([&] { return win_active_index() == c.index && shown && shown->isVisible(); }));
      EXPECT_EQ(w->isActive, 1);
      EXPECT_NE(Lines(*w).find(c.shows), std::string::npos) << Lines(*w);
    }
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// A dialog opened by a data window's key takes the keys under the window
// manager: the dialog is the active window and its field has the focus. The
// memory window's address dialog (A), the watch window's expression dialog
// (Ins).
TEST_F(ExpressionWindowX11Test, TheDialogsOfTheDataWindowsTakeTheKeys) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    const struct {
      const char* name;
      u32 command;  // the window bar's button
      u16 index;
      u32 message, key;
      std::function<TWindow*()> field;
    } cases[] = {
        {"address", 532, kChildMemory, WM_CHAR, 'a',
         [] {
           auto* d = dynamic_cast<MemAdrDialog*>(TQNDialog::Running);
           return d ? static_cast<TWindow*>(d->address) : nullptr;
         }},
        {"watch", 531, kChildWatch, WM_KEYDOWN, 0x2D, [] { return line_field(InsWatchString::Current); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      app.frame->RouteCommand(c.command);
      ASSERT_TRUE(x11_wait([&] { return win_active_index() == c.index; }));
      EXPECT_TRUE(FieldTakesTheKeys([&] { Frame.Children.windows[c.index]->SendMessage(c.message, c.key); }, c.field));
    }
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// The code window's dialogs, opened from the frame's commands as the tool bar
// and the menus open them, take the keys: the dialog is the active window
// and its field has the focus (a dialog run without the frame's first-field
// step left the keys with the dialog's client area, and typed text went
// nowhere).
TEST_F(ExpressionWindowX11Test, TheCodeWindowsDialogsTakeTheKeys) {
  bool ran = false;
  run_app([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    QWidget* frame = owl_outer_widget(*app.frame);
    ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); }));
    auto& cmd = *static_cast<TCMDWindow*>(Frame.Children.commandWindow);
    Sw.ToolchainKind = 3;
    std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
    Type(cmd, "L demo\r");
    if (win_active_index() != kChildCode) win_activate_child(kChildCode);
    ASSERT_TRUE(x11_wait([] { return win_active_index() == kChildCode; }));

    const struct {
      u32 command;
      std::function<TWindow*()> field;
    } cases[] = {
        {423, [] { return line_field(InsWatchString::Current); }},
        {446, [] { return line_field(CodeLineDialog::Current); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.command);
      EXPECT_TRUE(FieldTakesTheKeys([&] { app.frame->RouteCommand(c.command); }, c.field));
    }
  });
  EXPECT_TRUE(ran);
}

}  // namespace

namespace {

// Keys typed right after a W command, while the watch window shows the new
// watch, go to the command window they were typed in, and the second W runs
// there; the focus is back in the command window once the watch window had
// its moment. Ins in the watch window keeps the keys in the watch window.
TEST_F(ExpressionWindowX11Test, KeysTypedRightAfterAWatchStayWithTheCommandWindowAndInsKeepsTheWatchWindow) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    auto& cmd = CommandWindow();
    ASSERT_TRUE(StopInAddPoint(app));
    if (win_active_index() != kChildCommand) win_activate_child(kChildCommand);
    ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(cmd); }));

    // both lines typed at once, as fast as the keys come
    ASSERT_TRUE(x11_type("W ?origin\rW ?total\r"));
    EXPECT_EQ(FmtRows.WatchCount, 2) << Cells(cmd);
    ASSERT_TRUE(TickUntil(app, [] { return Service.pendingViewRequest == 0; }));
    EXPECT_TRUE(x11_wait([&] { return x11_keys_go_to(cmd); })) << "the keys do not come back to the command window";
    EXPECT_TRUE(Boxes.empty()) << Boxes.front();

    // Ins in the watch window: the dialog, then the keys stay with the watch window
    auto& w = *dynamic_cast<TWatchWindow*>(Frame.Children.windows[kChildWatch]);
    win_activate_child(kChildWatch);
    ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(w); }));
    // the dialog: "counts" typed into its field once it takes the keys, then
    // OK; Cancel should it come again or never take them
    int looks = 0, cancelled = 0;
    bool typed = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      InsWatchString* d = InsWatchString::Current;
      if (!d) return;
      TWindow* field = line_field(d);
      if (!typed && field && x11_keys_go_to(*field) && QApplication::focusWidget()->window()->isActiveWindow()) {
        typed = true;
        x11_type("counts");
        d->SendMessage(WM_COMMAND, 1);
      } else if (typed || ++looks > 500) {
        ++cancelled;
        d->SendMessage(WM_COMMAND, kIdCancel);
      }
    });
    answer.start(10);
    w.SendMessage(WM_KEYDOWN, 0x2D);  // Ins, as the window takes it
    answer.stop();
    EXPECT_TRUE(typed) << "the dialog's field never took the keys";
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(FmtRows.WatchCount, 3);
    TickUntil(app, [] { return Co.Request.code == RequestCode::None && Co.Key.key_code == 0; });
    EXPECT_TRUE(x11_wait([&] { return x11_keys_go_to(w); }, 5000)) << "the keys went to another window after Ins";
    EXPECT_EQ(win_active_index(), kChildWatch);
  });
}

}  // namespace
