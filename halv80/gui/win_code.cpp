// The code windows, their fix modes and the requests that concern them.
#include "halv80/gui/win_code.h"

#include <algorithm>
#include <cstring>

#include "halv80/engine/key_bindings.h"
#include "halv80/engine/key_input.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/gui/app_heartbeat.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/dlg_codeline.h"
#include "halv80/gui/dlg_inswatch.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_memo.h"
#include "halv80/gui/win_requests.h"
#include "halv80/symbols/fmt_rows.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/engine/win_codes.h"
#include "platform/host/host_text.h"
#include "rz7bios/rz7bios.h"

namespace {

// String id of the caption SetCaption falls back to when no file title has been kept in
// captionBase.
constexpr u16 kStrCodeTitle = 961;
// CeWatch disables the watch command once FmtRows.WatchCount reaches this many entries.
constexpr u16 kWatchLimit = 16;

// Find searches this table before TMainWindow's, so an entry here takes a message or command from
// the base. Commands 445 and 447 share one enabler, as do 448 and 449.
constexpr ResponseEntry kCodeTable[] = {
    EvMessage<WM_SETFOCUS, &TCODEWindow::EvSetFocus>(),
    EvMessage<WM_TIMER, &TCODEWindow::EvTimer>(),
    EvMessage<WM_DESTROY, &TCODEWindow::EvDestroy>(),
    EvMessage<WM_LBUTTONDOWN, &TCODEWindow::EvLButtonDown>(),
    EvMessage<WM_LBUTTONUP, &TCODEWindow::EvLButtonUp>(),
    EvMessage<WM_LBUTTONDBLCLK, &TCODEWindow::EvLButtonDblClk>(),
    EvMessage<WM_RBUTTONDOWN, &TCODEWindow::EvRButtonDown>(),
    EvMessage<WM_RBUTTONDBLCLK, &TCODEWindow::EvRButtonDblClk>(),
    EvMessage<WM_INITMENUPOPUP, &TCODEWindow::EvInitMenuPopup>(),
    EvCommand<&TCODEWindow::CmToggleView>(445),
    EvCommandEnable<&TCODEWindow::CeToggleView>(445),
    EvCommand<&TCODEWindow::CmModule>(447),
    EvCommandEnable<&TCODEWindow::CeToggleView>(447),
    EvCommand<&TCODEWindow::CmLineNumber>(446),
    EvCommandEnable<&TCODEWindow::CeLineNumber>(446),
    EvCommand<&TCODEWindow::CmTop>(448),
    EvCommandEnable<&TCODEWindow::CeSourceNotBusy>(448),
    EvCommand<&TCODEWindow::CmBottom>(449),
    EvCommandEnable<&TCODEWindow::CeSourceNotBusy>(449),
    EvCommand<&TCODEWindow::CmPcPosition>(450),
    EvCommandEnable<&TCODEWindow::CePcPosition>(450),
    EvCommand<&TCODEWindow::CmFixFile>(451),
    EvCommandEnable<&TCODEWindow::CeFixFile>(451),
    EvCommand<&TCODEWindow::CmFixFunction>(452),
    EvCommandEnable<&TCODEWindow::CeFixFunction>(452),
    EvCommand<&TCODEWindow::CmFlip>(453),
    EvCommandEnable<&TCODEWindow::CeFlip>(453),
    EvCommand<&TCODEWindow::CmWatch>(422),
    EvCommandEnable<&TCODEWindow::CeWatch>(422),
    EvCommand<&TCODEWindow::CmInspect>(423),
    EvCommandEnable<&TCODEWindow::CeInspect>(423),
};

// The target counts as stopped whenever the kExecRunning bit of the execution state is clear.
bool stopped() { return (Run.ExecutionState & kExecRunning) == 0; }
bool busy() { return (Co.WaitKind & kWaitBitBusy) != 0; }
bool source_view() { return Lst.ListingMode == kListingSource; }

// Engine work from the window side is possible: the command side exists,
// is not running and has nothing pending.
bool engine_ready() {
  // All four conditions must hold; core_request and the places that mark rows or split panes do
  // nothing to the engine otherwise.
  return co_command_side_started() && Co.PendingError == 0 && Sup.StartupFailure == 0 && !Co.OnCommandSide;
}

// A core request from a window command; the pane's changed cells are drawn.
void core_request(CoreRequest request) {
  // Without a ready engine the request is dropped silently and no pane is redrawn.
  if (!engine_ready()) return;
  // Cmd.StartupArgs is copied before the request and written back after it, terminator included,
  // so whatever the request leaves in that buffer does not stay; the copy stops at the buffer's
  // size when no terminator is found.
  std::string kept(Cmd.StartupArgs, strnlen(Cmd.StartupArgs, sizeof Cmd.StartupArgs));
  sup_run_core_request({}, request);
  std::memcpy(Cmd.StartupArgs, kept.c_str(), kept.size() + 1);
  // Only panes the request marked dirty are drawn; the window is not repainted as a whole.
  TMainWindow::DrawDirtyPanes(RequestCode::None);
}

}  // namespace

// The index is kChildCode for the Japanese or English caption and kChildCode1 for any other title.
TCODEWindow::TCODEWindow(TMDIClient& client, std::string_view title)
    : TMainWindow(client, title,
                  title == host_utf8_to_cp932("コード") || title == "Code" ? kChildCode : kChildCode1) {
  // the English caption means the English resource set is in use
  if (title == "Code") Cmd.LanguageJapanese = 0;
  // Set by each constructed code window; the destructor clears it only when no code window is
  // left.
  Lst.CodeWindowsShown = 1;
  // Start values only: UpdateLayout replaces them with what fits the client area.
  rows = columns = 10;
}

TCODEWindow::~TCODEWindow() {
  // The table must not keep pointing at a window being destroyed.
  if (Frame.Children.consoleWindow == this) Frame.Children.consoleWindow = nullptr;
  if (!OtherCodeWindow()) Lst.CodeWindowsShown = 0;
}

const ResponseEntry* TCODEWindow::Find(u32 message, u32 id) {
  // A message this table does not name goes to the base table.
  if (const ResponseEntry* e = owl_search_table(kCodeTable, message, id)) return e;
  return TMainWindow::Find(message, id);
}

// Dispatches through the base table alone (id 0), skipping kCodeTable, so a handler here can pass
// its message on without reaching itself again; with no base entry the default processing runs.
i64 TCODEWindow::ForwardToBase(u32 message, u64 wParam, i64 lParam) {
  if (const ResponseEntry* e = TMainWindow::Find(message, 0)) {
    OwlMessage m{message, wParam, lParam};
    return e->dispatch(*this, m);
  }
  return DefaultProcessing();
}

TCODEWindow* TCODEWindow::OtherCodeWindow() const {
  // The pair is kChildCode and kChildCode1; null comes back when the other slot is empty, holds no
  // code window, or holds this window.
  const u16 other = windowIndex == kChildCode ? kChildCode1 : kChildCode;
  TCODEWindow* w = dynamic_cast<TCODEWindow*>(Frame.Children.windows[other]);
  return w != this ? w : nullptr;
}

void TCODEWindow::TakeSnapshot() {
  // A blank grid of columns × rows cells in attribute 7 (normal), e.g. 80 × 20 gives 1,600 cells;
  // the screen rows are copied over it only when Con.Screen exists.
  snapshotText.assign(std::size_t(columns) * rows, ' ');
  snapshotAttributes.assign(snapshotText.size(), 7);
  if (Con.Screen) CopyScreenRows(snapshotText.data(), snapshotAttributes.data(), 0, rows, columns);
}

void TCODEWindow::MakeCurrent() {
  ChildWindowTable& t = Frame.Children;
  // Already current: the view state, geometry and panes stay as they are.
  if (t.consoleWindow == this) return;
  TCODEWindow* old = dynamic_cast<TCODEWindow*>(t.consoleWindow);
  bool repaintOld = false;
  if (old) {
    // Mode 0 saves the engine's view into the old window's snapshot; mode 1 restores this window's
    // saved view further down, when it is valid.
    sup_code_view_state(old->viewSnapshot, 0);
    if (!old->IsIconic()) {
      // the snapshot keeps the rows as the old window showed them, the
      // program counter's bar with them; the engine's mark then goes from the
      // pane, which the new window draws afresh
      old->TakeSnapshot();
      if (engine_ready()) lst_unmark_row();
      repaintOld = true;
    }
  }
  // The command pane begins two rows below the code rows, e.g. 20 code rows put its first row at
  // 22.
  t.consoleWindow = this;
  Con.Geometry.code_columns = columns;
  Con.Geometry.command_first_row = u16(rows + 2);
  Co.Key.source_window = windowIndex;
  if (engine_ready()) sup_split_screen_panes(windowIndex);
  if (viewSnapshot.valid) sup_code_view_state(viewSnapshot, 1);
  // The redraw runs only after the geometry and the saved view are in place, since it draws with
  // both.
  core_request(CoreRequest::RedrawCode);
  // the engine names a file only when it changes: the title it gave the old
  // window is this window's now, unless the redraw gave a new one
  if (!Lst.CodeTitle && Lst.TitleText[0] != '\0') Lst.CodeTitle = Lst.TitleText;
  SetCaption();
  // During a BringCodeWindow request the old window is not repainted; this window always is.
  if (Co.Request.code != RequestCode::BringCodeWindow && repaintOld) old->RepaintAll();
  RepaintAll();
  SetScrollPos(sup_code_thumb_pos(1));
}

// The decision falls through in order. A missing or minimized other window gives 0; a minimized
// this window gives 1; no fix gives 0. In flip mode, nesting 0x1000 gives 0, otherwise 1 when
// otherFile or nesting is nonzero. With a fixed range 0x1000–0x1200 and pc 0x1100, the window that
// fixed it gets 0 and the kFixOther one gets 1; with pc 0x1300 the answers swap.
u16 TCODEWindow::MayShowPosition(u32 otherFile, u32 nesting, u32 pc) const {
  const TCODEWindow* other = OtherCodeWindow();
  if (!other || other->IsIconic()) return 0;
  if (IsIconic()) return 1;
  if (fixMode == kFixNone) return 0;
  if (fixMode == kFixFlip) {
    if (nesting == 0x1000) return 0;
    return otherFile != 0 || nesting != 0 ? 1 : 0;
  }
  // the window that fixed the range shows what lies inside it
  const bool inside = pc >= fixStart && pc < fixEnd;
  const bool outsider = (fixMode & kFixOther) != 0;
  return inside == outsider ? 1 : 0;
}

u32 TCODEWindow::MayShowPosition() const {
  const RequestBlock& q = Co.Request;
  // Only the low 16 bits of p3 are taken as the target address and turned into a physical one
  // before the range test.
  return MayShowPosition(q.p1, q.p2, tgt_to_physical(q.p3 & 0xFFFF));
}

void TCODEWindow::ProgramLoaded() {
  // A new program voids the kept ranges, so both windows lose their fix modes.
  DropFixModes();
  if (TCODEWindow* other = OtherCodeWindow()) other->DropFixModes();
}

void TCODEWindow::DropFixModes() {
  fixMode = kFixNone;
  // The current window keeps its saved view and is not repainted here; a non-current one drops its
  // saved view and repaints.
  if (IsCurrent()) return;
  viewSnapshot.valid = 0;
  RepaintAll();
}

void TCODEWindow::SetCaption() {
  // Lst.CodeTitle is consumed once and cleared at the end, so later calls reuse captionBase until
  // the engine names a new file.
  if (Lst.CodeTitle) captionBase = Lst.CodeTitle;
  std::string caption = captionBase.empty() ? std::string(res_string(kStrCodeTitle)) : captionBase;
  // A window holding the other's range (kFixOther set) matches none of these modes and shows no
  // suffix.
  if (fixMode == kFixFile || fixMode == kFixFunction || fixMode == kFixFlip) caption += fixSuffix;
  // Tells the second code window from the first.
  if (windowIndex == kChildCode1) caption += "-1";
  TWindow::SetCaption(caption);
  Lst.CodeTitle = nullptr;
}

void TCODEWindow::Refresh() {
  RepaintAll();
  if (TCODEWindow* other = OtherCodeWindow()) other->RepaintAll();
}

void TCODEWindow::UpdateLayout(u32 sizeType, const TSize& size) {
  ChildWindowTable& t = Frame.Children;
  TCODEWindow* remembered = nullptr;
  // a window is laid out as the current one; the current one comes back after
  if (sizeType != SIZE_MINIMIZED && t.consoleWindow != this && (t.consoleWindow || windowIndex == kChildCode)) {
    remembered = dynamic_cast<TCODEWindow*>(t.consoleWindow);
    if (remembered) sup_code_view_state(remembered->viewSnapshot, 0);
    t.consoleWindow = this;
    if (viewSnapshot.valid) sup_code_view_state(viewSnapshot, 1);
  }
  TMainWindow::UpdateLayout(sizeType, size);
  // Nothing is published for a minimized window; only its snapshot sizes are left unchanged.
  if (sizeType == SIZE_MINIMIZED || IsIconic()) {
    // the other code window comes up in place of a minimized current one
    TCODEWindow* other = OtherCodeWindow();
    if (t.consoleWindow == this && other && !other->IsIconic()) other->BringWindowToTop();
    return;
  }
  // The second code window publishes its own pane size here, since the base does so only for the
  // primary one.
  if (t.consoleWindow == this && windowIndex == kChildCode1 && engine_ready()) {
    // the base publishes the pane's size for the primary window only
    Con.Geometry.code_columns = columns;
    Con.Geometry.command_first_row = u16(rows + 2);
    sup_split_screen_panes(windowIndex);
    core_request(CoreRequest::RedrawCode);
  }
  // The snapshot is reset to blanks at the new size, so it always matches columns × rows.
  snapshotText.assign(std::size_t(columns) * rows, ' ');
  snapshotAttributes.assign(snapshotText.size(), 7);
  // Making the remembered window current again saves this window's view and restores that
  // window's.
  if (remembered) remembered->MakeCurrent();
}

void TCODEWindow::HandleKey() {
  // The base enters the command side first; the engine's key cursor mode is read only after that.
  TMainWindow::HandleKey();
  ChildWindowTable& t = Frame.Children;
  // the engine's key cursor is in the command pane: the command window takes over
  if (Lst.CodeCursorMode == 0 && t.commandWindow && win_active_index() != kChildCommand)
    win_activate_child(kChildCommand);
}

void TCODEWindow::EvSetFocus(TWindow* other) {
  // The window becomes current unless the pending error is a system error with the high coding bit
  // set; the base's focus handling runs either way.
  if (!(Co.PendingError & kErrHighCoding) || !app_is_system_error(Co.PendingError)) MakeCurrent();
  // the base moves the engine's key cursor to the code pane
  ForwardToBase(WM_SETFOCUS, u64(owl_ptr_word(other)), 0);
}

void TCODEWindow::EvTimer(u32) {
  // Only the primary window tracks whether the heartbeat runs; both pass the tick on.
  if (windowIndex == kChildCode) timerActive = Frame.HeartbeatRunning;
  app_heartbeat_tick(*this);
}

void TCODEWindow::EvDestroy() {
  // The primary window owns the heartbeat timer and the driver, so only its destruction stops
  // them.
  if (windowIndex == kChildCode) {
    KillTimer(kHeartbeatTimerId);
    _NT_close_driver();
    timerActive = 0;
  }
  ForwardToBase(WM_DESTROY, 0, 0);
}

// Shift with no press or selection in progress, and a code window or later index active.
bool TCODEWindow::ShiftClick(u32 modifiers) const {
  return (modifiers & MK_SHIFT) != 0 && mouseState == 0 && Frame.Children.activeIndex >= kChildCode;
}

void TCODEWindow::SendClick(PseudoKey key, const TPoint& point) {
  // Negative coordinates count as 0. With 8 × 16 cells, point (20, 35) gives column 2 and row 35 /
  // 16 + 1 = 3, rows counted from 1.
  Co.Request.view.click_column = u16(std::max(0, point.x) / CellWidth());
  Co.Request.view.click_row = u16(std::max(0, point.y) / CellHeight() + 1);
  // Kept so a double click on the same cell can be recognised.
  clickColumn = Co.Request.view.click_column;
  clickRow = Co.Request.view.click_row;
  Co.Key.key_code = key_word(key);
  Co.Key.source_window = windowIndex;
  HandleKey();
}

void TCODEWindow::EvLButtonDown(u32 modifiers, const TPoint& point) {
  // Shift+left press asks for a trace step and skips the base's selection handling.
  if (ShiftClick(modifiers)) {
    ui_post_run_action(RunAction::Trace);
    return;
  }
  ForwardToBase(WM_LBUTTONDOWN, modifiers, owl_make_long(u16(point.x), u16(point.y)));
}

void TCODEWindow::EvLButtonUp(u32 modifiers, const TPoint& point) {
  // an armed click moves the engine's key cursor to the cell
  if (mouseState & 1) SendClick(PseudoKey::Click, point);
  ForwardToBase(WM_LBUTTONUP, modifiers, owl_make_long(u16(point.x), u16(point.y)));
}

void TCODEWindow::EvLButtonDblClk(u32 modifiers, const TPoint& point) {
  if (ShiftClick(modifiers)) {
    ui_post_run_action(RunAction::Trace);
    return;
  }
  const i32 column = std::max(0, point.x) / CellWidth();
  const i32 row = std::max(0, point.y) / CellHeight() + 1;
  // A double click on another cell first moves the key cursor there, so the double-click key acts
  // on the clicked cell.
  if (column != clickColumn || row != clickRow) {
    mouseState = 0;
    SendClick(PseudoKey::Click, point);
  }
  Co.Key.key_code = key_word(PseudoKey::DoubleClick);
  Co.Key.source_window = windowIndex;
  HandleKey();
  // Any press state left by the click is cleared, so no selection follows the double click.
  mouseState = 0;
}

void TCODEWindow::EvRButtonDown(u32 modifiers, const TPoint& point) {
  if (ShiftClick(modifiers)) {
    ui_post_run_action(RunAction::Step);
    return;
  }
  ForwardToBase(WM_RBUTTONDOWN, modifiers, owl_make_long(u16(point.x), u16(point.y)));
}

void TCODEWindow::EvRButtonDblClk(u32 modifiers, const TPoint&) {
  if (ShiftClick(modifiers)) ui_post_run_action(RunAction::Step);
}

void TCODEWindow::EvInitMenuPopup(TMenu& popup, u32, bool systemMenu) {
  if (!systemMenu) {
    // The items name the view they switch to: Assembler in the source view, Source otherwise.
    popup.ModifyMenuText(445, res_string(source_view() ? kStrAssemblerItem : kStrSourceItem));
    popup.ModifyMenuText(446, res_string(source_view() ? kStrLineItem : kStrAddressItem));
  }
  DefaultProcessing();
}

void TCODEWindow::CmToggleView() {
  // The view switch is posted only when sup_check_not_running lets it.
  if (sup_check_not_running()) ui_post_pseudo_key(source_view() ? PseudoKey::AssemblerView : PseudoKey::SourceView);
}

void TCODEWindow::CmModule() { ui_post_pseudo_key(PseudoKey::ChooseModule); }

void TCODEWindow::CmTop() {
  Co.Key.key_code = key_word(PseudoKey::Top);
  Co.Key.source_window = windowIndex;
  HandleKey();
}

void TCODEWindow::CmBottom() {
  Co.Key.key_code = key_word(PseudoKey::Bottom);
  Co.Key.source_window = windowIndex;
  HandleKey();
}

// Moves the code view to the program counter, then sets the scroll thumb to match.
void TCODEWindow::CmPcPosition() {
  if (!sup_check_not_running()) return;
  core_request(CoreRequest::CodeToPc);
  SetScrollPos(sup_code_thumb_pos(1));
}

// Choosing the mode that this window itself fixed clears both windows. Otherwise the range at the
// pc is looked up, and a failed lookup leaves everything, captions included. The name comes from
// the message buffer, and a function loses one leading underscore: "_main" gives "[main()]", a
// file "foo.c" gives "[foo.c]". The other window gets the same range with kFixOther set.
void TCODEWindow::FixRange(u16 mode) {
  TCODEWindow* other = OtherCodeWindow();
  if ((fixMode & 0x0F) == mode && !(fixMode & kFixOther)) {
    fixMode = kFixNone;
    if (other) other->fixMode = kFixNone;
  } else {
    u32 start = 0, end = 0;
    if (!sup_scope_range_at_pc(mode == kFixFile ? 1 : 0, start, end)) return;
    std::string name(Sup.MessageBuffer, strnlen(Sup.MessageBuffer, sizeof Sup.MessageBuffer));
    if (mode == kFixFunction && !name.empty() && name.front() == '_') name.erase(0, 1);
    fixSuffix = mode == kFixFile ? "[" + name + "]" : "[" + name + "()]";
    fixStart = start;
    fixEnd = end;
    fixMode = mode;
    if (other) {
      other->fixStart = start;
      other->fixEnd = end;
      other->fixMode = u16(kFixOther | mode);
    }
  }
  SetCaption();
  if (other) other->SetCaption();
}

void TCODEWindow::CmFlip() {
  TCODEWindow* other = OtherCodeWindow();
  // Chosen from this window's mode and given to both windows, so they stay alike.
  const u16 mode = fixMode == kFixFlip ? kFixNone : kFixFlip;
  for (TCODEWindow* w : {this, other}) {
    if (!w) continue;
    w->fixMode = mode;
    // The suffix is set only when turning flip on; turning it off leaves the old suffix, which
    // SetCaption no longer shows.
    if (mode == kFixFlip) w->fixSuffix = "[Flip Mode]";
    w->SetCaption();
  }
}

// Types the control character with Ctrl for the engine. True when the engine cleared the one-shot
// suppress flag, meaning the action failed.
bool TCODEWindow::KeyAction(u16 character) {
  Co.Key.character = character;
  Co.Key.key_code = 0;
  Co.Key.flags = kKeyCtrl;
  Sup.SuppressOnce = 1;
  HandleKey();
  // the engine clears the one-shot flag when the error it suppressed happens
  const bool failed = Sup.SuppressOnce == 0;
  // an action that did not fail leaves the flag: it must not swallow a later error
  Sup.SuppressOnce = 0;
  return failed;
}

void TCODEWindow::CmLineNumber() {
  Co.Request.code = RequestCode::None;
  CodeLineDialog dialog(this);
  // The dialog is made Current for its modal run and the outer one put back after, so nested
  // dialogs restore correctly.
  CodeLineDialog* outer = CodeLineDialog::Current;
  CodeLineDialog::Current = &dialog;
  const int answer = dialog.RunModal();
  CodeLineDialog::Current = outer;
  // Only an answer of 1 moves the thumb and repaints.
  if (answer == 1) {
    SetScrollPos(sup_code_thumb_pos(1));
    RepaintAll();
  }
}

void TCODEWindow::WatchOrInspect(u16 inspect) {
  // 0x09 (Ctrl+I) asks the engine to inspect the word at the cursor, and 0x17 (Ctrl+W) to watch
  // it.
  bool failed = KeyAction(inspect ? 0x09 : 0x17);
  // the word at the cursor would not do: the dialog asks instead, and the
  // refusal of the word does not stand beside it
  if (failed && !app_is_system_error(Co.PendingError)) {
    Co.PendingError = 0;
    app_withdraw_status_message();
  }
  // the expression from the dialog, until the engine takes it; a refusal of
  // the text typed stands on the status bar while the dialog asks again
  while (failed) {
    if (!app_is_system_error(Co.PendingError)) Co.PendingError = 0;
    std::string text;
    InsWatchString dialog(this, inspect, text);
    InsWatchString* outer = InsWatchString::Current;
    InsWatchString::Current = &dialog;
    dialog.RunModal();
    InsWatchString::Current = outer;
    // An empty text (a cancelled dialog) ends the loop with nothing added.
    if (text.empty()) return;
    Co.PendingError = 0;
    // Longer text is cut to kKeyTextSize - 1 bytes and terminated.
    const std::size_t n = std::min(text.size(), kKeyTextSize - 1);
    std::memcpy(Keys.KeyText, text.data(), n);
    Keys.KeyText[n] = '\0';
    if (inspect) {
      sup_set_message_line(text, 0);
      // the inspect window opens at the lower left corner of the caret cell
      Co.Request.p1 = u32(std::max<int>(0, Con.CaretColumn == 0xFFFF ? 0 : Con.CaretColumn) * CellWidth());
      Co.Request.p2 = u32((Con.CaretRow == 0xFFFF ? 1 : Con.CaretRow) * CellHeight());
    }
    Sup.SuppressOnce = 1;
    ui_post_pseudo_key(inspect ? PseudoKey::ShowValue : PseudoKey::AddWatch);
    HandleKey();
    failed = Sup.SuppressOnce == 0;
    Sup.SuppressOnce = 0;
  }
}

// Needs the source view or a stopped target, and no busy wait.
void TCODEWindow::CeLineNumber(TCommandEnabler& ce) { ce.Enable((source_view() || stopped()) && !busy()); }

void TCODEWindow::CeToggleView(TCommandEnabler& ce) { ce.Enable(SymModules.ModuleCount != 0 && stopped() && !busy()); }
void TCODEWindow::CeSourceNotBusy(TCommandEnabler& ce) { ce.Enable(source_view() && !busy()); }
void TCODEWindow::CePcPosition(TCommandEnabler& ce) { ce.Enable(stopped() && !busy()); }

// Disabled while this window holds the other's range, while the other window is missing or
// minimized, or while the target runs. The check mark compares the low four bits only, so both the
// fixing window and the kFixOther one show it.
void TCODEWindow::CeFix(TCommandEnabler& ce, u16 mode) {
  const TCODEWindow* other = OtherCodeWindow();
  bool found = false;
  if (!(fixMode & kFixOther) && other && !other->IsIconic() && stopped()) {
    // the range query leaves the name in the message buffer, which stays as it was
    char kept[kMessageBufferSize];
    std::memcpy(kept, Sup.MessageBuffer, sizeof kept);
    u32 start = 0, end = 0;
    found = sup_scope_range_at_pc(mode == kFixFile ? 1 : 0, start, end) != 0;
    std::memcpy(Sup.MessageBuffer, kept, sizeof kept);
  }
  ce.Enable(found);
  ce.SetCheck((fixMode & 0x0F) == mode ? 1 : 0);
}

// Flip needs the other code window shown, and is checked only while that holds.
void TCODEWindow::CeFlip(TCommandEnabler& ce) {
  const TCODEWindow* other = OtherCodeWindow();
  const bool shown = other && !other->IsIconic();
  ce.Enable(shown);
  ce.SetCheck(shown && fixMode == kFixFlip ? 1 : 0);
}

namespace {
bool watch_window_there() { return Frame.Children.windows[kChildWatch] != nullptr; }
bool inspect_window_possible() { return RequestHooks.openInspectWindow != nullptr; }
}  // namespace

bool TCODEWindow::KeyRefused(u32 key, u16 character, u8 modifiers) const {
  // F6 with no modifiers, or Ctrl with 0x09, counts as inspect; 0x17 counts as watch whatever the
  // modifiers. Each is refused when the window it needs cannot be reached.
  const bool inspect = (key == VK_F1 + 5 && modifiers == 0) || (character == 0x09 && (modifiers & kKeyCtrl) != 0);
  const bool watch = character == 0x17;
  return (inspect && !inspect_window_possible()) || (watch && !watch_window_there());
}

void TCODEWindow::CeWatch(TCommandEnabler& ce) {
  // Watch also needs a watch window present and fewer than kWatchLimit watches.
  ce.Enable(watch_window_there() && source_view() && stopped() && !busy() && FmtRows.WatchCount < kWatchLimit);
}

void TCODEWindow::CeInspect(TCommandEnabler& ce) {
  ce.Enable(inspect_window_possible() && source_view() && stopped() && !busy());
}

// Builds the child for a slot index: the memo window through its own factory, the command window,
// either code window. Any other index gives null.
TMDIChild* make_code_window(TMDICltNEW& client, u16 index, std::string_view title) {
  switch (index) {
    case kChildMemo: return make_memo_window(client, index, title);
    case kChildCommand: return new TCMDWindow(client, title);
    case kChildCode:
    case kChildCode1: return new TCODEWindow(client, title);
    default: return nullptr;
  }
}
