// The window program inside a test under a real X server with a window manager
// (the binary runs through run_under_x: Xvfb and openbox). Placement,
// decorations, activation and focus are the window manager's, and they arrive
// later than the calls that asked for them: a test waits on the state it needs
// (x11_wait), never on time.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "halv80/gui/tests/gui_app_fixture.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/tests/owl_test_app.h"

// A rectangle in a test's messages: "(left,top)-(right,bottom)".
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

// Handles the X server's events until `done` holds. False when the deadline
// passed first: the deadline only ends a hang, a loaded host waits longer.
inline bool x11_wait(const std::function<bool()>& done, int deadline_ms = 60000) {
  const QDeadlineTimer deadline(deadline_ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);  // look at the state again at least this often
    loop.exec();
  }
  return true;
}

// A top-level widget shown, exposed and framed by the window manager (its
// decorations known to Qt).
inline bool x11_managed(const QWidget* top) {
  const QWindow* w = top ? top->windowHandle() : nullptr;
  return w && top->isVisible() && w->isExposed() && top->frameGeometry() != top->geometry();
}

// The fixture `Base` (GuiAppTest or one derived from it) under X: skipped
// when the X server tools are missing; its RunApp hands the body the frame
// once the window manager shows it.
template <class Base>
class X11Fixture : public Base {
 protected:
  void SetUp() override {
    if (const char* missing = std::getenv("HALV80_X11_MISSING"))
      GTEST_SKIP() << "needs an X server with a window manager; missing: " << missing
                   << " (scripts/setup installs xvfb, openbox and x11-utils)";
    owl_test_app();
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb")
        << "this binary runs under X through run_under_x (ctest -L x11)";
    Base::SetUp();
    started_ = true;
  }
  void TearDown() override {
    if (started_) Base::TearDown();
  }
  // Runs the application; `body` sees it once the window manager shows the
  // frame.
  void RunApp(std::function<void(TMDIApp&)> body) {
    run_app([body](TMDIApp& app) {
      QWidget* frame = owl_outer_widget(*app.frame);
      ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); })) << "the window manager never showed the frame";
      body(app);
    });
  }

 private:
  bool started_ = false;
};

using X11Test = X11Fixture<GuiAppTest>;
