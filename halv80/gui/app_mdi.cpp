// TMDIApp: the main window and the main menu's bar, layout and window commands.
#include "halv80/gui/app_mdi.h"

#include <string>

#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/win_about.h"
#include "halv80/gui/win_code.h"
#include "halv80/gui/win_mdi.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_requests.h"
#include "halv80/symbols/dbi_load.h"
#include "platform/host/host_dir.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"
#include "platform/owl/owl_input.h"
#include "platform/owl/owl_system.h"

// The hooks start out null; each main-menu command that needs one stays grey, or does nothing,
// until another part of the window side fills it in.
AppDialogHooks AppDialogs;

namespace {

constexpr u32 kAppIcon = 100;
constexpr u32 kOfnLongNames = 0x00200000;  // the open dialog's long-file-names flag
// The help engine's commands.
constexpr u32 kHelpContext = 1;
constexpr u32 kHelpOnHelp = 4;
constexpr u32 kHelpPartialKey = 0x105;
constexpr u32 kHelpContentsContext = 1;
constexpr unsigned kBoxIconQuestion = 0x20;

// Maps command ids to handlers and enablers. Find searches this table before the base class's, and
// AddEnablerIds collects the ids of its enabler entries. Commands 531 to 539 and 541 to 543 bring
// up child windows 0 to 8 and 10 to 12.
constexpr ResponseEntry kAppTable[] = {
    EvCommand<&TMDIApp::CmHint>(419),
    EvCommandEnable<&TMDIApp::CeHint>(419),
    EvCommand<&TMDIApp::CmToolBarDirection>(420),
    EvCommand<&TMDIApp::CmWindowBarDirection>(421),
    EvCommand<&TMDIApp::CmWindowResize>(405),
    EvCommandEnable<&TMDIApp::CeWindowResize>(405),
    EvCommand<&TMDIApp::CmLoadLayout1>(424),
    EvCommand<&TMDIApp::CmLoadLayout2>(425),
    EvCommand<&TMDIApp::CmLoadLayout3>(426),
    EvCommand<&TMDIApp::CmSaveLayout1>(427),
    EvCommand<&TMDIApp::CmSaveLayout2>(428),
    EvCommand<&TMDIApp::CmSaveLayout3>(429),
    EvCommand<&TMDIApp::CmLoad>(406),
    EvCommandEnable<&TMDIApp::CeLoad>(406),
    EvCommand<&TMDIApp::CmReload>(407),
    EvCommandEnable<&TMDIApp::CeReload>(407),
    EvCommand<&TMDIApp::CmGo>(411),
    EvCommandEnable<&TMDIApp::CeRun>(411),
    EvCommand<&TMDIApp::CmCome>(412),
    EvCommandEnable<&TMDIApp::CeRunAtCursor>(412),
    EvCommand<&TMDIApp::CmTrace>(413),
    EvCommandEnable<&TMDIApp::CeRun>(413),
    EvCommand<&TMDIApp::CmStep>(414),
    EvCommandEnable<&TMDIApp::CeRun>(414),
    EvCommand<&TMDIApp::CmReturn>(415),
    EvCommandEnable<&TMDIApp::CeRun>(415),
    EvCommand<&TMDIApp::CmSoftwareBreak>(417),
    EvCommandEnable<&TMDIApp::CeRunAtCursor>(417),
    EvCommand<&TMDIApp::CmEventSetting>(510),
    EvCommandEnable<&TMDIApp::CeEventSetting>(510),
    EvCommand<&TMDIApp::CmHardwareBreak>(465),
    EvCommandEnable<&TMDIApp::CeHardwareBreak>(465),
    EvCommand<&TMDIApp::CmTraceMode>(481),
    EvCommandEnable<&TMDIApp::CeTraceMode>(481),
    EvCommand<&TMDIApp::CmEnvironmentSetup>(511),
    EvCommand<&TMDIApp::CmColour>(400),
    EvCommandEnable<&TMDIApp::CeColour>(400),
    EvCommand<&TMDIApp::CmToolBarSettings>(402),
    EvCommandEnable<&TMDIApp::CeToolBarSettings>(402),
    EvCommand<&TMDIApp::CmFont>(403),
    EvCommandEnable<&TMDIApp::CeFont>(403),
    EvCommand<&TMDIApp::CmOptions>(404),
    EvCommandEnable<&TMDIApp::CeOptions>(404),
    EvCommand<&TMDIApp::CmHelpContents>(486),
    EvCommand<&TMDIApp::CmHelpKeyword>(487),
    EvCommand<&TMDIApp::CmHelpOnHelp>(488),
    EvCommand<&TMDIApp::CmForceBreak>(416),
    EvCommandEnable<&TMDIApp::CeForceBreak>(416),
    EvCommand<&TMDIApp::CmHeartbeatTimer>(401),
    EvCommand<&TMDIApp::CmAbout>(530),
    EvCommand<&TMDIApp::CmActivate<0>>(531),
    EvCommandEnable<&TMDIApp::CeActivate<0>>(531),
    EvCommand<&TMDIApp::CmActivate<1>>(532),
    EvCommandEnable<&TMDIApp::CeActivate<1>>(532),
    EvCommand<&TMDIApp::CmActivate<2>>(533),
    EvCommandEnable<&TMDIApp::CeActivate<2>>(533),
    EvCommand<&TMDIApp::CmActivate<3>>(534),
    EvCommandEnable<&TMDIApp::CeActivate<3>>(534),
    EvCommand<&TMDIApp::CmActivate<4>>(535),
    EvCommandEnable<&TMDIApp::CeActivate<4>>(535),
    EvCommand<&TMDIApp::CmActivate<5>>(536),
    EvCommandEnable<&TMDIApp::CeActivate<5>>(536),
    EvCommand<&TMDIApp::CmActivate<6>>(537),
    EvCommandEnable<&TMDIApp::CeActivate<6>>(537),
    EvCommand<&TMDIApp::CmActivate<7>>(538),
    EvCommandEnable<&TMDIApp::CeActivate<7>>(538),
    EvCommand<&TMDIApp::CmActivate<8>>(539),
    EvCommandEnable<&TMDIApp::CeActivate<8>>(539),
    EvCommand<&TMDIApp::CmActivate<10>>(541),
    EvCommandEnable<&TMDIApp::CeActivate<10>>(541),
    EvCommand<&TMDIApp::CmActivate<11>>(542),
    EvCommandEnable<&TMDIApp::CeActivate<11>>(542),
    EvCommand<&TMDIApp::CmActivate<12>>(543),
    EvCommandEnable<&TMDIApp::CeActivate<12>>(543),
};

// A vertical bar docks on the left edge, a horizontal one along the top.
TDecorationSpot bar_spot(u32 vertical) { return vertical ? TDecorationSpot::Left : TDecorationSpot::Top; }

// Neither is the target running nor is the command side busy.
bool engine_free() { return (::Run.ExecutionState & kExecRunning) == 0 && (Co.WaitKind & kWaitBitBusy) == 0; }

bool is_code_window(u16 index) { return index == kChildCode || index == kChildCode1; }

// Null when the slot is empty or holds a window that is not a code window.
TCODEWindow* code_window(u16 index) { return dynamic_cast<TCODEWindow*>(Frame.Children.windows[index]); }

}  // namespace

// Null when no application runs or the current one is not a TMDIApp.
TMDIApp* app_current() { return dynamic_cast<TMDIApp*>(TApplication::Current()); }

// Searching the own table first means its entry wins over the base's for the same message and id.
const ResponseEntry* TMDIApp::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kAppTable, message, id)) return e;
  return QWinApp::Find(message, id);
}

void TMDIApp::AddEnablerIds(std::vector<u32>& ids) { owl_table_enabler_ids(kAppTable, ids); }

// The client is made before the frame because the frame takes it, and SetMainWindow comes before
// the menu, icon and bars are attached. hintMode starts at 2, so bar hints are on.
void TMDIApp::InitMainWindow() {
  EnableCtl3d(true);
  res_register_menus();
  client = new TMDICltNEW;
  frame = new QN_Frame(kInstanceName, kMenuMain, *client, true);
  SetMainWindow(frame);
  frame->SetMenuDescr(kMenuMain, kMainMenuGroups);
  frame->SetIcon(kAppIcon);
  hintMode = 2;

  // bits of ToolBarFlags: 0 and 1 the tool bar's shown and vertical, 2 and 3 the window bar's
  toolBarVertical() = (App.ToolBarFlags >> 1) & 1;
  // Example: ToolBarFlags 6 (binary 0110) gives a vertical tool bar that is hidden (bit 0 clear)
  // and a horizontal window bar that is shown (bit 2 set).
  windowBarVertical() = (App.ToolBarFlags >> 3) & 1;
  bars[0] = app_build_tool_bar(frame, toolBarVertical() != 0);
  bars[1] = app_build_window_bar(frame, windowBarVertical() != 0);
  // The shown bit of bar i is bit 2*i. A bar is inserted even when hidden, so it already exists
  // when it is shown later.
  for (int i = 0; i < 2; ++i) {
    frame->Insert(*bars[i], bar_spot(barVertical[i]));
    if (!(App.ToolBarFlags & (1u << (2 * i)))) bars[i]->ShowWindow(SW_HIDE);
  }

  // The status bar is always built and recorded in App.StatusBar; StatusBarShown only decides
  // whether it starts hidden.
  auto* status = new TQNStatusBar(frame);
  App.StatusBar = status;
  if (App.StatusBarShown == 0) status->ShowWindow(SW_HIDE);
  frame->Insert(*status, TDecorationSpot::Bottom);

  openFileData.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_SHOWHELP;
  // a hung target that the command side reports gets the heartbeat's question
  RequestHooks.systemError = app_ask_system_error;
}

// Flips between 1 and 2; any other value, such as 0 before InitMainWindow, becomes 1. A hint
// showing on the status bar is cleared, so no tip stays behind when hints go off.
void TMDIApp::CmHint() {
  hintMode = hintMode == 1 ? 2 : 1;
  for (TControlBar* bar : bars)
    if (bar) bar->SetTipsShown(hintMode == 2);
  if (auto* status = dynamic_cast<TQNStatusBar*>(App.StatusBar); status && status->hintShowing)
    status->SetHintText({});
}

void TMDIApp::CeHint(TCommandEnabler& ce) { ce.SetCheck(hintMode == 2 ? 1 : 0); }

void TMDIApp::InsertBar(int bar) {
  if (bars[bar] && frame) frame->Insert(*bars[bar], bar_spot(barVertical[bar]));
}

// Visibility is read before the direction changes. Only bars that were shown are inserted again,
// both of them and the tool bar first, so the docking order stays the same. A hidden bar changes
// direction but stays out.
void TMDIApp::ToggleBarDirection(int bar) {
  if (bar < 0 || bar > 1 || !bars[bar]) return;
  bool visible[2];
  for (int i = 0; i < 2; ++i) visible[i] = bars[i] && bars[i]->IsWindowVisible();
  barVertical[bar] ^= 1;
  bars[bar]->SetVertical(barVertical[bar] != 0);
  // each bar that was shown goes in again, the tool bar first
  for (int i = 0; i < 2; ++i)
    if (visible[i]) InsertBar(i);
}

// Bit 0 is flipped and every child's keepSize is cleared, so no window keeps a size fixed under
// the old mode.
void TMDIApp::CmWindowResize() {
  Frame.WindowResizeMode ^= 1;
  for (u16 i = 0; i < kChildCount; ++i) Frame.Children.layout[i].keepSize = 0;
}

void TMDIApp::CeWindowResize(TCommandEnabler& ce) { ce.SetCheck(Frame.WindowResizeMode & 1); }

// Inspect windows close even when there is no dialog. The filter string is kStrLoadFilter plus 1
// for ToolchainKind 3, plus 2 for ToolchainKind 4, else plus 0.
void TMDIApp::CmLoad() {
  win_close_inspect_windows();
  if (!AppDialogs.loadDialog || !frame) return;
  openFileData.fileName.clear();
  if (Sw.LongNames) openFileData.flags |= kOfnLongNames;
  const u16 filter = Sw.ToolchainKind == 3 ? 1 : Sw.ToolchainKind == 4 ? 2 : 0;
  openFileData.filter = std::string(res_string(u16(kStrLoadFilter + filter)));
  if (Sw.CurrentDirectory[0] != '\0') openFileData.initialDir = Sw.CurrentDirectory;
  // the dialog may move the current folder; the engine's names are relative to it
  const std::string folder = host_current_dir();
  const bool ok = AppDialogs.loadDialog(*frame, openFileData);
  // The folder is restored whether the dialog ended with OK or cancel.
  host_set_current_dir(folder);
  // Flag 0 asks for a full load; an empty choice loads nothing.
  if (ok && !openFileData.fileName.empty()) app_load_program(openFileData.fileName, 0);
}

// Without a remembered program name nothing is reloaded; flag 1 reloads the program bytes only.
void TMDIApp::CmReload() {
  win_close_inspect_windows();
  if (Dbi.ProgramName[0] == '\0') return;
  app_load_program(std::string(Dbi.ProgramName), 1);
}

void TMDIApp::CeLoad(TCommandEnabler& ce) { ce.Enable(engine_free() && AppDialogs.loadDialog != nullptr); }

void TMDIApp::CeReload(TCommandEnabler& ce) { ce.Enable(engine_free() && Dbi.ProgramName[0] != '\0'); }

// Grey in no-monitor mode, while the target runs or the command side is busy, and while any
// inspect window is open.
void TMDIApp::CeRun(TCommandEnabler& ce) {
  ce.Enable(Sw.NoMonitorMode == 0 && engine_free() && Frame.Children.inspectChainHead == nullptr);
}

// Besides CeRun's conditions, the active child must be one of the two code windows, because these
// commands act at its cursor.
void TMDIApp::CeRunAtCursor(TCommandEnabler& ce) {
  ce.Enable(Sw.NoMonitorMode == 0 && engine_free() && Frame.Children.inspectChainHead == nullptr &&
            is_code_window(win_active_index()));
}

// A cancelled dialog changes nothing. On OK the pseudo-key has the engine redraw the break list,
// with p1 saying no row changes.
void TMDIApp::CmEventSetting() {
  if (!AppDialogs.eventDialog || !frame || !AppDialogs.eventDialog(*frame)) return;
  Co.Request.p1 = kBreakRowNoChange;  // nothing changes; the break list is redrawn
  ui_post_pseudo_key(PseudoKey::BreakWindowAction);
}

void TMDIApp::CeEventSetting(TCommandEnabler& ce) {
  ce.Enable(::Run.TraceHwLevel != 0 && AppDialogs.eventDialog != nullptr);
}

// True only when the child exists and its table has a command entry for id; the handler is not
// run.
bool TMDIApp::ChildAnswers(u16 index, u32 id) {
  TMDIChild* w = Frame.Children.windows[index];
  return w && w->Find(WM_COMMAND, id) != nullptr;
}

// The child's enabler gets the enabler object's address as the message word. With no child, or no
// entry for the id, the command is greyed here.
void TMDIApp::ChildEnables(u16 index, TCommandEnabler& ce) {
  TMDIChild* w = Frame.Children.windows[index];
  const ResponseEntry* e = w ? w->Find(kCommandEnableMessage, ce.GetId()) : nullptr;
  if (!e) {
    ce.Enable(false);
    return;
  }
  OwlMessage m{kCommandEnableMessage, ce.GetId(), owl_ptr_word(&ce)};
  e->dispatch(*w, m);
}

// Does nothing when the child is absent or has no handler for id.
void TMDIApp::ForwardToChild(u16 index, u32 id) {
  TMDIChild* w = Frame.Children.windows[index];
  if (!w) return;
  if (const ResponseEntry* e = w->Find(WM_COMMAND, id)) {
    OwlMessage m{WM_COMMAND, id, 0};
    e->dispatch(*w, m);
  }
}

// Only OK goes on. ExitWithoutAsking keeps the close from asking again, and posting WM_CLOSE lets
// the close happen after this handler returns.
void TMDIApp::CmEnvironmentSetup() {
  if (host_message_box("QUENDAR", res_string(kStrSetupQuestion), kBoxIconQuestion | kBoxOkCancel | kTaskModal) !=
      kBoxAnswerOk)
    return;
  Frame.ExitWithoutAsking = 1;
  sup_set_confirm_flag(1);
  if (frame) frame->PostMessage(WM_CLOSE);
}

void TMDIApp::CmColour() {
  if (AppDialogs.colourDialog && frame) AppDialogs.colourDialog(*frame);
}

// On OK the tool bar's buttons are rebuilt from the edited settings and the whole bar is
// repainted.
void TMDIApp::CmToolBarSettings() {
  if (!AppDialogs.toolBarDialog || !frame || !AppDialogs.toolBarDialog(*frame)) return;
  if (toolBar()) {
    app_fill_tool_bar(*toolBar());
    toolBar()->Invalidate(true);
  }
}

void TMDIApp::CmFont() {
  ChildWindowTable& t = Frame.Children;
  const u16 index = win_active_index();
  // The index is checked against kChildCount before the table is read.
  TMDIChild* active = index < kChildCount ? t.windows[index] : nullptr;
  if (!AppDialogs.fontDialog || !frame || !active || !AppDialogs.fontDialog(*frame, *active)) return;
  // Only the memo, command and code windows are raised again; the others keep their places after
  // the font change.
  if (index != kChildMemo && index != kChildCommand && !is_code_window(index)) return;
  // The windows with a caret or an editor take it up again in the new font:
  // the window activated before this one comes to the top, then this one.
  u16 before = kChildCode1;
  // Looks among indices below kChildCode1 for the window one rank below the highest, that is, the
  // one activated just before. With none found, kChildCode1 is raised first. Example: if the memo
  // holds that rank, the memo comes up, then the active window over it.
  for (u16 i = 0; i < kChildCode1; ++i)
    if (t.layout[i].activationRank == kHighestRank - 1) {
      before = i;
      break;
    }
  if (TMDIChild* w = t.windows[before]) w->BringWindowToTop();
  active->BringWindowToTop();
  // The mouse state goes back to idle after the raising.
  if (auto* w = dynamic_cast<TQNWindow*>(active)) w->mouseState = kMouseIdle;
}

void TMDIApp::CeFont(TCommandEnabler& ce) {
  ce.Enable(AppDialogs.fontDialog != nullptr && Frame.Children.windows[win_active_index()] != nullptr);
}

void TMDIApp::CmOptions() {
  if (RequestHooks.optionsDialog && frame) RequestHooks.optionsDialog(frame);
}

void TMDIApp::CeOptions(TCommandEnabler& ce) { ce.Enable(RequestHooks.optionsDialog != nullptr); }

void TMDIApp::CmHelpContents() { owl_win_help(Frame.HelpFilePath, kHelpContext, kHelpContentsContext); }

void TMDIApp::CmHelpKeyword() { owl_win_help(Frame.HelpFilePath, kHelpPartialKey, 0); }

// There is no help viewer's own help here: the debugger's help page opens at its top.
void TMDIApp::CmHelpOnHelp() { owl_win_help(Frame.HelpFilePath, kHelpOnHelp, 0); }

void TMDIApp::CmForceBreak() { ui_post_run_action(RunAction::ForceBreak); }

void TMDIApp::CeForceBreak(TCommandEnabler& ce) {
  // Enabled exactly while the target runs or the command side is busy, the reverse of engine_free.
  ce.Enable((::Run.ExecutionState & kExecRunning) != 0 || (Co.WaitKind & kWaitBitBusy) != 0);
  Hb.HeartbeatEnable = 1;  // the commands now match the engine's state
}

// Toggles the heartbeat timer on the primary code window and copies the result into
// Frame.HeartbeatRunning; without that window nothing changes.
void TMDIApp::CmHeartbeatTimer() {
  auto* code = dynamic_cast<TCODEWindow*>(Frame.Children.windows[kChildCode]);
  if (!code) return;
  if (code->timerActive == 0) {
    code->SetTimer(kHeartbeatTimerId, kHeartbeatPeriodMs);
    code->timerActive = 1;
  } else {
    code->KillTimer(kHeartbeatTimerId);
    code->timerActive = 0;
  }
  Frame.HeartbeatRunning = code->timerActive;
}

void TMDIApp::CmAbout() {
  TAboutDlg about(frame, 100);
  about.Execute();
}

void app_load_program(std::string_view name, int flag) {
  // the wait cursor while the engine loads, unless one is shown already
  const bool waitCursor = !owl_wait_cursor_shown();
  if (waitCursor) owl_set_wait_cursor(true);
  const std::string text = sup_load_startup_program(name, flag != 0);
  // A non-empty text from the engine is its error message; the views below are reset either way.
  if (!text.empty()) host_message_box(res_string(kStrLoadErrorCaption), text, kBoxIconExclamation | kTaskModal);
  // loaded or not, the code windows start over on the engine's new listing:
  // the primary one shows the pane live, neither keeps a fix mode
  TCODEWindow* primary = code_window(kChildCode);
  // The primary code window is made current first so that ProgramLoaded acts on the live pane.
  if (primary && !primary->IsCurrent()) primary->MakeCurrent();
  if (primary) primary->ProgramLoaded();
  // the data windows and the break window show the new program's values
  win_refresh_views();
  ui_post_pseudo_key(PseudoKey::ListingUpdate);
  // Both code windows are repainted on the new listing, each only if it exists.
  for (u16 i : {kChildCode, kChildCode1})
    if (TCODEWindow* w = code_window(i)) w->RepaintAll();
  if (waitCursor) owl_set_wait_cursor(false);
}

// Example: with the current folder C:\WORK and marker set, the line is RZ7SET.EXE /(80) "C:\WORK\"
// followed by kProjectFileName and a closing quote. The backslash is added only when the folder
// does not end in one.
bool app_start_setup_program(bool marker, bool card_settings) {
  std::string project = host_current_dir();
  if (!project.empty() && project.back() != '\\') project += '\\';
  project += std::string(kProjectFileName);
  std::string line = marker ? "RZ7SET.EXE /(80) \"" + project + "\"" : "RZ7SET.EXE \"" + project + "\"";
  if (card_settings) line += " /IO";
  // The setup program is started in the program folder; success means the start call returned a
  // positive value.
  return owl_start_process(line, Sw.ProgramFolder) > 0;
}
