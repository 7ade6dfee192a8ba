// halv80c as a script runs it, with its input through a pipe: the end of
// the input behind lines typed ahead of a busy command, a signal that ends
// the run, and where the board's data files are looked for. Each run has a
// fresh folder and a registry store of its own; a run that does not end is
// killed at a deadline, which fails its test (no test measures time).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "halv80/console/tests/exec_runner.h"
#include "halv80/console/tests/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// A run that has not ended by then is taken as hung.
constexpr auto kDeadline = std::chrono::seconds(120);

struct SessionEnd {
  bool hung = false;  // killed at the deadline
  int status = -1;    // the exit status; 128 + n after signal n
  std::string out;
  std::string err;
};

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/halv80c-session-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    folder_ = templ;
    fs::create_directories(run_dir());
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path run_dir() const { return folder_ / "run"; }

  // The built halv80c's folder, where the board's data files lie beside it.
  static fs::path program_folder() { return fs::path(HALV80C_PATH).parent_path(); }

  // Starts `runner` with `args` in the run folder, PATH set to `path`; its
  // standard input, output and error are pipes. `as_nobody`: a run by root
  // gives up its privileges first, to be a user whom folders can shut out.
  void Start(const std::string& runner, const std::vector<std::string>& args, const std::string& path,
             bool as_nobody = false) {
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const std::string registry = (folder_ / "registry").string();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      if (chdir(run_dir().c_str()) != 0) _exit(127);
      // as a shell starts a program in the foreground, whatever this one ignores
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      constexpr uid_t kNobody = 65534;
      if (as_nobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
      exec_runner(runner, args, path, registry);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  // The built halv80c, found along PATH as an installed program is.
  void StartOnPath(const std::vector<std::string>& args) {
    Start(HALV80C_PATH, args, program_folder().string() + ":" + std::getenv("PATH"));
  }
  void Type(const std::string& text) {
    ASSERT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size()));
  }
  // The end of the input.
  void CloseInput() {
    close(in_);
    in_ = -1;
  }
  // Reads the output and the errors until the run closes them, then waits
  // for its end; a run still going at the deadline is killed.
  SessionEnd Wait() {
    SessionEnd f;
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    for (int open_pipes = 2; open_pipes > 0;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (left.count() <= 0 || poll(p, 2, int(left.count())) <= 0) {
        f.hung = true;
        kill(pid_, SIGKILL);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (p[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          (i == 0 ? f.out : f.err).append(buffer, std::size_t(n));
          continue;
        }
        close(p[i].fd);
        (i == 0 ? out_ : err_) = -1;
        --open_pipes;
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return f;
  }
  // Waits until a file of the run folder whose name begins with `prefix`
  // holds `text` (or the deadline passed).
  bool WaitForFile(const std::string& prefix, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& e : fs::directory_iterator(run_dir()))
        if (e.path().filename().string().starts_with(prefix) && read_file(e.path()).find(text) != std::string::npos)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path folder_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

// A command that only a key ends, with lines typed ahead of it: when the
// input ends it gets ESC and the lines run; EXIT ends the session.
TEST_F(SessionTest, LinesTypedAheadOfABusyCommandRunWhenTheInputEnds) {
  StartOnPath({"-"});
  Type("E 8000,18,FE\nG =8000,/W\nEXIT\nH 1\n");
  CloseInput();
  const SessionEnd f = Wait();
  ASSERT_FALSE(f.hung) << "the session did not end:\n" << f.out;
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find(">G =8000,/W\n=> 8000 18FE            JR    8000\n"), std::string::npos) << f.out;
  EXPECT_NE(f.out.find(">EXIT"), std::string::npos) << f.out;
  EXPECT_EQ(f.out.find(">H 1"), std::string::npos) << f.out;  // EXIT ended it
}

// TM /C follows a free run until a key ends it, waiting for that key now and
// then: the line typed after it is no such key. It waits for the prompt and
// runs whole once the input's end has ESC end TM /C.
TEST_F(SessionTest, ALineTypedAheadIsNoKeyForACommandThatOnlyAKeyEnds) {
  StartOnPath({"-"});
  Type("EB 100,18,FE\nG =100\nTM /C\nH 1\n");
  CloseInput();
  const SessionEnd f = Wait();
  ASSERT_FALSE(f.hung) << "the session did not end:\n" << f.out;
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find(">H 1\n          oct"), std::string::npos) << f.out;
  EXPECT_EQ(f.out.find("コマンド エラー"), std::string::npos) << f.out;
}

// A signal that ends the run: what it had printed is there, and its status
// is the signal's. The redirect file shows when the command has printed: a
// line reaches it after the screen has completed it, so the line's end in
// the file means the line was printed.
TEST_F(SessionTest, ARunEndedByASignalKeepsWhatItPrinted) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    for (const auto& e : fs::directory_iterator(run_dir())) fs::remove_all(e.path());  // the last run's left
    StartOnPath({"-"});
    Type("> r.txt\nPI 40,/C\n");  // busy until a key; the input stays open
    ASSERT_TRUE(WaitForFile(".r.txt", "addr : data : bit data\r\n")) << "PI did not print";
    kill(pid_, sig);
    CloseInput();
    const SessionEnd f = Wait();
    ASSERT_FALSE(f.hung);
    EXPECT_EQ(f.status, 128 + sig) << f.out;
    EXPECT_NE(f.out.find(">PI 40,/C\naddr : data : bit data\n"), std::string::npos) << f.out;
  }
}

// Started by its path, not along PATH, in another folder: the board's data
// files are found beside the program.
TEST_F(SessionTest, TheBoardsFilesAreFoundBesideTheProgram) {
  Start(HALV80C_PATH, {"-"}, "/usr/bin:/bin");
  Type("H 1\n");
  CloseInput();
  const SessionEnd f = Wait();
  ASSERT_FALSE(f.hung);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find("00000001"), std::string::npos) << f.out;
}

// Nowhere to be found: the message says where they were looked for, on the
// line after it (the current folder, PATH's folders, the program's), each
// folder once.
TEST_F(SessionTest, ABoardFileNotFoundIsToldWithTheFoldersLookedIn) {
  const fs::path bin = folder_ / "bin";
  fs::create_directories(bin);
  const fs::path runner = bin / "halv80c";
  fs::copy_file(HALV80C_PATH, runner);
  const std::string here = run_dir().string();
  const struct {
    std::vector<const char*> present;  // the data files beside the copy
    std::string path;                  // PATH
    const char* message;
    std::string folders;  // the folders named
  } cases[] = {
      {{}, "/usr/bin:/bin", "halv80c: 環境ファイル(QQN80.CFG)が見つかりません\n",
       here + "; /usr/bin; /bin; " + bin.string()},
      // the program's folder and the current one on PATH as well, one with a
      // trailing "/"
      {{}, "/usr/bin:" + bin.string() + "/:/bin:" + here, "halv80c: 環境ファイル(QQN80.CFG)が見つかりません\n",
       here + "; /usr/bin; " + bin.string() + "; /bin"},
      {{"qqn80.cfg", "rz7_00.hwf"}, "/usr/bin:/bin", "halv80c: モニタプログラム(MON80.QQN)が見つかりません！\n",
       here + "; /usr/bin; /bin; " + bin.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + c.path);
    for (const char* name : c.present)
      fs::copy_file(program_folder() / name, bin / name, fs::copy_options::overwrite_existing);
    Start(runner.string(), {"-"}, c.path);
    Type("H 1\n");
    CloseInput();
    const SessionEnd f = Wait();
    ASSERT_FALSE(f.hung);
    EXPECT_EQ(f.status, 1);
    const std::string where = "探したフォルダ: " + c.folders + "\n";
    EXPECT_NE(f.err.find(c.message + where), std::string::npos) << f.err;
  }
}

// A folder on PATH that the user cannot enter (another user's, mode 700) is
// passed over as one without the file: the configuration beside the program
// is read. Run by root, the run gives up its privileges to be such a user;
// run by another user, the folder is shut to all.
TEST_F(SessionTest, AFolderOnPathThatCannotBeEnteredIsPassedOver) {
  const fs::path closed = folder_ / "closed";
  fs::create_directories(closed);
  fs::create_directories(folder_ / "registry");
  fs::copy_file(program_folder() / "qqn80.cfg", closed / "qqn80.cfg");
  fs::permissions(closed, geteuid() == 0 ? fs::perms::owner_all : fs::perms::none);
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  for (const fs::path& open : {run_dir(), folder_ / "registry"}) fs::permissions(open, fs::perms::all);
  Start(HALV80C_PATH, {"-"}, closed.string() + ":/usr/bin:/bin", true);
  Type("H 1\n");
  CloseInput();
  const SessionEnd f = Wait();
  fs::permissions(closed, fs::perms::owner_all);
  ASSERT_FALSE(f.hung);
  EXPECT_EQ(f.status, 0) << f.err;
  EXPECT_NE(f.out.find("00000001"), std::string::npos) << f.out;
}

// A monitor that never answers at start-up (its image begins with JR $):
// the question whether the program may end takes the next line's answer. N
// (Cancel) waits for the monitor again, which asks again; a line that is no
// answer leaves OK, and the run ends with status 1.
TEST_F(SessionTest, TheStartUpQuestionTakesTheNextLineAsItsAnswer) {
  std::string monitor = read_file(program_folder() / "MON80.QQN");
  ASSERT_GT(monitor.size(), 66u);
  monitor[64] = '\x18';  // JR $
  monitor[65] = '\xFE';
  std::ofstream(run_dir() / "MON80.QQN", std::ios::binary) << monitor;
  StartOnPath({"-"});
  Type("N\nVER\n");
  CloseInput();
  const SessionEnd f = Wait();
  ASSERT_FALSE(f.hung) << f.out;
  EXPECT_EQ(f.status, 1) << f.err;
  const std::string question = "[QUENDAR ERROR] Wait Monitor(CPU) RUN!\nQUENDAR-RZ7を終了してもよいですか？\n(Y/N) ";
  EXPECT_EQ(f.out, question + "N\n" + question + "Y\n");
  EXPECT_EQ(f.err, "halv80c: Wait Monitor(CPU) RUN!\nQUENDAR-RZ7を終了してもよいですか？\n");
}

// Paths as the host writes them: "/" and "\\" alike, "/..." from the root,
// blanks inside. The program lies in a folder with a blank, its source in
// another one that QNSRC or -SD names; an argument holding a blank reaches
// the switches whole.
TEST_F(SessionTest, PathsAreTakenAsTheHostWritesThem) {
  const fs::path progs = folder_ / "my progs";
  fs::create_directories(progs);
  fs::create_directories(folder_ / "src1");
  fs::create_directories(folder_ / "src 2");
  for (const char* name : {"demo.hex", "demo.sym", "demo.lin", "demo.MAP"})
    fs::copy_file(fs::path(HALV80_LINES_DIR) / name, progs / name);
  fs::copy_file(fs::path(HALV80_LINES_DIR) / "demo.src", folder_ / "src 2" / "demo.src");
  const std::string top = folder_.string();
  std::string back = top;  // the same folder with backslashes
  for (char& c : back)
    if (c == '/') c = '\\';
  const std::string at_line = "=> DEMO.SRC:27:    origin.x = 0;";
  struct Case {
    std::string qnsrc;  // empty: none
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> shown;
  };
  const std::vector<Case> table = {
      // -SD and the program to load (it loads without a word), each with a blank
      {"", {"-SD", top + "/src 2", top + "/my progs/demo.hex"}, "", {}},
      // L of an absolute name
      {top + "/src 2", {}, "L " + top + "/my progs/demo\n", {"Read " + top + "/my progs/demo.hex"}},
      // QNSRC of absolute folders, either separator; L relative to the current folder
      {top + "/src1;" + top + "/src 2", {}, "CD " + top + "\nL my progs/demo\n", {"Read " + top + "/my progs/demo.hex"}},
      {back + "\\src1;" + back + "\\src 2\\", {}, "CD " + back + "\\my progs\nL demo\n",
       {"Read " + top + "/my progs/demo.hex"}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.input);
    if (c.qnsrc.empty())
      unsetenv("QNSRC");
    else
      setenv("QNSRC", c.qnsrc.c_str(), 1);
    StartOnPath(c.args);
    Type(c.input + "BP main\nG =start,/W\n");
    CloseInput();
    const SessionEnd f = Wait();
    unsetenv("QNSRC");
    ASSERT_FALSE(f.hung);
    for (const std::string& text : c.shown) EXPECT_NE(f.out.find(text), std::string::npos) << f.out;
    EXPECT_NE(f.out.find(at_line), std::string::npos) << f.out;  // the source was found
  }
}

// A relative source folder, of -SD or of QNSRC, is taken where it was typed,
// in the current folder at start, else in the program's folder; the start
// refuses a folder of -SD found in neither (a folder of QNSRC is passed
// over). The current folder and the program's each hold a folder "both"
// with a source of its own: the current folder's is taken.
TEST_F(SessionTest, ARelativeSourceFolderIsTakenInTheCurrentFolderElseBesideTheProgram) {
  const fs::path program = folder_ / "プログラム 1";
  fs::create_directories(program);
  for (const char* name : {"demo.hex", "demo.sym", "demo.lin", "demo.MAP"})
    fs::copy_file(fs::path(HALV80_LINES_DIR) / name, program / name);
  const std::string source = read_file(fs::path(HALV80_LINES_DIR) / "demo.src");
  const std::string line = "    origin.x = 0;";
  ASSERT_NE(source.find(line), std::string::npos);
  std::string marked = source;
  marked.replace(marked.find(line), line.size(), line + " /* here */");
  const auto place = [](const fs::path& folder, const std::string& text) {
    fs::create_directories(folder);
    std::ofstream(folder / "demo.src", std::ios::binary) << text;
  };
  place(folder_ / "全体 src", source);
  place(run_dir() / "ソース 置き場", source);
  place(program / "横 src", source);
  place(run_dir() / "both", marked);
  place(program / "both", source);
  const struct {
    const char* qnsrc;  // null: none
    std::string sd;     // empty: no -SD
    int status;
    std::string shown;  // in the output, or the errors of a refused start
  } cases[] = {
      {nullptr, (folder_ / "全体 src").string(), 0, "=> DEMO.SRC:27:" + line + "\n"},
      {nullptr, "ソース 置き場", 0, "=> DEMO.SRC:27:" + line + "\n"},
      {nullptr, "横 src", 0, "=> DEMO.SRC:27:" + line + "\n"},
      {nullptr, "both", 0, "=> DEMO.SRC:27:" + line + " /* here */"},
      {nullptr, "無い;ソース 置き場", 1, "-SD 無い\n ディレクトリの指定が違います"},
      {"ソース 置き場", "", 0, "=> DEMO.SRC:27:" + line + "\n"},
      {"無い;横 src", "", 0, "=> DEMO.SRC:27:" + line + "\n"},
      {"both", "", 0, "=> DEMO.SRC:27:" + line + " /* here */"},
      {"無い", "", 0, "=> DEMO.SRC:27: "},  // started; the source is nowhere: the line's instructions
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.qnsrc ? c.qnsrc : "") + " / " + c.sd);
    if (c.qnsrc)
      setenv("QNSRC", c.qnsrc, 1);
    else
      unsetenv("QNSRC");
    std::vector<std::string> args{"-"};
    if (!c.sd.empty()) args.insert(args.end(), {"-SD", c.sd});
    args.push_back((program / "demo.hex").string());
    StartOnPath(args);
    Type("BP main\nG =start,/W\n");
    CloseInput();
    const SessionEnd f = Wait();
    unsetenv("QNSRC");
    ASSERT_FALSE(f.hung);
    EXPECT_EQ(f.status, c.status) << f.err;
    EXPECT_NE((c.status == 0 ? f.out : f.err).find(c.shown), std::string::npos) << f.out << f.err;
  }
}

// Sources that are nowhere: a stop and each step show where they are, the
// line's position with its instruction row, and still step by lines; V
// says which file it could not open. U chooses the instructions: then T
// steps one.
TEST_F(SessionTest, WithoutItsSourcesAStopAndAStepShowTheLineAndItsInstructions) {
  for (const char* name : {"demo.hex", "demo.sym", "demo.lin", "demo.MAP"})
    fs::copy_file(fs::path(HALV80_LINES_DIR) / name, run_dir() / name);
  unsetenv("QNSRC");
  StartOnPath({"-", "demo.hex"});
  Type("BP main\nG =start,/W\nT\nP\nV\nU\nT\n");
  CloseInput();
  const SessionEnd f = Wait();
  ASSERT_FALSE(f.hung);
  EXPECT_EQ(f.status, 0) << f.err;
  const std::regex row(R"(=> DEMO\.SRC:(\d+): ([0-9A-F]{4}) )");
  std::vector<std::pair<int, std::string>> rows;
  for (std::sregex_iterator it(f.out.begin(), f.out.end(), row), end; it != end; ++it)
    rows.emplace_back(std::stoi((*it)[1]), (*it)[2]);
  ASSERT_EQ(rows.size(), 3u) << f.out;  // the stop, T and P
  EXPECT_LT(rows[0].first, rows[1].first) << f.out;  // a line each
  EXPECT_LT(rows[1].first, rows[2].first) << f.out;
  // V: the line's instructions, and why they stand in for its source
  const std::size_t v = f.out.find(">V\n=> "), u = f.out.find(">U\n");
  ASSERT_NE(v, std::string::npos) << f.out;
  EXPECT_NE(f.out.substr(v, u - v).find("\n 指定ファイルがオープンできません DEMO.SRC\n"), std::string::npos) << f.out;
  // after U, T steps one instruction: its row has no line
  const std::size_t last_t = f.out.rfind(">T\n=> ");
  ASSERT_NE(last_t, std::string::npos) << f.out;
  EXPECT_TRUE(std::regex_search(f.out.substr(last_t), std::regex(R"(^>T\n=> [0-9A-F]{4} )"))) << f.out;
}

// The banked demo on the HD64180 board: a G to a function or line in a bank
// as the program's first run (no stop has shown the bank window yet, and the
// program switches its banks in itself) stops there, in the bank the symbol
// or line names, as a breakpoint set then would.
TEST_F(SessionTest, AFirstGoToABankedFunctionOrLineStopsThereInItsBank) {
  const struct {
    const char* go;
    const char* stop;
    const char* result;  // main's result at the stop: 334 only at the end
  } cases[] = {
      {"G b1_scale", "\n=> BANK1.C:6:", "(int ) 0 (0x0)"},
      {"G .bank1.c:6", "\n=> BANK1.C:6:", "(int ) 0 (0x0)"},
      {"G b2_fill", "\n=> BANK2.C:6:", "(int ) 34 (0x22)"},
      {"G .bank2.c:8", "\n=> BANK2.C:8:", "(int ) 34 (0x22)"},
  };
  setenv("HALV80_BOARD", "hd64180", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    fs::remove_all(run_dir());
    fs::create_directories(run_dir());
    for (const char* name : {"banked.hex", "banked.lsi", "banked.lin", "main.c", "bank1.c", "bank2.c"})
      fs::copy_file(fs::path(HALV80_BANKED_DIR) / name, run_dir() / name);
    // the board's own configuration and monitor first on PATH
    Start(HALV80C_PATH, {"-", "-XL3"},
          std::string(HALV80_HD64180_DIR) + ":" + program_folder().string() + ":" + std::getenv("PATH"));
    Type("L banked\n" + std::string(c.go) + "\n? result\nEXIT\n");
    CloseInput();
    const SessionEnd f = Wait();
    ASSERT_FALSE(f.hung);
    EXPECT_EQ(f.status, 0) << f.err;
    const std::size_t go = f.out.find(">" + std::string(c.go) + "\n");
    ASSERT_NE(go, std::string::npos) << f.out;
    EXPECT_EQ(f.out.find(c.stop, go), go + std::strlen(c.go) + 1) << f.out;
    EXPECT_NE(f.out.find(std::string(">? result\n") + c.result + "\n"), std::string::npos) << f.out;
  }
  unsetenv("HALV80_BOARD");
}

// RD, WR and ">" take absolute and relative names with either separator and
// blanks; what they show is in the host's form.
TEST_F(SessionTest, FileNamesAreTakenAsTheHostWritesThem) {
  fs::create_directories(folder_ / "out dir" / "sub");
  const std::string top = folder_.string();
  std::string back = top;
  for (char& c : back)
    if (c == '/') c = '\\';
  StartOnPath({});
  Type("WR " + top + "/out dir/a.hex,200,20f\n"  // absolute
       "CD ../out dir\n"
       "WR sub/b c.hex,200,21f\n"              // relative, a blank
       "RD " + back + "\\out dir\\a.hex\n"   // absolute, backslashes
       "RD sub\\b c.hex\n"                     // relative, a backslash
       "> " + top + "/out dir/log file.txt\nVER\n>\n");
  CloseInput();
  const SessionEnd f = Wait();
  ASSERT_FALSE(f.hung);
  const std::string dir = top + "/out dir/";
  for (const std::string& text : {"Write " + dir + "a.hex at 0200-020F", "Write " + dir + "sub/b c.hex at 0200-021F",
                                  "Read " + dir + "a.hex\n0200 - 020F", "Read " + dir + "sub/b c.hex\n0200 - 021F"})
    EXPECT_NE(f.out.find(text), std::string::npos) << text << "\n" << f.out;
  EXPECT_NE(read_file(folder_ / "out dir" / "log file.txt").find("halv80 1.00"), std::string::npos);
}

}  // namespace
