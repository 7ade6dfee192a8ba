// Help that cannot be shown says so: with a desktop viewer that fails (a
// stand-in xdg-open first on PATH that finds no program for the page) the
// HELP command, the help key, the Help menu and a dialog's Help button each
// end in an error box that names the page's place, and a page that is not
// there is named at once.
#include <stdlib.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <string>

#include "halv80/gui/dlg_find.h"
#include "halv80/gui/dlg_frame.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "platform/host/host_file.h"
#include "platform/owl/owl_system.h"

namespace {

namespace fs = std::filesystem;

const std::string kNotShown = "QUENDAR ERROR|ﾍﾙﾌﾟを表示できませんでした\nﾌﾞﾗｳｻﾞで次のﾌｧｲﾙを開いてください\n";

class HelpFaultTest : public GuiBoardTest {
 protected:
  void SetUp() override {
    GuiBoardTest::SetUp();
    // the stand-in viewer keeps what it was asked to open and fails as
    // xdg-open does when it finds no program for it
    const fs::path bin = folder.dir() / "bin";
    fs::create_directories(bin);
    const fs::path viewer = bin / "xdg-open";
    std::ofstream(viewer) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << (folder.dir() / "asked.txt").string()
                          << "\"\necho 'xdg-open: no method available' >&2\nexit 3\n";
    chmod(viewer.c_str(), 0755);
    saved_path_ = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    owl_help_reset(true);
  }
  void TearDown() override {
    owl_help_reset(false);
    setenv("PATH", saved_path_.c_str(), 1);
    GuiBoardTest::TearDown();
  }
  // The queued events until every viewer started has been seen to end: the
  // viewer's end is the event that tells.
  static void ViewersEnded() {
    while (owl_help_viewers_running() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // The box a failed viewer leaves for `location`.
  static std::string NotShown(const std::string& location) { return kNotShown + location; }

  std::string saved_path_;
};

TEST_F(HelpFaultTest, EveryWayToTheHelpTellsWhenNoViewerShowsThePage) {
  bool ran = false;
  RunApp([&](TMDIApp& app) {
    ran = true;
    ASSERT_EQ(Sup.StartupFailure, 0);
    Frame.HelpFilePath = host_system_path(HALV80_HELP_PAGE);
    const std::string page = fs::path(HALV80_HELP_PAGE).lexically_normal().string();
    auto& cmd = *static_cast<TMainWindow*>(Frame.Children.commandWindow);
    Boxes.clear();

    // the HELP command, for a command with a section of its own
    Type(cmd, "HELP G\r");
    ASSERT_TRUE(TickUntil(app, [] { return owl_help_viewers_running() == 0 && !Boxes.empty(); }));
    EXPECT_EQ(Boxes, std::vector<std::string>{NotShown(page + "#ctx-547")});
    // the viewer was asked for the page at its section
    EXPECT_EQ(folder.Read("asked.txt"), "file://" + page + "#ctx-547\n");

    // the help key (End) after a command: that command's topic
    Boxes.clear();
    cmd.SendMessage(WM_KEYDOWN, VK_END);
    ASSERT_TRUE(TickUntil(app, [] { return owl_help_viewers_running() == 0 && !Boxes.empty(); }));
    EXPECT_EQ(Boxes, std::vector<std::string>{NotShown(page + "#ctx-551")});

    // the Help menu's contents (the tool bar's ﾍﾙﾌﾟ button): the page's top
    Boxes.clear();
    EXPECT_TRUE(app.frame->RouteCommand(486));
    ViewersEnded();
    EXPECT_EQ(Boxes, std::vector<std::string>{NotShown(page)});

    // a dialog's Help button, while the dialog is open
    Boxes.clear();
    std::vector<std::string> seen_in_dialog;
    QTimer::singleShot(0, [&] {
      TQNDialog* d = TQNDialog::Running;
      if (!d) return;
      d->helpButton->Click();
      ViewersEnded();
      seen_in_dialog = Boxes;
      d->cancelButton->Click();
    });
    std::string text;
    u16 direction = 0;
    dlg_find_show(app.frame, text, direction);  // the search dialog
    EXPECT_EQ(seen_in_dialog, std::vector<std::string>{NotShown(page + "#ctx-652")});

    // a page that is not there is told at once, without a viewer
    Boxes.clear();
    Frame.HelpFilePath = "gone.html";
    EXPECT_TRUE(app.frame->RouteCommand(486));
    EXPECT_EQ(owl_help_viewers_running(), 0u);
    EXPECT_EQ(Boxes, std::vector<std::string>{"QUENDAR ERROR|ﾍﾙﾌﾟﾌｧｲﾙがありません\n" +
                                              (folder.dir() / "gone.html").string()});
  });
  EXPECT_TRUE(ran);
}

}  // namespace
