// The service of the command side's requests: the window-side words the
// requests leave for the heartbeat, the help topic's opening, the hooks through
// which windows and dialogs built elsewhere take their requests, and the
// window side that the console windows hand to the engine's pump.
#pragma once

#include <deque>
#include <array>
#include <string>
#include <string_view>

#include "halv80/engine/win_help.h"
#include "halv80/engine/win_side.h"
#include "platform/owl/owl_system.h"
#include "platform/owl/owl_window.h"

class TMainWindow;

struct ServiceState {
  u16 pendingViewRequest = 0;   // child index + 1 to activate again after a watch update; 0 none
  u16 focusLentTo = 0;          // child index + 1 brought forward while pendingViewRequest waits; 0 none
  u16 keysFrom = 0, keysTo = 0; // child index + 1: keys that reach keysFrom belong to keysTo until the next tick
  std::string PasteBuffer;      // CP932 text of the last paste, kept until the engine typed it
  TMainWindow* Serving = nullptr;  // the console window whose HandleKey runs the command side
  u16 PaneScrolled = 0;         // set when request 5 moved a pane
  std::string MessageLine;      // CP932: a message the command side left for the user; empty none
  // Keys typed while the one before them still waited for the command side
  // (which first waits for a request to be served): taken in order, one at
  // a time, as the command side takes the key before.
  std::deque<KeyEvent> KeysWaiting;
};
extern ServiceState Service;

// Windows and dialogs of other parts of the window side take their requests
// through these; a null hook leaves the request at its least.
struct ServiceHooks {
  void (*openInspectWindow)() = nullptr;         // request 1: at P1, P2 (MDI client coordinates)
  void (*moduleDialog)(TWindow& parent) = nullptr;   // request 2: reads and writes the request block
  void (*optionsDialog)(TWindow* parent) = nullptr;  // request 18: parent the frame, or none
  void (*systemError)(u16 error) = nullptr;          // a hung target's error word (the re-initialise question)
};
extern ServiceHooks RequestHooks;

// Start-up values of the service's words (the hooks are kept).
void service_reset_state();
// Has the messages that the command side puts on its message line kept for
// the window side (Service.MessageLine).
void service_watch_message_line();

// The help file opened at the context of index `index`, owner the frame.
void ShowHelpTopic(u32 index);
// A help page that could not be shown (the frame installs it as the help
// calls' failure sink): an error box naming the page's place.
void win_help_failed(OwlHelpFault fault, std::string_view location);

// Request 11: the message buffer in the error box; at a failed start-up the
// box asks whether to quit.
void win_error_box_request();
// The text the engine left on its message line (a stop reason, the scope at
// the code cursor) in the status bar's message field.
void win_show_message_line(std::string_view cp932);

// The window side of the window program: each request goes to the console
// window that entered the command side.
class GuiWindowSide : public WindowSide {
 public:
  void ServeRequest(RequestCode code) override;
  void ShowPendingError(u16 error) override;
};
extern GuiWindowSide GuiSide;
