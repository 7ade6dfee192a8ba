// The main frame under X with a window manager: decorated and placed by it.
#include <gtest/gtest.h>

#include <QWidget>

#include "halv80/gui/app_main.h"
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
        << app.frame->GetWindowRect().left << "," << app.frame->GetWindowRect().top << " "
        << app.frame->GetWindowRect().Width() << "x" << app.frame->GetWindowRect().Height();
  });
}

}  // namespace
