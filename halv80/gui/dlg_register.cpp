// The register window's dialogs.
#include "halv80/gui/dlg_register.h"

#include "halv80/engine/reg_registers.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_mdi.h"
#include "halv80/gui/win_register.h"

namespace {

constexpr u32 kIdValue = 100;
constexpr u32 kHelpRegister = 653;
constexpr u32 kHelpFlags = 654;
constexpr u32 kFlagBoxBase = 20;   // + bit of F
constexpr u32 kFlagBoxBase2 = 30;  // + bit of F'
// Bits of the flag word without a box: bit 5 of F and of F' is unused, and
// F''s bit 3 (11) has no interrupt state behind it as F's has.
constexpr u16 kNoBoxBits = (1u << 5) | (1u << 11) | (1u << 13);

// The label of each box, by flag-word bit (empty: no box).
constexpr std::string_view kFlagLabels[16] = {
    "Cﾌﾗｸﾞ(&C)",  "Nﾌﾗｸﾞ(&N)",  "Pﾌﾗｸﾞ(&P)",  "Eﾌﾗｸﾞ(&E)",  "Hﾌﾗｸﾞ(&H)", "", "Zﾌﾗｸﾞ(&Z)",  "Sﾌﾗｸﾞ(&S)",
    "C'ﾌﾗｸﾞ(&C)", "N'ﾌﾗｸﾞ(&N)", "P'ﾌﾗｸﾞ(&P)", "",           "H'ﾌﾗｸﾞ(&H)", "", "Z'ﾌﾗｸﾞ(&Z)", "S'ﾌﾗｸﾞ(&S)",
};

// With no owner, both helpers give empty strings. Each asks the owner for the register on its
// cursor line and keeps one half of the answer.
std::string register_name(TRegWindow* owner) {
  std::string name, value;
  if (owner) owner->GetCursorRegister(name, value);
  return name;
}

std::string register_value(TRegWindow* owner) {
  std::string name, value;
  if (owner) owner->GetCursorRegister(name, value);
  return value;
}

}  // namespace

RegSetDialog::RegSetDialog(TRegWindow* owner)
    : TQNDialog(owner, "ﾚｼﾞｽﾀの設定", kHelpRegister, TSize{320, 110}), owner_(owner) {
  const std::string name = register_name(owner);
  // The label shows the cursor register's name followed by the word for register in the current
  // language.
  label = AddLabel(name + (Cmd.LanguageJapanese ? " レジスタ" : " Register"), TRect{20, 8, 220, 28});
  combo = AddCombo(kIdValue, "値(&V)", 34);
  if (owner_) dlg_load_history(*combo, owner_->valueHistory);
  combo->SetText(register_value(owner));
}

void RegSetDialog::CmOk() {
  std::string text;
  PushComboHistory(*combo, text);
  if (owner_) dlg_store_history(*combo, owner_->valueHistory);
  const std::string name = register_name(owner_);
  // With no owner, or no register on the cursor line, the dialog closes as cancelled. By then the
  // text is already in the combo box's own list.
  if (name.empty() || !owner_) {
    CloseWindow(kIdCancel);
    return;
  }
  // SetRegister returns 0 when the value is taken. Any other result keeps the dialog open with the
  // text still in the field.
  if (owner_->SetRegister(name, text) == 0) CloseWindow(kIdOk);
}

FlgSetDialog::FlgSetDialog(TRegWindow* owner)
    : TQNDialog(owner, "ﾌﾗｸﾞの設定", kHelpFlags, TSize{300, 220}) {
  const u16 word = reg_flag_dialog_word();
  int placed[2] = {0, 0};
  // Bits 0 to 7 (F) fill the left column and bits 8 to 15 (F') the right. Each column stacks only
  // the bits that get a box, 24 apart from a top of 10. F's seven boxes therefore run from top 10
  // to top 154, and F''s six boxes run from 10 to 130.
  for (int bit = 0; bit < 16; ++bit) {
    if (kNoBoxBits & (1u << bit)) continue;
    const int column = bit < 8 ? 0 : 1;
    const int top = 10 + 24 * placed[column]++;
    const int left = 20 + 140 * column;
    // A box id is its column's base plus the bit's position within its byte. For example, word bit
    // 12 is in the right column and gets id 30 + 4 = 34.
    const u32 id = (column == 0 ? kFlagBoxBase : kFlagBoxBase2) + u32(bit & 7);
    boxes_[bit] = AddCheck(id, kFlagLabels[bit], TRect{left, top, left + 130, top + 22});
    boxes_[bit]->SetCheck((word & (1u << bit)) ? BF_CHECKED : BF_UNCHECKED);
  }
}

void FlgSetDialog::CmOk() {
  // The slots of bits without a box are null, so those bits stay 0 here, and the mask clears them
  // once more before the word goes back to the engine.
  u16 word = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (boxes_[bit] && boxes_[bit]->GetCheck() == BF_CHECKED) word = u16(word | (1u << bit));
  reg_set_flag_dialog_word(u16(word & ~kNoBoxBits));
  // The views are refreshed so that the register window and the others show the new flags before
  // the dialog closes.
  win_refresh_views();
  CloseWindow(kIdOk);
}
