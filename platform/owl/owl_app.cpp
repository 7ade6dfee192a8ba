// The application object, the program's start and the message boxes.
#include "platform/owl/owl_app.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/host_file.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/owl_system.h"

namespace {

TApplication* CurrentApp = nullptr;
TApplication::RunHook Hook = nullptr;

}  // namespace

TApplication::TApplication(std::string_view name) : name_(name), previous_(CurrentApp) { CurrentApp = this; }

TApplication::~TApplication() {
  main_.reset();
  CurrentApp = previous_;
}

TApplication* TApplication::Current() { return CurrentApp; }

void TApplication::SetRunHook(RunHook hook) { Hook = hook; }

void TApplication::SetMainWindow(TFrameWindow* frame) { main_.reset(frame); }

void TApplication::IdleAction() {
  static bool busy = false;  // an enabler that runs a loop of its own
  if (busy || !main_ || !main_->IsCreated()) return;
  busy = true;
  main_->EnableCommands();
  busy = false;
}

int TApplication::Run() {
  // before any window is made: a sub-window takes its title bar's icon when it is made
  QApplication::setWindowIcon(owl_application_icon());
  InitMainWindow();
  if (!main_) return -1;
  main_->Create();
  main_->ShowWindow(nCmdShow);
  // the loop is idle each time it is about to wait
  QObject idle_relay;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &idle_relay,
                   [this] { IdleAction(); });
  return Hook ? Hook(*this) : QApplication::exec();
}

TRect owl_screen_work_area() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return TRect{0, 0, 1024, 768};
  const QRect g = screen->availableGeometry();
  return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

int owl_caption_button_height() {
  return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 18;
}

int owl_system_metric(int index) {
  QStyle* style = QApplication::style();
  if (!style) return 0;
  // A sub-window has its title bar (which takes in the frame's top edge)
  // above the client area and its frame below it.
  const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  switch (index) {
    case SM_CYFRAME: return frame;
    case SM_CYCAPTION: return std::max(0, style->pixelMetric(QStyle::PM_TitleBarHeight) - frame);
    default: return 0;
  }
}

namespace {
// The modifiers of the key event being handled; none open: the keyboard's now.
struct HandledKey {
  bool open = false;
  Qt::KeyboardModifiers modifiers;
};
HandledKey Handled;

Qt::KeyboardModifiers modifier_of_key(int key) {
  switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    default: return Qt::NoModifier;
  }
}
}  // namespace

OwlKeyEventScope::OwlKeyEventScope(const QKeyEvent& e) : had_(Handled.open), previous_(Handled.modifiers) {
  // a modifier key's own press holds it, its release lets it go, whatever
  // Qt reports with the event
  Qt::KeyboardModifiers m = e.modifiers();
  const Qt::KeyboardModifiers own = modifier_of_key(e.key());
  m = e.type() == QEvent::KeyRelease ? (m & ~own) : (m | own);
  Handled = {true, m};
}

OwlKeyEventScope::~OwlKeyEventScope() { Handled = {had_, previous_}; }

u32 owl_key_modifiers() {
  const Qt::KeyboardModifiers m = Handled.open ? Handled.modifiers : QGuiApplication::queryKeyboardModifiers();
  return ((m & Qt::ShiftModifier) ? MK_SHIFT : 0) | ((m & Qt::ControlModifier) ? MK_CONTROL : 0) |
         ((m & Qt::AltModifier) ? kOwlAltDown : 0);
}

namespace {

OwlBoxButtonTexts BoxTexts;

void name_button(QMessageBox& box, QMessageBox::StandardButton which, const std::string& text) {
  if (QAbstractButton* b = box.button(which); b && !text.empty()) b->setText(owl_qstring(text));
}

void name_buttons(QMessageBox& box) {
  name_button(box, QMessageBox::Ok, BoxTexts.ok);
  name_button(box, QMessageBox::Cancel, BoxTexts.cancel);
  name_button(box, QMessageBox::Yes, BoxTexts.yes);
  name_button(box, QMessageBox::No, BoxTexts.no);
}

}  // namespace

void owl_set_box_button_texts(const OwlBoxButtonTexts& texts) { BoxTexts = texts; }

void owl_return_keys(QWidget* window) {
  if (window && window->isVisible() && QApplication::activeWindow() == nullptr) window->activateWindow();
}

int owl_exec_modal(QDialog& dialog) {
  const QPointer<QWidget> before = dialog.parentWidget() ? dialog.parentWidget()->window() : QApplication::activeWindow();
  const int result = dialog.exec();
  owl_return_keys(before);
  return result;
}

int owl_qt_message_box(std::string_view title, std::string_view text, unsigned style) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowTitle(owl_qstring(title));
  box.setText(owl_qstring(text));
  switch (style & 0xF0) {
    case 0x10: box.setIcon(QMessageBox::Critical); break;
    case 0x20: box.setIcon(QMessageBox::Question); break;
    case 0x30: box.setIcon(QMessageBox::Warning); break;
    case 0x40: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (style & 0x0F) {
    case kBoxOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton((style & kBoxDefaultButton2) ? QMessageBox::Cancel : QMessageBox::Ok);
      name_buttons(box);
      return owl_exec_modal(box) == QMessageBox::Cancel ? kBoxAnswerCancel : kBoxAnswerOk;
    case kBoxYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton((style & kBoxDefaultButton2) ? QMessageBox::No : QMessageBox::Yes);
      name_buttons(box);
      return owl_exec_modal(box) == QMessageBox::Yes ? kBoxAnswerYes : kBoxAnswerNo;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      name_buttons(box);
      owl_exec_modal(box);
      return kBoxAnswerOk;
  }
}

int owl_message_box(TWindow*, std::string_view text, std::string_view caption, unsigned style) {
  return host_message_box(caption, text, style);
}

namespace {

// The program's name on standard error.
std::string StartingProgram;

// ---------------------------------------------------------------- ways out

// The ways out that end the program without its own exit command: a
// signal, taken through a pipe (the handler writes the signal's number, the
// loop that runs reads it), and the display's end.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct EndingState {
  OwlEndingHooks hooks;
  int signal = 0;                     // the signal whose way out is being taken
  bool savingWithoutDisplay = false;  // the display's end is being served
  int pipe[2] = {-1, -1};
  struct sigaction previous[std::size(kEndingSignals)]{};
  bool taken[std::size(kEndingSignals)]{};  // the handler was set for that signal
};
EndingState Ending;

// A box asked while the program ends: nothing is shown; its text goes to
// standard error and it takes the answer that changes nothing.
int quiet_answer(unsigned style) {
  switch (style & 0x0F) {
    case kBoxOkCancel: return kBoxAnswerCancel;
    case kBoxYesNo: return kBoxAnswerNo;
    default: return kBoxAnswerOk;
  }
}
int box_to_standard_error(std::string_view title, std::string_view text, unsigned style) {
  std::fprintf(stderr, "%s: %s: %s\n", StartingProgram.c_str(), host_cp932_to_utf8(title).c_str(),
               host_cp932_to_utf8(text).c_str());
  std::fflush(stderr);
  return quiet_answer(style);
}

// The display has gone: the program saves what needs no display, once, on
// the thread that runs its windows (Qt says so there), with every box
// written to standard error.
void save_without_display() {
  if (!Ending.hooks.displayLost || Ending.savingWithoutDisplay || !qApp || QThread::currentThread() != qApp->thread())
    return;
  Ending.savingWithoutDisplay = true;
  host_set_message_box_sink(box_to_standard_error);
  Ending.hooks.displayLost();
}

extern "C" void on_ending_signal(int sig) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(sig);
  if (write(Ending.pipe[1], &number, 1) < 0) {
    // the pipe is full: signals enough are waiting to be read
  }
  errno = saved;
}

[[noreturn]] void end_by_signal(int sig) {
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached: the signal's default action ends the process
}

void take_signal() {
  unsigned char number = 0;
  int sig = 0;
  while (read(Ending.pipe[0], &number, 1) == 1)
    if (sig == 0) sig = number;
  if (sig == 0 || Ending.signal != 0) return;  // one way out at a time
  Ending.signal = sig;
  if (!Ending.hooks.signalled) end_by_signal(sig);  // nothing to save yet
  Ending.hooks.signalled(sig);
}

void take_ending_signals() {
  if (pipe2(Ending.pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    Ending.pipe[0] = Ending.pipe[1] = -1;
    return;
  }
  auto* notifier = new QSocketNotifier(Ending.pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { take_signal(); });
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction current {};
    // an ignored signal stays ignored: nohup's SIGHUP, a background job's SIGINT
    if (sigaction(kEndingSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    Ending.taken[i] = sigaction(kEndingSignals[i], &action, &Ending.previous[i]) == 0;
  }
}

// On the way out by a signal the others stay without effect until that
// signal ends the process (owl_finish_run): a log-out sends SIGHUP and
// SIGTERM both, and the status is the first one's.
void give_ending_signals_back() {
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (!Ending.taken[i]) continue;
    if (Ending.signal != 0) {
      signal(kEndingSignals[i], SIG_IGN);
    } else {
      sigaction(kEndingSignals[i], &Ending.previous[i], nullptr);
    }
    Ending.taken[i] = false;
  }
  for (int& fd : Ending.pipe)
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
}

// Answers the innermost modal box or dialog with its Cancel (No, else OK).
void dismiss(QWidget* modal) {
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    for (QMessageBox::StandardButton which : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
      if (QAbstractButton* b = box->button(which)) {
        b->click();
        return;
      }
    box->reject();
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}

constexpr int kDismissPassesMax = 64;  // a dialog that keeps coming back ends the passes
void end_modals_pass(void (*then)(), int pass) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && pass < kDismissPassesMax) {
    dismiss(modal);
    QTimer::singleShot(0, qApp, [then, pass] { end_modals_pass(then, pass + 1); });
    return;
  }
  then();
}

}  // namespace

void owl_set_ending_hooks(const OwlEndingHooks& hooks) { Ending.hooks = hooks; }

int owl_ending_signal() { return Ending.signal; }

void owl_end_modals_then(void (*then)()) {
  host_set_message_box_sink(box_to_standard_error);
  QTimer::singleShot(0, qApp, [then] { end_modals_pass(then, 0); });
}

int owl_finish_run(int result) {
  if (Ending.signal != 0) end_by_signal(Ending.signal);
  return result;
}

namespace {
QtMessageHandler PreviousHandler = nullptr;

// Qt ends the process with abort() on a fatal error, the lack of a display
// among them, before any window could say why. The reason goes to standard
// error, and the program ends as it does for its other start-up failures.
// What Qt says while it starts: shown once it has started, dropped when the
// start fails (its warnings then name only its plug-ins, before the reason).
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
bool QtStarting = false;
std::vector<HeldMessage> HeldMessages;

// The platform that QT_QPA_PLATFORM names (the tests' offscreen, or a user's
// choice); empty when it names none. The programs run on X: without a name
// Qt is asked for xcb, whatever the session's type would have it try first.
std::string_view named_platform() {
  const char* named = std::getenv("QT_QPA_PLATFORM");
  return named ? named : "";
}

// Qt's warning that the connection to the X server broke; Qt calls exit(1)
// right after it.
bool display_lost(const QString& message) { return message.contains(QStringLiteral("X11 connection broke")); }

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    if (QtStarting)
      HeldMessages.push_back({type, context.category ? context.category : "", message});
    else if (PreviousHandler)
      PreviousHandler(type, context, message);
    // The display has gone: exit() would run the destructors of the program's
    // static objects after Qt's own, and a window destroyed then touches what
    // Qt has freed. The process ends here instead, with Qt's message and its
    // status, and nothing is destroyed.
    if (!QtStarting && display_lost(message)) {
      save_without_display();
      std::fflush(nullptr);
      _exit(kOwlDisplayLost);
    }
    return;
  }
  // no display named at all, or one that cannot be opened? (Qt's own text
  // names only its plug-ins; what it said while it started names the display)
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool unreachable = false;
  for (const HeldMessage& m : HeldMessages)
    unreachable = unreachable || m.text.contains(QStringLiteral("could not connect to display"));
  const char* name = StartingProgram.c_str();
  const std::string_view named = named_platform();
  if (!named.empty() && !named.starts_with("xcb"))  // another platform was named: it, and Qt's reason
    std::fprintf(stderr, "%s: cannot start: QT_QPA_PLATFORM=%.*s: %s\n", name, int(named.size()), named.data(),
                 message.toLocal8Bit().constData());
  else if ((!display || !*display) && wayland && *wayland)
    // a Wayland session without X: the program runs on X only
    std::fprintf(stderr,
                 "%s: cannot start: no display (DISPLAY is not set; %s runs on X, not on the Wayland display %s)\n",
                 name, name, wayland);
  else if (!display || !*display)
    std::fprintf(stderr, "%s: cannot start: no display (DISPLAY is not set)\n", name);
  else if (unreachable)
    std::fprintf(stderr, "%s: cannot start: cannot open display %s\n", name, display);
  else
    std::fprintf(stderr, "%s: cannot start: %s\n", name, message.toLocal8Bit().constData());
  std::fflush(stderr);
  _exit(kOwlStartFailure);
}

// A write to a display that has gone (the X server's socket closed) raises
// SIGPIPE, whose default action would end the process at once, without a
// word and with status 141, before Qt has seen the broken connection. With a
// handler that does nothing the write fails instead, and Qt reports the loss
// (display_lost). A handler rather than SIG_IGN: a program started from here
// gets the default action back when it is executed.
extern "C" void ignore_broken_pipe(int) {}

}  // namespace

bool owl_usage_asked(int argc, char** argv, std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] ? argv[i] : "";
    for (char& c : arg) c = host_ascii_upper(c);
    if (arg != "-H" && arg != "--HELP") continue;
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

int owl_run_main(int argc, char** argv, int (*entry)(int argc, char** argv)) {
  StartingProgram = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "";
  PreviousHandler = qInstallMessageHandler(on_qt_message);
  struct sigaction previous_pipe {};
  bool pipe_taken = false;  // the handler was set (the action was the default one)
  if (sigaction(SIGPIPE, nullptr, &previous_pipe) == 0 && previous_pipe.sa_handler == SIG_DFL) {
    struct sigaction action {};
    action.sa_handler = ignore_broken_pipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    pipe_taken = sigaction(SIGPIPE, &action, nullptr) == 0;
  }
  // QApplication keeps a reference to both, and takes its own options out
  static int qt_argc;
  static std::vector<char*> qt_argv;
  qt_argv.assign(argv, argv + argc);
  if (argc > 0 && named_platform().empty()) {
    static char option[] = "-platform", x[] = "xcb";
    qt_argv.insert(qt_argv.begin() + 1, {option, x});
  }
  qt_argc = int(qt_argv.size());
  qt_argv.push_back(nullptr);
  QtStarting = true;
  QApplication app(qt_argc, qt_argv.data());
  QtStarting = false;
  for (const HeldMessage& m : HeldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    if (PreviousHandler) PreviousHandler(m.type, context, m.text);
  }
  HeldMessages.clear();
  host_set_message_box_sink(owl_qt_message_box);
  take_ending_signals();
  // before the entry takes -D: a relative argv[0] names a folder of this one
  if (qt_argc > 0) owl_note_started_as(qt_argv[0]);

  std::error_code ec;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || self.empty()) self = qt_argc > 0 ? qt_argv[0] : "";
  std::vector<std::string> args{host_system_path(self)};
  for (int i = 1; i < qt_argc; ++i) args.push_back(host_utf8_to_cp932(qt_argv[i]));
  std::vector<char*> pointers;
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const int result = entry(int(args.size()), pointers.data());
  give_ending_signals_back();
  host_set_message_box_sink(nullptr);
  qInstallMessageHandler(PreviousHandler);
  if (pipe_taken) sigaction(SIGPIPE, &previous_pipe, nullptr);
  return result;
}
