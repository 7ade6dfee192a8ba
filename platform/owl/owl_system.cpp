// The single-instance lock, program starts, the beep and help calls.
#include "platform/owl/owl_system.h"

#include "platform/owl/owl_qt.h"

#include <cctype>
#include <fcntl.h>
#include <strings.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QSocketNotifier>
#include <QUrl>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/host/host_file.h"
#include "platform/host/host_help.h"
#include "platform/host/host_path.h"
#include "platform/host/host_text.h"

extern char** environ;

namespace {

constexpr std::size_t kLockNameMax = 128;  // longer names are refused

struct SystemState {
  std::map<std::string, int, std::less<>> locks;  // held lock files by name
  std::string program_folder;                      // tests: the folder taken as this program's file's
  std::string started_folder;                      // argv[0]'s folder, full; empty: argv[0] named none
  std::vector<pid_t> started;                      // children not yet reaped
  u32 beeps = 0;
  std::vector<OwlHelpCall> help;
  bool open_viewer = true;
  OwlHelpFailureSink help_failure = nullptr;  // null: standard error
  std::size_t viewers = 0;                    // viewers watched and not yet ended
  u32 help_asked = 0;                         // help calls so far; a viewer keeps the count of its own
};
SystemState Sys;

// Children that have ended are reaped, so none stays a zombie.
void reap_children() {
  std::vector<pid_t> running;
  for (pid_t pid : Sys.started)
    if (waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
  Sys.started.swap(running);
}

}  // namespace

std::string owl_lock_path(std::string_view name) {
  const char* dir = std::getenv("HALV80_LOCK_DIR");
  if (!dir || !*dir) dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) dir = "/tmp";
  std::string path = std::string(dir) + "/halv80-";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    const u8 c = u8(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
    if (plain) {
      path += ch;
    } else {
      path += '%';
      path += kHex[c >> 4];
      path += kHex[c & 15];
    }
  }
  return path + ".lock";
}

OwlLock owl_create_lock(std::string_view name) {
  if (name.empty() || name.size() > kLockNameMax) return OwlLock::Failed;
  if (Sys.locks.find(name) != Sys.locks.end()) return OwlLock::Exists;
  const std::string path = owl_lock_path(name);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return OwlLock::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? OwlLock::Exists : OwlLock::Failed;
  }
  Sys.locks.emplace(std::string(name), fd);
  return OwlLock::Created;
}

void owl_release_lock(std::string_view name) {
  auto it = Sys.locks.find(name);
  if (it == Sys.locks.end()) return;
  close(it->second);
  Sys.locks.erase(it);
}

bool owl_lock_held(std::string_view name) {
  if (name.empty() || name.size() > kLockNameMax) return false;
  if (Sys.locks.find(name) != Sys.locks.end()) return true;
  const int fd = open(owl_lock_path(name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;  // no lock file: nobody holds it
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // lets go of the lock if it was taken here
  return held;
}

std::vector<std::string> owl_split_command_line(std::string_view line) {
  std::vector<std::string> out;
  std::string current;
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) out.push_back(current);
      current.clear();
      in_word = false;
    } else {
      current += c;
      in_word = true;
    }
  }
  if (in_word) out.push_back(current);
  return out;
}

std::string owl_host_program(std::string_view system_path) {
  std::string path = host_map_path(system_path);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  // "FOLDER\NAME.EXE" is the host's program "name" in that folder
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  if (path.size() - name > 4 && strcasecmp(path.c_str() + path.size() - 4, ".exe") == 0) {
    path.resize(path.size() - 4);
    for (std::size_t i = name; i < path.size(); ++i) path[i] = char(std::tolower(static_cast<unsigned char>(path[i])));
    path = host_map_path(host_system_path(path));
  }
  return path;
}

std::vector<std::string> owl_program_folders() {
  std::vector<std::string> folders;
  if (!Sys.started_folder.empty()) folders.push_back(Sys.started_folder);
  std::string own = Sys.program_folder;
  if (own.empty()) {
    std::error_code ec;
    own = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  }
  // started from the program file's own folder: one place
  if (!own.empty() && own != Sys.started_folder) folders.push_back(own);
  return folders;
}

void owl_note_started_as(std::string_view argv0) {
  Sys.started_folder.clear();
  const std::size_t slash = argv0.find_last_of('/');
  if (slash == std::string_view::npos) return;
  // the folder as named, links and all ("/" for a program in the root)
  std::error_code ec;
  const std::filesystem::path named(std::string(argv0.substr(0, slash == 0 ? 1 : slash)));
  std::string folder = std::filesystem::absolute(named, ec).lexically_normal().string();
  if (ec) return;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();  // "/here/." is "/here"
  Sys.started_folder = folder;
}

void owl_set_program_folder(std::string_view host_folder) { Sys.program_folder = host_folder; }

namespace {

// Is there a program file at the host path `path`?
bool is_program(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// The program file of a bare name `name` (UTF-8) in the host folder `folder`,
// the system's "NAME.EXE" as the host's "name"; empty when it is not there.
std::string program_in(const std::string& folder, const std::string& name) {
  if (folder.empty()) return {};
  const std::string path = owl_host_program(host_system_path(folder + "/" + name));
  return is_program(path) ? path : std::string();
}

// The host's name of the system's bare program name "NAME.EXE": "name".
std::string host_program_name(std::string name) {
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0) {
    name.resize(name.size() - 4);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// What to run for the first word of a command line: a path for a name with a
// folder or one found in this program's own folders, else the bare host name
// that posix_spawnp looks up along PATH.
std::string program_to_run(std::string_view word) {
  if (word.find_first_of("\\/:") != std::string_view::npos) return owl_host_program(word);
  const std::string name = host_cp932_to_utf8(word);
  for (const std::string& folder : owl_program_folders())
    if (std::string own = program_in(folder, name); !own.empty()) return own;
  return host_program_name(name);
}

}  // namespace

int owl_start_process(std::string_view command_line, std::string_view folder) {
  reap_children();
  const std::vector<std::string> words = owl_split_command_line(command_line);
  if (words.empty()) return -1;
  std::vector<std::string> args;
  for (const std::string& w : words) args.push_back(host_cp932_to_utf8(w));
  args[0] = program_to_run(words[0]);
  // an argument that is a full path with a "\" in it (the system's form, or
  // a host path that a backslash joined to a name) is the host's path; a
  // switch such as "/U" holds none and stays as it is
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i].size() > 1 && host_path_is_absolute(words[i]) && words[i].find('\\') != std::string::npos)
      args[i] = host_map_path(words[i]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string dir;
  if (!folder.empty()) {
    dir = host_map_path(folder);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  Sys.started.push_back(pid);
  return int(pid);
}

void owl_beep() {
  ++Sys.beeps;
  if (qApp) QApplication::beep();
}

u32 owl_beep_count() { return Sys.beeps; }

namespace {

void default_help_failure(OwlHelpFault fault, std::string_view location) {
  const char* what = fault == OwlHelpFault::NoPage ? "help page not found" : "no viewer could show the help page";
  std::fprintf(stderr, "%s: %.*s\n", what, int(location.size()), location.data());
}

void report_help_failure(OwlHelpFault fault, const std::string& location) {
  (Sys.help_failure ? Sys.help_failure : default_help_failure)(fault, location);
}

// Starts the desktop's viewer on `url`: the process id, or -1 when it could
// not be started (no xdg-open on PATH).
pid_t start_viewer(const std::string& url) {
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = -1;
  return posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Watches the viewer's end through a process descriptor on the event loop:
// an end with a status other than 0 is told with `location`, unless help was
// asked for again after call `asked` started it. Without a loop or a
// descriptor the viewer is reaped with the other programs, unwatched.
void watch_viewer(pid_t pid, std::string location, u32 asked) {
  const int fd = qApp ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
  if (fd < 0) {
    Sys.started.push_back(pid);
    return;
  }
  ++Sys.viewers;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, pid, location, asked] {
    int status = 0;
    pid_t done = 0;
    do done = waitpid(pid, &status, WNOHANG);
    while (done < 0 && errno == EINTR);
    if (done == 0) return;  // still running
    notifier->setEnabled(false);
    notifier->deleteLater();
    close(fd);
    --Sys.viewers;
    if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    // help asked for again since? Only the latest call's failure is told,
    // as the one help window shows only the latest topic: viewers slow to
    // give up would otherwise bring a box each, seconds apart.
    if (asked != Sys.help_asked) return;
    report_help_failure(OwlHelpFault::NoViewer, location);
  });
}

}  // namespace

void owl_win_help(std::string_view file, u32 command, u32 data) {
  constexpr u32 kContextCommand = 1;
  const HostHelpPlace place = host_help_place(file, command == kContextCommand, data);
  Sys.help.push_back(OwlHelpCall{std::string(file), command, data, place.section});
  if (!Sys.open_viewer) return;
  const u32 asked = ++Sys.help_asked;
  const std::string location = host_help_location(place);
  if (!place.exists) {
    report_help_failure(OwlHelpFault::NoPage, location);
    return;
  }
  reap_children();
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(place.path));
  if (!place.section.empty()) url.setFragment(QString::fromStdString(place.section));
  const pid_t pid = start_viewer(url.toEncoded().toStdString());
  if (pid < 0) {
    report_help_failure(OwlHelpFault::NoViewer, location);
    return;
  }
  watch_viewer(pid, location, asked);
}

const std::vector<OwlHelpCall>& owl_help_calls() { return Sys.help; }

void owl_help_reset(bool open_viewer) {
  Sys.help.clear();
  Sys.open_viewer = open_viewer;
}

OwlHelpFailureSink owl_set_help_failure_sink(OwlHelpFailureSink sink) {
  const OwlHelpFailureSink previous = Sys.help_failure;
  Sys.help_failure = sink;
  return previous;
}

std::size_t owl_help_viewers_running() { return Sys.viewers; }

void owl_set_clipboard_text(std::string_view cp932) {
  std::string text;
  text.reserve(cp932.size());
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    if (cp932[i] == '\r' && i + 1 < cp932.size() && cp932[i + 1] == '\n') continue;  // CR LF: one line end
    text += cp932[i];
  }
  QApplication::clipboard()->setText(owl_qstring(text));
}

std::string owl_clipboard_text() { return owl_cp932(QApplication::clipboard()->text()); }
