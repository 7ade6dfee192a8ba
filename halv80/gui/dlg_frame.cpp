// The dialog frame.
#include "halv80/gui/dlg_frame.h"

#include <algorithm>

#include "halv80/gui/win_frame.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kHelpContextCommand = 1;  // the help engine's context command
constexpr int kMargin = 10;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;
constexpr int kLabelWidth = 110;
constexpr int kRowHeight = 24;

std::string cp932(std::string_view utf8) { return host_utf8_to_cp932(utf8); }

}  // namespace

// The enum's value is the index, so DlgHistory::Find (4) selects Frame.Histories[4]; the result is
// a reference, so any change made through it lasts for the rest of the run.
std::vector<std::string>& dlg_history(DlgHistory which) { return Frame.Histories[std::size_t(which)]; }

TRect dlg_centred_rect(const TRect& dialog, const TRect& frame, TSize screen) {
  const int w = dialog.Width(), h = dialog.Height();
  // The halving truncates; for example, a frame at left 100 and 800 wide with a 300-wide dialog
  // gives x = 100 + 250 = 350.
  int x = frame.left + (frame.Width() - w) / 2;
  int y = frame.top + (frame.Height() - h) / 2;
  // A negative coordinate is pulled back to 0 first; only when the dialog is on screen at that
  // side is the far edge checked.
  if (x < 0) x = 0;
  else if (x + w > screen.cx) x = screen.cx - w;
  if (y < 0) y = 0;
  else if (y + h > screen.cy) y = screen.cy - h;
  return TRect{x, y, x + w, y + h};
}

TRect dlg_centre_on_main(const TRect& dialog) {
  TWindow* main = Frame.Children.mainFrame;
  const TSize screen = owl_screen_size();
  // The whole screen stands in for the frame while there is no main frame or while it is not yet
  // created.
  const TRect frame = main && main->IsCreated() ? main->GetWindowRect() : TRect{0, 0, screen.cx, screen.cy};
  return dlg_centred_rect(dialog, frame, screen);
}

// The rectangle keeps the dialog's current size, and false moves it without repainting.
void CentreOnMainWindow(TWindow& dialog) { dialog.MoveWindow(dlg_centre_on_main(dialog.GetWindowRect()), false); }

void win_push_history(std::vector<std::string>& history, std::string text) {
  // The text is shortened with host_cp932_fit to at most kComboTextLimit - 1 (29) bytes before it
  // is compared, so a longer copy of an existing entry still matches that entry.
  text.resize(host_cp932_fit(text, std::size_t(kComboTextLimit - 1)));
  // Every equal entry is removed, so entries stay unique and a repeated text moves to the top
  // rather than appearing twice.
  history.erase(std::remove(history.begin(), history.end(), text), history.end());
  while (history.size() >= kHistoryEntryMax) history.pop_back();
  history.insert(history.begin(), std::move(text));
}

void PushComboHistory(TComboBox& combo, std::string& buffer) {
  buffer = combo.GetText();
  // This is a plain byte cut to 29; win_push_history gets a copy and may shorten its entry
  // further, but the edit field gets `buffer` as cut here.
  buffer.resize(std::min(buffer.size(), std::size_t(kComboTextLimit - 1)));
  std::vector<std::string> items = combo.Items();
  win_push_history(items, buffer);
  // The whole item list is replaced, so the combo's order follows the history's order, newest
  // first.
  combo.SetItems(items);
  combo.SetText(buffer);
}

void dlg_load_history(TComboBox& combo, const std::vector<std::string>& history) { combo.SetItems(history); }

void dlg_store_history(const TComboBox& combo, std::vector<std::string>& history) {
  history = combo.Items();
  // Lists longer than 30 lose their tail, which holds the oldest entries.
  if (history.size() > kHistoryEntryMax) history.resize(kHistoryEntryMax);
}

// Every call uses the same help command, kHelpContextCommand; only `context` differs from dialog
// to dialog.
void dlg_show_help(u32 context) { owl_win_help(Frame.HelpFilePath, kHelpContextCommand, context); }

// ---------------------------------------------------------------- TQNDialog

namespace {

// Find searches this table before TDialog's, so the OK, Cancel and Help ids reach these handlers,
// and a subclass's own table in turn comes before this one.
constexpr ResponseEntry kFrameTable[] = {
    EvCommand<&TQNDialog::CmOk>(kIdOk),
    EvCommand<&TQNDialog::CmCancel>(kIdCancel),
    EvCommand<&TQNDialog::CmHelp>(kIdHelp),
};

}  // namespace

TQNDialog::TQNDialog(TWindow* parent, std::string_view caption, u32 context, TSize client, std::string_view ok)
    : TDialog(parent, cp932(caption)), helpContext(context), client_(client) {
  // The buttons go from right to left along the bottom row; for example, a 380x100 client gives y
  // = 64, and the first button starts at x = 286.
  const int y = client.cy - kMargin - kButtonHeight;
  int x = client.cx - kMargin - kButtonWidth;
  // With context 0 there is no Help button: Cancel takes its slot and helpButton stays null.
  if (context) {
    helpButton = new TButton(this, kIdHelp, cp932(kHelpText), TRect{x, y, x + kButtonWidth, y + kButtonHeight});
    x -= kButtonWidth + kMargin;
  }
  cancelButton = new TButton(this, kIdCancel, cp932(kCancelText), TRect{x, y, x + kButtonWidth, y + kButtonHeight});
  x -= kButtonWidth + kMargin;
  okButton = new TButton(this, kIdOk, cp932(ok.empty() ? kOkText : ok), TRect{x, y, x + kButtonWidth, y + kButtonHeight},
                         true);
}

const ResponseEntry* TQNDialog::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kFrameTable, message, id)) return e;
  return TDialog::Find(message, id);
}

void TQNDialog::SetupWindow() {
  TDialog::SetupWindow();
  const TRect r = GetWindowRect();
  // The outer rectangle is set to client_ with its top-left kept; this has to happen before
  // centring, because CentreOnMainWindow centres by the current window size.
  MoveWindow(TRect{r.left, r.top, r.left + client_.cx, r.top + client_.cy}, false);
  CentreOnMainWindow(*this);
}

i64 TQNDialog::DefWindowProc(OwlMessage& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
      // keys no control took: Enter is OK, Esc is Cancel
      if (msg.wParam == VK_RETURN) return SendMessage(WM_COMMAND, kIdOk);
      if (msg.wParam == VK_ESCAPE) return SendMessage(WM_COMMAND, kIdCancel);
      // Keys other than Enter and Esc are consumed here and never reach TDialog's default
      // handling.
      return 0;
    case WM_CLOSE:
      // the close box and Esc over a button: Cancel
      return SendMessage(WM_COMMAND, kIdCancel);
    default:
      return TDialog::DefWindowProc(msg);
  }
}

int TQNDialog::RunModal() {
  // Running is saved and put back after the run, so while a nested dialog runs it points at the
  // innermost, and afterwards it points at the outer dialog again.
  TQNDialog* outer = Running;
  Running = this;
  // The frame's buttons are made before the dialog's own fields; once all
  // are made, Tab goes through the fields in their order first, then OK,
  // Cancel and Help, and the first field, not OK, takes the keys.
  Create();
  TWindow* const buttons[] = {okButton, cancelButton, helpButton};
  // helpButton is null when the dialog has no help context.
  owl_dialog_tab_order(*this, buttons);
  owl_focus_first_field(*this);
  const int answer = TDialog::Execute();
  Running = outer;
  return answer == kIdOk ? kIdOk : answer;
}

TStatic* TQNDialog::AddLabel(std::string_view text, const TRect& rect, TWindow* buddy, u32 id) {
  auto* label = new TStatic(this, id, cp932(text), rect);
  // The buddy ties the label's "&" mnemonic to the control it names.
  label->SetBuddy(buddy);
  return label;
}

TGroupBox* TQNDialog::AddGroup(u32 id, std::string_view text, const TRect& rect) {
  return new TGroupBox(this, id, cp932(text), rect);
}

TCheckBox* TQNDialog::AddCheck(u32 id, std::string_view text, const TRect& rect) {
  return new TCheckBox(this, id, cp932(text), rect);
}

TRadioButton* TQNDialog::AddRadio(u32 id, std::string_view text, const TRect& rect) {
  return new TRadioButton(this, id, cp932(text), rect);
}

TComboBox* TQNDialog::AddCombo(u32 id, std::string_view label, int top, int limit) {
  const int left = kMargin + kLabelWidth;
  // The combo spans from the label column to the right margin; for example, a 380-wide client
  // gives the range 120..370.
  auto* combo = new TComboBox(this, id, TRect{left, top, client_.cx - kMargin, top + kRowHeight}, limit);
  // The combo is made before its label because AddLabel needs the buddy; the label sits 3 pixels
  // lower and ends 4 pixels short of the combo.
  AddLabel(label, TRect{kMargin, top + 3, left - 4, top + kRowHeight}, combo);
  return combo;
}
