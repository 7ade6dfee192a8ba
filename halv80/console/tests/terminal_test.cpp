// halv80c at a terminal: the runner is started on a pseudo-terminal of 20
// rows, typed at as a user would, and the terminal's settings are checked
// after it ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "halv80/console/tests/exec_runner.h"

namespace {

constexpr unsigned short kRows = 20;

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("halv80c_terminal_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "run");
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_name_ = ptsname(master_);
    // kept open here too, so that its settings can be read after the run
    slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    const winsize size{kRows, 80, 0, 0};
    ioctl(slave_, TIOCSWINSZ, &size);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    std::filesystem::remove_all(folder_);
  }

  // Starts halv80c on the terminal with `args` (none: keys from the terminal).
  void Launch(const std::vector<std::string>& args = {}) {
    const std::string runner = HALV80C_PATH;
    const std::string path = std::filesystem::path(runner).parent_path().string() + ":" + std::getenv("PATH");
    const std::string registry = (folder_ / "registry").string();
    const std::string run = (folder_ / "run").string();
    child_ = fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      setsid();
      const int tty = open(slave_name_.c_str(), O_RDWR);
      ioctl(tty, TIOCSCTTY, 0);
      dup2(tty, 0);
      dup2(tty, 1);
      dup2(tty, 2);
      if (chdir(run.c_str()) != 0) _exit(127);
      exec_runner(runner, args, path, registry);
    }
  }
  // Reads what the runner writes until `text` has come; everything read so
  // far is in output_. The limit only ends a hang: a hung target is found
  // after a second of its own run time, which a slow build on a busy machine
  // stretches to many seconds of the host's.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      output_.append(buffer, std::size_t(n));
    }
    seen_ = output_.find(text, seen_) + text.size();
    return true;
  }
  // Waits for the runner to end, reading what it still writes; its status in
  // `status`. The limit only ends a hang, as ReadUntil's does.
  bool Ended(int& status, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (waitpid(child_, &status, WNOHANG) != child_) {
      if (std::chrono::steady_clock::now() > until) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, std::size_t(n));
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  void Send(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  static std::size_t Count(const std::string& in, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
    return n;
  }

  std::filesystem::path folder_;
  int master_ = -1, slave_ = -1;
  std::string slave_name_;
  termios before_{};
  pid_t child_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
};

TEST_F(TerminalTest, PromptEchoRecallPaneHeightAndTheTerminalRestored) {
  Launch();
  // the prompt is drawn before anything is typed
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  // a typed line is shown once as a finished line: no echo of the terminal's own
  Send("N 10\r");
  ASSERT_TRUE(ReadUntil(">N 10\r\n")) << output_;
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  EXPECT_EQ(Count(output_, "N 10\r\n"), 1u);
  // the up arrow recalls it, Enter runs it again
  Send("\x1b[A");
  ASSERT_TRUE(ReadUntil(">N 10")) << output_;
  Send("\r");
  ASSERT_TRUE(ReadUntil(">N 10\r\n")) << output_;
  EXPECT_EQ(Count(output_, ">N 10\r\n"), 2u);
  // The command pane is the terminal's height: a listing pages after the
  // pane's rows - 1 lines. 25 breakpoints, then their list.
  for (int i = 0; i < 25; ++i) Send("BP " + std::to_string(1000 + 2 * i) + "\r");
  ASSERT_TRUE(ReadUntil(">BP 1048\r\n")) << output_;
  const std::size_t list_start = output_.size();
  Send("BP\r");
  const std::string prompt = "\xe4\xb8\xad\xe6\x96\xad";  // "中断", the page prompt's first word
  ASSERT_TRUE(ReadUntil(prompt)) << output_;
  const std::string page = output_.substr(list_start, output_.find(prompt, list_start) - list_start);
  EXPECT_EQ(Count(page, "  E  "), kRows - 2u) << page;  // the header and 18 entries make 19 lines
  Send("\x1b");  // stop the listing
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  // the pane follows the terminal's new size
  const winsize smaller{12, 80, 0, 0};
  ioctl(slave_, TIOCSWINSZ, &smaller);
  // (the signal of the change is sent at once; the runner takes it before its next key)
  const std::size_t second_start = output_.size();
  Send("BP\r");
  ASSERT_TRUE(ReadUntil(prompt)) << output_;
  const std::string second = output_.substr(second_start, output_.find(prompt, second_start) - second_start);
  EXPECT_EQ(Count(second, "  E  "), 12 - 2u) << second;
  Send("\x1b");
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("EXIT !\r");
  int status = 0;
  ASSERT_TRUE(Ended(status)) << output_;
  child_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // raw mode is gone again
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before_.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag & (IXON | ICRNL), before_.c_iflag & (IXON | ICRNL));
}

// A program that writes over the monitor hangs the target: the debugger's
// question is shown with its keys, Y has the emulator initialised again.
TEST_F(TerminalTest, AQuestionIsAnsweredByAKey) {
  Launch();
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("EB 100,21,80,7F,11,81,7F,01,7F,00,36,00,ED,B0,FF\r");  // LDIR zeros over 7F80..7FFF, RST 38
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("G =100\r");
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("R\r");
  ASSERT_TRUE(ReadUntil("(Y/N) ")) << output_;
  Send("x");  // no key of the question
  Send("y");
  ASSERT_TRUE(ReadUntil("Y\r\n")) << output_;
  EXPECT_EQ(Count(output_, "(Y/N) Y\r\n"), 1u);
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("R\r");
  ASSERT_TRUE(ReadUntil("S=8080 P=0000")) << output_;  // the monitor answers again
  Send("EXIT !\r");
  int status = 0;
  ASSERT_TRUE(Ended(status)) << output_;
  child_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The start-up's question, while the monitor does not answer (its image
// begins with JR $), takes its keys too: N waits for the monitor again, and
// Y ends the run.
TEST_F(TerminalTest, TheStartUpQuestionIsAnsweredByAKey) {
  const std::filesystem::path shipped = std::filesystem::path(HALV80C_PATH).parent_path() / "MON80.QQN";
  std::ifstream in(shipped, std::ios::binary);
  std::string monitor{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(monitor.size(), 66u);
  monitor[64] = '\x18';  // JR $
  monitor[65] = '\xFE';
  std::ofstream(folder_ / "run" / "MON80.QQN", std::ios::binary) << monitor;
  Launch();
  // (each question comes after 800 polls of the monitor; the limit only ends a run that hangs)
  const auto limit = std::chrono::minutes(2);
  ASSERT_TRUE(ReadUntil("(Y/N) ", limit)) << output_;
  Send("n");
  ASSERT_TRUE(ReadUntil("N\r\n", limit)) << output_;
  ASSERT_TRUE(ReadUntil("(Y/N) ", limit)) << output_;  // asked again after the wait
  Send("y");
  ASSERT_TRUE(ReadUntil("Y\r\n", limit)) << output_;
  int status = 0;
  ASSERT_TRUE(Ended(status)) << output_;
  child_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(Count(output_, "(Y/N) "), 2u) << output_;
}

// A command's line is shown once, and what it shows of the code pane (the
// program counter's row after R _PC=..., each step's row of T 5) follows it.
TEST_F(TerminalTest, ACommandLineIsShownOnceAndItsRowsFollowIt) {
  Launch();
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("EB 100,0,0,0,0,0,0,0,0\r");  // NOPs
  ASSERT_TRUE(ReadUntil(">EB 100,0,0,0,0,0,0,0,0\r\n")) << output_;
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  const std::size_t start = output_.size();
  Send("R _PC=100\r");
  ASSERT_TRUE(ReadUntil("=> 0100 00")) << output_;
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("T 5\r");
  ASSERT_TRUE(ReadUntil("=> 0105 00")) << output_;
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  Send("EXIT !\r");
  int status = 0;
  ASSERT_TRUE(Ended(status)) << output_;
  child_ = -1;
  const std::string session = output_.substr(start);
  EXPECT_EQ(Count(session, "R _PC=100\r\n"), 1u) << session;
  EXPECT_LT(session.find(">R _PC=100\r\n"), session.find("=> 0100")) << session;
  EXPECT_EQ(Count(session, "T 5\r\n"), 1u) << session;
  std::size_t at = session.find(">T 5\r\n");
  for (const char* row : {"=> 0101 00", "=> 0102 00", "=> 0103 00", "=> 0104 00", "=> 0105 00"}) {
    SCOPED_TRACE(row);
    const std::size_t next = session.find(row);
    EXPECT_NE(next, std::string::npos) << session;
    EXPECT_GT(next, at) << session;
    at = next;
  }
}

// A script file typed while the user sits at the terminal: Ctrl-C there is
// ESC (it stops the running G ,/W), not the end of the program. The script
// comes through a FIFO, so that it waits while the keys are pressed.
TEST_F(TerminalTest, CtrlCWhileAScriptTypesIsEsc) {
  const std::string fifo = (folder_ / "script.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Launch({fifo});
  const int writer = open(fifo.c_str(), O_WRONLY);  // the runner opens it for reading meanwhile
  ASSERT_GE(writer, 0);
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);  // a runner that died does not take the test with it
  const std::string script = "EB 100,18,FE\nG =100,/W\nR\n";
  EXPECT_EQ(write(writer, script.data(), script.size()), ssize_t(script.size()));
  ASSERT_TRUE(ReadUntil(">EB 100,18,FE\r\n")) << output_;
  // until the G runs: a Ctrl-C while its line is typed is an ESC the editor
  // drops, so one comes every half second until the run stops (the limit
  // only ends a hang)
  bool stopped = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!stopped && std::chrono::steady_clock::now() < until) {
    Send("\x03");
    stopped = ReadUntil("P=0100", std::chrono::milliseconds(500));
  }
  EXPECT_TRUE(stopped) << output_;
  EXPECT_EQ(write(writer, "EXIT\n", 5), 5);
  close(writer);
  sigaction(SIGPIPE, &before, nullptr);
  int status = 0;
  ASSERT_TRUE(Ended(status)) << output_;
  child_ = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

#if defined(__SANITIZE_THREAD__)
#define TERMINAL_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TERMINAL_TEST_TSAN 1
#endif
#endif

TEST_F(TerminalTest, AnEndingSignalRestoresTheTerminal) {
  // ThreadSanitizer's runtime takes an asynchronous signal itself and hands it
  // to the program's handler at points of its own; now and then it never does
  // (about one run in a hundred here the runner went on with its handler still
  // set). The normal and the address-sanitizer builds run this test.
#if defined(TERMINAL_TEST_TSAN)
  GTEST_SKIP() << "signals are the sanitizer's own under ThreadSanitizer";
#endif
  Launch();
  ASSERT_TRUE(ReadUntil("\x1b[K>")) << output_;
  kill(child_, SIGTERM);
  int status = 0;
  ASSERT_TRUE(Ended(status)) << output_;
  child_ = -1;
  EXPECT_TRUE(WIFSIGNALED(status));
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before_.c_lflag & (ICANON | ECHO | ISIG));
}

}  // namespace
