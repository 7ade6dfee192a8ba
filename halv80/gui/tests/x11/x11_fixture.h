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
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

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

// A key typed as the X server delivers it: its press and its release each go
// to the widget that has the focus when it arrives. False when no widget had
// the focus.
inline bool x11_key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
  QWidget* f = QApplication::focusWidget();
  if (!f) return false;
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(f, &press);
  if (QWidget* g = QApplication::focusWidget()) {
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(g, &release);
  }
  return true;
}

// Text typed key by key, as x11_key types each.
inline bool x11_type(std::string_view text) {
  for (char c : text) {
    int key = QChar(c).toUpper().unicode();
    if (c == '\r') key = Qt::Key_Return;
    if (c == '\t') key = Qt::Key_Tab;
    if (!x11_key(key, Qt::NoModifier, QString(QChar(c)))) return false;
  }
  return true;
}

// The widget that takes the keys is `w`'s or one inside it.
inline bool x11_keys_go_to(const TWindow& w) {
  QWidget* widget = owl_outer_widget(w);
  QWidget* f = QApplication::focusWidget();
  return widget && f && (f == widget || widget->isAncestorOf(f));
}

// Where the keys go now, for a failure's message: the focused widget and
// its top-level window, and the window the application takes as active.
inline std::string x11_focus_text() {
  const auto name = [](const QWidget* w) {
    if (!w) return std::string("none");
    return std::string(w->metaObject()->className()) + " \"" + w->windowTitle().toStdString() + "\"";
  };
  QWidget* f = QApplication::focusWidget();
  return "focus: " + name(f) + " in " + name(f ? f->window() : nullptr) + ", active window: " +
         name(QApplication::activeWindow());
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
    bool ran = false;
    run_app([body, &ran](TMDIApp& app) {
      ran = true;
      QWidget* frame = owl_outer_widget(*app.frame);
      ASSERT_TRUE(x11_wait([frame] { return x11_managed(frame); })) << "the window manager never showed the frame";
      body(app);
    });
    EXPECT_TRUE(ran) << "the application never ran the test's body";
  }

 private:
  bool started_ = false;
};

using X11Test = X11Fixture<GuiAppTest>;
