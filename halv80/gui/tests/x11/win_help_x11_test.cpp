// Help that no viewer shows, under X with a window manager: help asked for
// three ways in a row (the HELP command, the help key, the Help menu) while a
// stand-in viewer takes its time to give up ends in one error box, the last
// call's; the box takes the keys, Escape closes it, and the keys go back to
// the command window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_fixture.h"
#include "halv80/gui/win_mdi.h"
#include "platform/host/host_file.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"
#include "platform/owl/owl_app.h"
#include "platform/owl/owl_system.h"

namespace {

namespace fs = std::filesystem;

// Every box asked for ("title|text", UTF-8), each shown as the window program
// shows it.
std::vector<std::string> Shown;
int show_box(std::string_view title, std::string_view text, unsigned style) {
  Shown.push_back(host_cp932_to_utf8(title) + "|" + host_cp932_to_utf8(text));
  return owl_qt_message_box(title, text, style);
}

class HelpX11Test : public X11Fixture<GuiBoardTest> {
 protected:
  void SetUp() override {
    X11Fixture<GuiBoardTest>::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // the stand-in viewer gives up, as xdg-open does when it finds no
    // program for the page, once the test opens the gate (or once the
    // test's folder is gone)
    const fs::path bin = folder.dir() / "bin";
    fs::create_directories(bin);
    gate_ = folder.dir() / "gate";
    const fs::path viewer = bin / "xdg-open";
    std::ofstream(viewer) << "#!/bin/sh\nwhile [ -d \"" << folder.dir().string() << "\" ] && [ ! -e \""
                          << gate_.string() << "\" ]; do sleep 0.01; done\nexit 3\n";
    chmod(viewer.c_str(), 0755);
    saved_path_ = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    owl_help_reset(true);
    Shown.clear();
    host_set_message_box_sink(show_box);  // the fixture's end puts its own back
  }
  void TearDown() override {
    if (!saved_path_.empty()) {
      // viewers a failed test left waiting end now, telling no box
      const OwlHelpFailureSink sink = owl_set_help_failure_sink(nullptr);
      OpenGate();
      x11_wait([] { return owl_help_viewers_running() == 0; });
      owl_set_help_failure_sink(sink);
      owl_help_reset(false);
      setenv("PATH", saved_path_.c_str(), 1);
    }
    X11Fixture<GuiBoardTest>::TearDown();
  }
  void OpenGate() { std::ofstream(gate_.string()) << "\n"; }

  fs::path gate_;
  std::string saved_path_;
};

TEST_F(HelpX11Test, HelpAskedForThreeTimesThatNoViewerShowsEndsInOneBoxThatEscapeCloses) {
  RunApp([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    Frame.HelpFilePath = host_system_path(HALV80_HELP_PAGE);
    const std::string page = fs::path(HALV80_HELP_PAGE).lexically_normal().string();
    auto& cmd = *static_cast<TMainWindow*>(Frame.Children.commandWindow);
    if (win_active_index() != kChildCommand) win_activate_child(kChildCommand);
    ASSERT_TRUE(x11_wait([&] { return x11_keys_go_to(cmd); })) << x11_focus_text();

    // each call starts its viewer before the next one is made
    Type(cmd, "HELP G\r");
    ASSERT_TRUE(TickUntil(app, [] { return owl_help_viewers_running() == 1; }));
    ASSERT_TRUE(TickUntilPrompt(app));
    cmd.SendMessage(WM_KEYDOWN, VK_END);  // the help key
    ASSERT_TRUE(TickUntil(app, [] { return owl_help_viewers_running() == 2; }));
    ASSERT_TRUE(TickUntilPrompt(app));
    EXPECT_TRUE(app.frame->RouteCommand(486));  // the Help menu's contents
    ASSERT_EQ(owl_help_viewers_running(), 3u);

    // Escape into every box that comes, once it has the keys (active, its
    // button focused: the window manager's frame may be drawn later on a
    // loaded machine). A box that never takes them is closed after a minute,
    // a failure, so that its modal loop (no deadline of x11_wait runs inside
    // it) cannot hang the test.
    int escapes = 0;
    const QDeadlineTimer hang(60000);
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      QWidget* f = QApplication::focusWidget();
      if (box->isVisible() && box->isActiveWindow() && f && (f == box || box->isAncestorOf(f))) {
        ++escapes;
        x11_key(Qt::Key_Escape);
      } else if (hang.hasExpired()) {
        ADD_FAILURE() << "the box never took the keys: " << x11_focus_text();
        box->reject();
      }
    });
    typist.start(10);
    OpenGate();
    EXPECT_TRUE(x11_wait([] { return owl_help_viewers_running() == 0 && !QApplication::activeModalWidget(); }))
        << "a box stayed: " << x11_focus_text();
    typist.stop();

    EXPECT_EQ(Shown, std::vector<std::string>{"QUENDAR ERROR|ﾍﾙﾌﾟを表示できませんでした\n"
                                              "ﾌﾞﾗｳｻﾞで次のﾌｧｲﾙを開いてください\n" + page});
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(x11_wait([&] { return x11_keys_go_to(cmd); })) << "the keys did not come back: " << x11_focus_text();
  });
}

}  // namespace
