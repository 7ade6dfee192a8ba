// The single-instance lock, program starts and help calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/owl/owl_system.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>

#include "platform/host/host_text.h"
#include "platform/owl/tests/owl_test_app.h"

namespace {

constexpr const char* kName = "QUENDAR-RZ7(80)/W32";

class OwlSystemTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/owl_system_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("HALV80_LOCK_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    owl_release_lock(kName);
    std::filesystem::remove_all(dir);
  }
  // Can a separate open of the lock file take the lock now?
  bool LockIsFree() {
    const int fd = open(owl_lock_path(kName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
  }
  std::string dir;
};

TEST_F(OwlSystemTest, TheLockFileIsNamedAfterTheLockInTheLockFolder) {
  EXPECT_EQ(owl_lock_path(kName), dir + "/halv80-QUENDAR-RZ7(80)%2FW32.lock");
  EXPECT_EQ(owl_create_lock(std::string(129, 'x')), OwlLock::Failed);
  EXPECT_EQ(owl_create_lock(""), OwlLock::Failed);
}

// owl_lock_held asks as a create would, but makes no lock file and keeps no
// lock.
TEST_F(OwlSystemTest, ASecondCreateFindsTheLockHeld) {
  EXPECT_TRUE(LockIsFree());
  EXPECT_FALSE(owl_lock_held(kName));
  EXPECT_FALSE(std::filesystem::exists(owl_lock_path(kName)));
  EXPECT_EQ(owl_create_lock(kName), OwlLock::Created);
  EXPECT_TRUE(owl_lock_held(kName));
  EXPECT_EQ(owl_create_lock(kName), OwlLock::Exists);
  EXPECT_FALSE(LockIsFree());
  owl_release_lock(kName);
  EXPECT_FALSE(owl_lock_held(kName));
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(owl_create_lock(kName), OwlLock::Created);
}

TEST_F(OwlSystemTest, AnotherProcessHoldingTheLockMeansExists) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(owl_lock_path(kName).c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_TRUE(owl_lock_held(kName));
  EXPECT_EQ(owl_create_lock(kName), OwlLock::Exists);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_FALSE(owl_lock_held(kName));  // the file stays, its holder is gone
  EXPECT_EQ(owl_create_lock(kName), OwlLock::Created);
}

TEST_F(OwlSystemTest, ProgramsStartedMeanwhileDoNotKeepTheLock) {
  ASSERT_EQ(owl_create_lock(kName), OwlLock::Created);
  const int pid = owl_start_process("sleep 5", "");
  ASSERT_GT(pid, 0);
  owl_release_lock(kName);
  // an inherited descriptor would still hold the lock
  EXPECT_TRUE(LockIsFree());
  kill(pid, SIGKILL);
}

TEST(OwlCommandLine, QuotesGroupAndAreDropped) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  RZ7SET.EXE  /(80) ", {"RZ7SET.EXE", "/(80)"}},
      {"RZ7SET.EXE /(80) \"\\my dir\\qqn80.qpj\"", {"RZ7SET.EXE", "/(80)", "\\my dir\\qqn80.qpj"}},
      {"a\"b c\"d\te", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      {"\"open", {"open"}},  // an unclosed quote runs to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(owl_split_command_line(c.line), c.words);
  }
}

TEST_F(OwlSystemTest, AProgramStartsInItsFolderWithoutBeingWaitedFor) {
  const std::string system_dir = [&] {
    std::string d = dir;
    for (char& ch : d)
      if (ch == '/') ch = '\\';
    return d;
  }();
  const int pid = owl_start_process("\\bin\\sh -c \"pwd > where.txt\"", system_dir);
  ASSERT_GT(pid, 0);
  std::string where;
  for (int i = 0; i < 200 && where.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir + "/where.txt");
    std::getline(in, where);
  }
  EXPECT_EQ(where, dir);
  EXPECT_EQ(owl_start_process("\\no\\such\\program", ""), -1);
  EXPECT_EQ(owl_start_process("   ", ""), -1);
  // the system's program names: "TRUE.EXE" is the host's "true"
  EXPECT_GT(owl_start_process("TRUE.EXE", ""), 0);
  EXPECT_EQ(owl_start_process("NO-SUCH-PROGRAM.EXE", ""), -1);
}

// A program named without a folder is found beside the program that starts
// it (an installation's programs lie side by side) before the search path:
// the setup program starts the debugger, and the debugger the setup program,
// with PATH holding the system's folders only.
TEST_F(OwlSystemTest, ABareNameIsFoundBesideThisProgramFirst) {
  // "probe" in the program's own folder and in a folder on PATH; each notes
  // where it lies and its argument
  const auto probe = [&](const std::string& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/probe") << "#!/bin/sh\necho \"$(dirname \"$0\") $1\" > \"" << dir
                                     << "/ran.tmp\" && mv \"" << dir << "/ran.tmp\" \"" << dir << "/ran.txt\"\n";
    std::filesystem::permissions(folder + "/probe", std::filesystem::perms::owner_all);
  };
  const auto ran = [&] {
    std::string line;
    for (int i = 0; i < 3000 && line.empty(); ++i) {  // a guard; the test waits for the note
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(dir + "/ran.txt");
      std::getline(in, line);
    }
    std::filesystem::remove(dir + "/ran.txt");
    return line;
  };
  const std::string own = dir + "/install/bin", on_path = dir + "/path";
  probe(own);
  probe(on_path);
  const std::string saved_path = std::getenv("PATH");
  setenv("PATH", (on_path + ":/usr/bin:/bin").c_str(), 1);
  owl_set_program_folder(own);
  ASSERT_GT(owl_start_process("PROBE.EXE 1", dir), 0);
  EXPECT_EQ(ran(), own + " 1");
  std::filesystem::remove(own + "/probe");  // not beside it: along PATH
  ASSERT_GT(owl_start_process("probe 2", ""), 0);
  EXPECT_EQ(ran(), on_path + " 2");
  setenv("PATH", "/usr/bin:/bin", 1);  // nowhere
  EXPECT_EQ(owl_start_process("PROBE.EXE 3", ""), -1);
  owl_set_program_folder("");
  setenv("PATH", saved_path.c_str(), 1);
}

// A program started through a link that an installation holds (the build
// folder's wqqn80, a link to the debugger's program file in another folder)
// finds its partners beside the link it was started from, before those
// beside its program file and those along PATH. A bare argv[0] (found along
// PATH) names no folder; a relative one is taken in the folder that was
// current when it was noted, whatever the current folder is later.
TEST_F(OwlSystemTest, ABareNameIsFoundWhereThisProgramWasStartedFromFirst) {
  const std::string started = dir + "/install/bin", own = dir + "/program", on_path = dir + "/path";
  const std::string note = dir + "/ran.txt";
  const auto place_probes = [&](const std::vector<std::string>& folders) {
    for (const std::string& f : {started, own, on_path}) {
      std::filesystem::create_directories(f);
      std::filesystem::remove(f + "/probe");
    }
    for (const std::string& f : folders) {
      std::ofstream(f + "/probe") << "#!/bin/sh\necho \"$(dirname \"$0\")\" > \"" << note << ".tmp\" && mv \"" << note
                                  << ".tmp\" \"" << note << "\"\n";
      std::filesystem::permissions(f + "/probe", std::filesystem::perms::owner_all);
    }
  };
  const auto ran = [&] {
    std::string line;
    for (int i = 0; i < 3000 && line.empty(); ++i) {  // a guard; the test waits for the note
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream in(note);
      std::getline(in, line);
    }
    std::filesystem::remove(note);
    return line;
  };
  const struct {
    const char* argv0;  // "@" stands for the folder of the test
    std::vector<std::string> probes;
    std::string found;  // empty: not started
  } cases[] = {
      {"@/install/bin/wqqn80", {started, own, on_path}, started},
      {"@/install/bin/wqqn80", {own, on_path}, own},
      {"@/install/bin/wqqn80", {on_path}, on_path},
      {"@/install/bin/wqqn80", {}, ""},
      {"wqqn80", {started, own, on_path}, own},
      {"install/bin/./wqqn80", {started, own}, started},
  };
  const std::string saved_path = std::getenv("PATH");
  const std::filesystem::path saved_dir = std::filesystem::current_path();
  setenv("PATH", (on_path + ":/usr/bin:/bin").c_str(), 1);
  owl_set_program_folder(own);
  for (const auto& c : cases) {
    std::string argv0 = c.argv0;
    if (argv0[0] == '@') argv0 = dir + argv0.substr(1);
    SCOPED_TRACE(argv0);
    place_probes(c.probes);
    std::filesystem::current_path(dir);
    owl_note_started_as(argv0);
    std::filesystem::current_path("/");
    if (c.found.empty()) {
      EXPECT_EQ(owl_start_process("PROBE.EXE", ""), -1);
      continue;
    }
    ASSERT_GT(owl_start_process("PROBE.EXE", ""), 0);
    EXPECT_EQ(ran(), c.found);
  }
  std::filesystem::current_path(saved_dir);
  owl_note_started_as("");
  owl_set_program_folder("");
  setenv("PATH", saved_path.c_str(), 1);
}

// A full path that a backslash joined to a name (a host folder and the
// system's "\\" before the file) reaches the program as the host's path; a
// switch such as "/U" and a host path stay as they are.
TEST_F(OwlSystemTest, MixedPathsArriveAsHostPaths) {
  {
    std::ofstream script(dir + "/args.sh");
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.tmp\" && mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
  }
  std::filesystem::permissions(dir + "/args.sh", std::filesystem::perms::owner_all);
  ASSERT_GT(owl_start_process(dir + "/args.sh " + dir + "\\sub\\f.txt /U \"" + dir + "/a b\"", ""), 0);
  std::vector<std::string> args;
  for (int i = 0; i < 500 && args.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir + "/args.txt");
    for (std::string line; std::getline(in, line);) args.push_back(line);
  }
  EXPECT_EQ(args, (std::vector<std::string>{dir + "/sub/f.txt", "/U", dir + "/a b"}));
}

TEST(OwlHelp, CallsAreRecorded) {
  owl_help_reset(false);
  owl_win_help("wqqn80.hlp", 1, 42);
  ASSERT_EQ(owl_help_calls().size(), 1u);
  EXPECT_EQ(owl_help_calls()[0].file, "wqqn80.hlp");
  EXPECT_EQ(owl_help_calls()[0].command, 1u);
  EXPECT_EQ(owl_help_calls()[0].data, 42u);
}

std::vector<std::string> HelpFaults;
void record_help_fault(OwlHelpFault fault, std::string_view location) {
  HelpFaults.push_back((fault == OwlHelpFault::NoPage ? "no page " : "no viewer ") + std::string(location));
}

// The viewer's end is watched, not waited for: one that ends with a status
// other than 0, or none on PATH, is told with the page's place; a page that
// is not there is told without starting anything.
TEST_F(OwlSystemTest, AHelpPageThatNoViewerShowsIsTold) {
  owl_test_app();
  const std::string page = dir + "/help.html";
  std::ofstream(page) << "<h2 id=\"ctx-7\">seven</h2>";
  const std::string bin = dir + "/bin";
  std::filesystem::create_directory(bin);
  const std::string saved_path = std::getenv("PATH");
  const OwlHelpFailureSink saved_sink = owl_set_help_failure_sink(record_help_fault);
  const struct {
    const char* what;
    const char* viewer;  // the stand-in xdg-open's body; null: none on PATH
    const char* file;
    std::vector<std::string> told;
  } cases[] = {
      {"the viewer shows it", "exit 0", "help.html", {}},
      {"the viewer finds no program", "exit 3", "help.html", {"no viewer " + page + "#ctx-7"}},
      {"the viewer is killed", "kill -9 $$", "help.html", {"no viewer " + page + "#ctx-7"}},
      {"no viewer at all", nullptr, "help.html", {"no viewer " + page + "#ctx-7"}},
      {"no page", "exit 0", "gone.html", {"no page " + dir + "/gone.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(bin + "/xdg-open");
    if (c.viewer) {
      std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > " << dir << "/asked.txt\n"
                                       << c.viewer << "\n";
      std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    }
    setenv("PATH", c.viewer ? (bin + ":" + saved_path).c_str() : bin.c_str(), 1);
    HelpFaults.clear();
    owl_help_reset(true);
    owl_win_help(host_utf8_to_cp932(dir + "/" + c.file), 1, 7);
    while (owl_help_viewers_running() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(HelpFaults, c.told);
  }
  // the viewer was asked for the page at the topic's section
  std::ifstream asked(dir + "/asked.txt");
  std::string url;
  std::getline(asked, url);
  EXPECT_EQ(url, "file://" + page + "#ctx-7");
  owl_help_reset(false);
  owl_set_help_failure_sink(saved_sink);
  setenv("PATH", saved_path.c_str(), 1);
}

// Help asked for again while the viewers of earlier calls still run: only the
// latest call's failure is told, whether its viewer gives up first or last,
// and a call made once the others have ended is told on its own.
TEST_F(OwlSystemTest, HelpAskedForAgainBeforeTheViewersEndedIsToldOnceForTheLatestCall) {
  owl_test_app();
  const std::string page = dir + "/help.html";
  std::ofstream(page) << "<h2 id=\"ctx-5\">5</h2><h2 id=\"ctx-6\">6</h2><h2 id=\"ctx-7\">7</h2>";
  const std::string bin = dir + "/bin";
  std::filesystem::create_directory(bin);
  // the stand-in fails once the test opens the gate named by its section
  // (or once the test's folder is gone)
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nwhile [ -d \"" << dir << "\" ] && [ ! -e \"" << dir
                                   << "/gate-${1##*#}\" ]; do sleep 0.01; done\nexit 3\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string saved_path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
  const OwlHelpFailureSink saved_sink = owl_set_help_failure_sink(record_help_fault);
  const auto open_gates_until = [&](std::vector<u32> topics, std::size_t running) {
    for (u32 topic : topics) std::ofstream(dir + "/gate-ctx-" + std::to_string(topic));
    while (owl_help_viewers_running() > running) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  const struct {
    const char* what;
    std::vector<u32> first;  // the gates opened first: their viewers end
    std::vector<u32> then;   // then the others'
  } cases[] = {
      {"the latest gives up first", {7}, {5, 6}},
      {"the latest gives up last", {5, 6}, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (u32 topic : {5, 6, 7}) std::filesystem::remove(dir + "/gate-ctx-" + std::to_string(topic));
    HelpFaults.clear();
    owl_help_reset(true);
    for (u32 topic : {5, 6, 7}) owl_win_help(host_utf8_to_cp932(page), 1, topic);
    ASSERT_EQ(owl_help_viewers_running(), 3u);
    open_gates_until(c.first, 3 - c.first.size());
    EXPECT_EQ(HelpFaults, c.first.back() == 7 ? std::vector<std::string>{"no viewer " + page + "#ctx-7"}
                                              : std::vector<std::string>{});
    open_gates_until(c.then, 0);
    EXPECT_EQ(HelpFaults, std::vector<std::string>{"no viewer " + page + "#ctx-7"});
  }
  // a call on its own after the burst
  HelpFaults.clear();
  owl_win_help(host_utf8_to_cp932(page), 1, 6);
  open_gates_until({}, 0);
  EXPECT_EQ(HelpFaults, std::vector<std::string>{"no viewer " + page + "#ctx-6"});
  owl_help_reset(false);
  owl_set_help_failure_sink(saved_sink);
  setenv("PATH", saved_path.c_str(), 1);
}

}  // namespace

TEST(OwlClipboard, TextGoesOutAsUnicodeWithPlainLineEnds) {
  owl_test_app();
  const std::string kanji = host_utf8_to_cp932("漢字ｶﾅ");
  owl_set_clipboard_text("A\r\n" + kanji + "\r\n");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "A\n漢字ｶﾅ\n");
  EXPECT_EQ(owl_clipboard_text(), "A\n" + kanji + "\n");
}
