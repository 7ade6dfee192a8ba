// The one-line text dialog.
#include "halv80/gui/dlg_line.h"
#include "platform/host/host_text.h"

#include <algorithm>

namespace {

constexpr TSize kClient{380, 100};
constexpr int kFieldTop = 14;

}  // namespace

TLineDialog::TLineDialog(TWindow* parent, std::string_view caption, std::string_view label_text, std::string_view text,
                         int limit, u32 helpContext, const std::vector<std::string>* history)
    : TQNDialog(parent, caption, helpContext, kClient) {
  // With a history, the field is a combo box. Its list is loaded before SetText, so the given text
  // shows even when it is not one of the listed entries. Without a history, the field is a plain
  // single-line edit with its own label.
  if (history) {
    combo = AddCombo(101, label_text, kFieldTop, limit);
    dlg_load_history(*combo, *history);
    combo->SetText(text);
    return;
  }
  edit = new TEdit(this, 101, text, 120, kFieldTop, kClient.cx - 130, 24);
  edit->singleLine = true;
  // One byte of `limit` is left for the terminating zero, and the result is kept at 0 or more: a
  // limit of 30 allows 29 characters, and a limit of 0 gives 0.
  edit->textLimit = std::max(0, limit - 1);
  label = AddLabel(label_text, TRect{10, kFieldTop + 3, 116, kFieldTop + 24}, edit, 100);
}

std::string TLineDialog::EnteredText(std::size_t limit) const {
  std::string text = edit ? edit->GetText() : combo ? combo->GetText() : std::string();
  // Whichever field exists is cut to the length host_cp932_fit allows for `limit`. With neither
  // field, the result is an empty string.
  text.resize(host_cp932_fit(text, limit));
  return text;
}
