// The inspect window's range and change dialogs.
#include "halv80/gui/dlg_inspect.h"

#include "halv80/gui/win_inspect.h"

namespace {

constexpr u32 kHelpRange = 646;
constexpr u32 kHelpChange = 647;

// The opener's proposal becomes the history's selected (first) entry, so
// that the combo box opens showing it.
std::string_view propose(std::string_view text) {
  // An empty proposal is handed on untouched and the history is left as it is. Otherwise the text
  // goes into the range history, and the returned view points at the history's first string rather
  // than at the caller's text.
  std::vector<std::string>& history = dlg_history(DlgHistory::InspectRange);
  if (text.empty()) return text;
  win_push_history(history, std::string(text));
  return history.front();
}

}  // namespace

// Both base arguments are evaluated before the base constructor runs, so propose() has already put
// the proposal into the range history when the combo box loads that history.
InsRngDialog::InsRngDialog(TInsWindow& owner, std::string_view proposed)
    : TLineDialog(&owner, "範囲指定", "範囲(&R)", propose(proposed), kComboTextLimit, kHelpRange,
                  &dlg_history(DlgHistory::InspectRange)),
      owner_(owner) {}

void InsRngDialog::CmOk() {
  std::string text;
  // The history is stored before ApplyRange is asked, so an entered range stays in the shared
  // history even when the owner refuses it and the dialog stays open for another try.
  PushComboHistory(*combo, text);
  dlg_store_history(*combo, dlg_history(DlgHistory::InspectRange));
  if (owner_.ApplyRange(text)) CloseWindow(kIdOk);
}

InsChgDialog::InsChgDialog(TInsWindow& owner)
    : TLineDialog(&owner, "ﾃﾞｰﾀ変更", "ﾃﾞｰﾀ(&D)", "", kComboTextLimit, kHelpChange,
                  &dlg_history(DlgHistory::InspectChange)),
      owner_(owner) {}

// This follows the range dialog's order: the change history keeps the text whether or not
// ApplyChange accepts it, and only an accepted change closes the dialog.
void InsChgDialog::CmOk() {
  std::string text;
  PushComboHistory(*combo, text);
  dlg_store_history(*combo, dlg_history(DlgHistory::InspectChange));
  if (owner_.ApplyChange(text)) CloseWindow(kIdOk);
}
