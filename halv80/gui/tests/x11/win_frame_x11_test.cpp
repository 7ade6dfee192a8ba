// The main frame under X with a window manager: decorated and placed by it.
#include <gtest/gtest.h>

#include <QCursor>
#include <QToolBar>
#include <QWidget>

#include "halv80/engine/engine_state.h"
#include "halv80/gui/app_bars.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_frame.h"
#include "halv80/gui/tests/x11/x11_fixture.h"
#include "platform/owl/owl_qt.h"

namespace {

class FrameX11Test : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    UseScriptedCommandSide();
  }
};

TEST_F(FrameX11Test, TheFramesRectangleHoldsTheDecorationsOfTheWindowManager) {
  folder.Write("qqn80.qpj", project_text());
  RunApp([&](TMDIApp& app) {
    QWidget* frame = owl_outer_widget(*app.frame);
    const TRect outer = app.frame->GetWindowRect();
    const QRect inner = frame->geometry();
    EXPECT_GT(outer.Width(), inner.width());
    EXPECT_GT(outer.Height(), inner.height());  // the title bar
    EXPECT_LE(outer.top, inner.top());
    EXPECT_LE(outer.left, inner.left());
    // placed by its outer rectangle, it lands there
    const TRect to{40, 30, 840, 630};
    app.frame->MoveWindow(to);
    EXPECT_TRUE(x11_wait([&] { return app.frame->GetWindowRect() == to; }))
        << testing::PrintToString(app.frame->GetWindowRect());
  });
}

// With hints on, a tool-bar button's hint shows in the status bar while the
// pointer is on the button, follows it to the next button, and goes when the
// pointer leaves the bar.
TEST_F(FrameX11Test, AToolBarHintShowsWhileThePointerIsOnItsButtonOnly) {
  folder.Write("qqn80.qpj", project_text());
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(app.hintMode, 2u);
    auto* status = static_cast<TQNStatusBar*>(App.StatusBar);
    auto* bar = qobject_cast<QToolBar*>(owl_outer_widget(*app.bars[0]));
    ASSERT_NE(bar, nullptr);
    const std::vector<u32> ids = app.bars[0]->GadgetIds();
    ASSERT_GE(ids.size(), 2u);
    ASSERT_NE(ids[0], 0u);
    ASSERT_NE(ids[1], 0u);
    const auto message = [&] { return status->GetFieldText(kStatusFieldMessage); };
    const auto point_at = [&](std::size_t gadget) {
      QWidget* button = bar->widgetForAction(bar->actions()[qsizetype(gadget)]);
      ASSERT_NE(button, nullptr);
      QCursor::setPos(button->mapToGlobal(button->rect().center()));
    };
    for (std::size_t gadget : {0u, 1u}) {
      point_at(gadget);
      const std::string hint(res_command_hint(u16(ids[gadget])));
      EXPECT_TRUE(x11_wait([&] { return message() == hint; })) << gadget << ": " << message();
      EXPECT_EQ(status->hintShowing, 1u);
    }
    // into the client area, away from every bar: the message the hints
    // stood in for comes back
    QWidget* client = owl_outer_widget(*app.client);
    QCursor::setPos(client->mapToGlobal(client->rect().center()));
    EXPECT_TRUE(x11_wait([&] { return status->hintShowing == 0 && message() == status->statusText; })) << message();
    EXPECT_NE(message(), std::string(res_command_hint(u16(ids[1]))));
  });
}

// Start, exit, start again, twice: the frame and every child window come back
// on the rectangles they had, and the first start puts the frame where the
// file says.
TEST_F(FrameX11Test, TheFrameAndItsWindowsComeBackTheSameAfterEachRestart) {
  folder.Write("qqn80.qpj", project_text());
  constexpr u16 kText[] = {kChildMemo, kChildCommand, kChildCode, kChildCode1};
  struct Seen {
    TRect frame;
    TRect windows[4];
    bool iconic[4];
  };
  std::vector<Seen> starts;
  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    if (start > 0) {
      frame_reset_state();
      app_reset_state();
      reset_engine_state();
      gui_set_script({ScriptStep::WaitKey()});
    }
    for (u16 i : kText) win_set_child_factory(i, make_code_window);
    RunApp([&](TMDIApp& app) {
      const TRect want = starts.empty() ? TRect{0, 50, 1000, 750} : starts.back().frame;
      // the frame reaches its place and the children are fitted to its client
      const auto settled = [&] {
        const TRect client = app.client->GetWindowRect();
        const WindowLayoutRecord& ref = Frame.Children.layout[kRecordClient];
        return app.frame->GetWindowRect() == want && ref.right == client.Width() - 4 &&
               ref.bottom == client.Height() - 4;
      };
      EXPECT_TRUE(x11_wait(settled)) << "frame at " << testing::PrintToString(app.frame->GetWindowRect()) << ", not "
                                     << testing::PrintToString(want);
      Seen seen{app.frame->GetWindowRect(), {}, {}};
      for (int k = 0; k < 4; ++k) {
        ASSERT_NE(Frame.Children.windows[kText[k]], nullptr);
        seen.windows[k] = Frame.Children.windows[kText[k]]->GetWindowRect();
        seen.iconic[k] = Frame.Children.windows[kText[k]]->IsIconic();
      }
      if (!starts.empty()) {
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(seen.windows[k], starts.back().windows[k]) << kText[k];
          EXPECT_EQ(seen.iconic[k], starts.back().iconic[k]) << kText[k];
        }
      }
      starts.push_back(seen);
      Frame.ExitWithoutAsking = 1;
      EXPECT_TRUE(app.frame->CanClose());
    });
    co_end_command_side();
  }
  ASSERT_EQ(starts.size(), 3u);
}

}  // namespace
