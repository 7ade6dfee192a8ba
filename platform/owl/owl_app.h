// The application object and the program's start: owl_run_main makes the Qt
// application, hands the program its command line in the system's form and
// calls the program's entry; the entry makes a TApplication and runs it. Idle
// time runs the main window's command enablers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/owl/owl_window.h"

class TFrameWindow;

class TApplication : public TEventHandler {
 public:
  // name: the application's name (ASCII).
  explicit TApplication(std::string_view name);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Builds the main window; runs once, at the start of Run.
  virtual void InitMainWindow() {}
  // The main window, owned by the application from here on.
  void SetMainWindow(TFrameWindow* frame);
  TFrameWindow* GetMainWindow() const { return main_.get(); }
  // The framework's three-dimensional control look: always on here.
  void EnableCtl3d(bool) {}
  const std::string& GetName() const { return name_; }

  // InitMainWindow, then the main window is created and shown (nCmdShow) and
  // the message loop runs until the main window is destroyed. Returns the
  // loop's result; -1 when there is no main window.
  int Run();
  // One idle pass: the main window's enablers.
  void IdleAction();

  int nCmdShow = SW_SHOWNORMAL;

  static TApplication* Current();

  // Tests: what Run does in place of the message loop, once the main window
  // is shown and idle passes are wired; its result is Run's. nullptr restores
  // the loop.
  using RunHook = int (*)(TApplication& app);
  static void SetRunHook(RunHook hook);

 private:
  std::string name_;
  std::unique_ptr<TFrameWindow> main_;
  TApplication* previous_ = nullptr;
};

// The exit status of a program whose window system cannot be had (-1 as a
// process status).
constexpr int kOwlStartFailure = 255;
// The exit status of a program whose display went away while it ran (Qt's own).
constexpr int kOwlDisplayLost = 1;

// The program's start: the Qt application, the message boxes of the host
// layer shown as Qt boxes, then entry(argc, argv) with argv[0] the program
// file's path in the system's form and the arguments converted to CP932.
// The application runs on X (Qt's xcb) unless QT_QPA_PLATFORM names another
// platform. When the window system cannot be had (no display), the reason
// goes to standard error, naming the display tried (DISPLAY not set, with
// the Wayland display that is not used when WAYLAND_DISPLAY is set, or the
// display that cannot be opened), and the process ends with
// kOwlStartFailure before the entry has run. When the display goes away
// while the program runs, Qt's message goes to standard error and the process
// ends at once with kOwlDisplayLost, whatever windows are open: no object is
// destroyed after Qt has let go of the display. (A write to the display's
// broken connection fails rather than ending the process by SIGPIPE.)
int owl_run_main(int argc, char** argv, int (*entry)(int argc, char** argv));

// The ways out that come from outside the windows, as the program answers
// them. owl_run_main takes SIGTERM, SIGHUP and SIGINT (each unless it was
// ignored when the program started, as nohup and a script's background job
// leave them): the handler only writes the signal's number into a pipe, and
// the message loop (or the loop of whatever box is open) reads it and calls
// `signalled` once; later signals change nothing. The program closes its
// main window from there as a confirmed exit does, and owl_finish_run then
// ends the process by that signal. Without `signalled` (the program has
// nothing to save yet) the signal ends the process at once.
// `displayLost` runs when the display has gone, on the thread that runs the
// windows, before the process ends with kOwlDisplayLost: it saves what needs
// no display. Nothing may draw or show a box then: every message box is
// written to standard error instead, and answered with its Cancel, No or OK.
struct OwlEndingHooks {
  void (*signalled)(int sig) = nullptr;
  void (*displayLost)() = nullptr;
};
void owl_set_ending_hooks(const OwlEndingHooks& hooks);
// The signal whose way out is being taken; 0 for none.
int owl_ending_signal();
// Called by `signalled`: answers every modal box and dialog that is open with
// its Cancel (No, or OK when it has nothing else), from the innermost out,
// and every box asked from now on without showing it (written to standard
// error); then, from the message loop, calls `then`.
void owl_end_modals_then(void (*then)());
// The program's last step: `result` when no signal asked for the ending,
// else the signal ends the process (its status is the signal's, 128 + the
// signal's number in a shell).
int owl_finish_run(int result);

// Whether an argument asks for the program's usage ("-h" or "--help", in any
// case): then `usage` goes to standard output. Needs no display, so a
// program asks before anything else.
bool owl_usage_asked(int argc, char** argv, std::string_view usage);

// Message box: task-modal, `owner` may be null. Texts CP932; style and answer
// as host_ui.h gives them. Goes through the host layer's sink, so tests answer
// it with their own.
int owl_message_box(TWindow* owner, std::string_view text, std::string_view caption, unsigned style);
// The Qt box behind host_message_box (owl_run_main installs it).
int owl_qt_message_box(std::string_view title, std::string_view text, unsigned style);
// The texts (CP932) of the box's OK, Cancel, Yes and No buttons; an empty
// text leaves the button's own.
struct OwlBoxButtonTexts {
  std::string ok, cancel, yes, no;
};
void owl_set_box_button_texts(const OwlBoxButtonTexts& texts);

// The primary screen's work area (x, y from its top left) and the height of a
// caption button.
TRect owl_screen_work_area();
int owl_caption_button_height();

// System metrics of an MDI child's decoration: the caption's height and the
// sizing frame's height, such that a child's outer height is its client
// height + 2 x SM_CYFRAME + SM_CYCAPTION. Other indexes give 0.
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYFRAME = 33;
int owl_system_metric(int index);

// The modifier keys held now: MK_SHIFT, MK_CONTROL and kOwlAltDown.
constexpr u32 kOwlAltDown = 0x20;
u32 owl_key_modifiers();

// Timers on a manual clock (tests): from now on timers tick only when the
// clock is advanced, and the host layer's tick clock is the same fake clock.
void owl_clock_use_manual(u32 start_ms);
// Moves the manual clock on and posts the ticks that fell due.
void owl_clock_advance(u32 ms);
void owl_clock_use_real();
