// The tool-bar settings dialog.
#include "halv80/gui/dlg_toolbar.h"

#include <algorithm>

#include "halv80/engine/cmd_core.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_frame.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_system.h"

namespace {

constexpr u32 kIdDescription = 100;
constexpr u32 kIdCatalogue = 101;
constexpr u32 kIdDefinition = 102;
constexpr u32 kIdReset = 103;
constexpr u32 kIdAdd = 104;
constexpr u32 kIdDelete = 105;
constexpr u32 kIdUp = 106;
constexpr u32 kIdDown = 107;
constexpr u32 kHelpToolBar = 655;

// The names of the catalogue's commands (the strings 1000 + id).
struct ToolName {
  i32 id;
  const char* text;
};
// dlg_tool_text looks an id up in this list. An id that is not listed is shown by its number.
constexpr ToolName kToolNames[] = {
    {406, "ﾛｰﾄﾞ"},       {407, "再ﾛｰﾄﾞ"},      {411, "実行"},        {413, "ﾄﾚｰｽ"},       {414, "ｽﾃｯﾌﾟ"},
    {415, "ﾘﾀｰﾝ"},       {416, "ﾌﾞﾚｰｸ"},       {422, "ｳｫｯﾁ"},        {423, "ｲﾝｽﾍﾟｸﾄ"},    {419, "ﾋﾝﾄ"},
    {420, "ﾊﾞｰ位置"},    {400, "色設定"},      {403, "ﾌｫﾝﾄ選択"},    {482, "検索"},       {483, "次を検索"},
    {447, "ﾓｼﾞｭｰﾙ"},     {424, "ﾕｰｻﾞ位置1"},   {425, "ﾕｰｻﾞ位置2"},   {426, "ﾕｰｻﾞ位置3"},  {24361, "ｶｽｹｰﾄﾞ"},
    {24362, "ﾀｲﾙ"},      {409, "貼り付け"},    {410, "ｺﾋﾟｰ"},        {402, "ﾂｰﾙﾊﾞｰ設定"}, {405, "ﾘｻｲｽﾞ"},
    {445, "切り替え"},   {486, "ﾍﾙﾌﾟ"},        {24310, "終了"},
};

// Button and list ids are bound to their handlers here. Find searches this table before the base
// dialog's, so these ids reach TCustomDialog's handlers.
constexpr ResponseEntry kCustomTable[] = {
    EvCommand<&TCustomDialog::CmReset>(kIdReset),   EvCommand<&TCustomDialog::CmAdd>(kIdAdd),
    EvCommand<&TCustomDialog::CmDelete>(kIdDelete), EvCommand<&TCustomDialog::CmUp>(kIdUp),
    EvCommand<&TCustomDialog::CmDown>(kIdDown),     EvCommand<&TCustomDialog::CmCatalogue>(kIdCatalogue),
    EvCommand<&TCustomDialog::CmDefinition>(kIdDefinition),
};

}  // namespace

// This is a linear search of the catalogue. For example, 406 gives 1 and 24310 gives 28. An id
// that is not present gives 1, the entry just after the separator at 0.
std::size_t tool_catalog_index(i32 id) {
  const auto at = std::find(kToolButtonCatalog.begin(), kToolButtonCatalog.end(), id);
  return at == kToolButtonCatalog.end() ? 1 : std::size_t(at - kToolButtonCatalog.begin());
}

std::string dlg_tool_text(i32 id) {
  // The separator's text follows the language setting and, like each command name, is converted to
  // CP932 for the list.
  if (id == kToolBarSeparator) return host_utf8_to_cp932(Cmd.LanguageJapanese ? "- ｾﾊﾟﾚｰﾀ -" : "- Separator -");
  for (const ToolName& n : kToolNames)
    if (n.id == id) return host_utf8_to_cp932(n.text);
  // an id from a hand-edited project file: shown by its number
  return std::to_string(id);
}

u32 TToolListBox::TranslateKey(u32 vk, bool ctrl) {
  // Ctrl+G becomes Delete before the base translation. Every other key goes through QNListBox
  // first.
  if (ctrl && vk == 'G') vk = VK_DELETE;
  else vk = QNListBox::TranslateKey(vk, ctrl);
  // Delete is consumed (0) in both lists. Only the definition list, when it has entries and a
  // parent, sends the Delete command, which the response table routes to CmDelete.
  if (vk == VK_DELETE) {
    if (isDefinitionList && GetCount() > 0 && Parent()) Parent()->SendMessage(WM_COMMAND, kIdDelete);
    return 0;
  }
  return vk;
}

TCustomDialog::TCustomDialog(TWindow* parent) : TQNDialog(parent, "ﾂｰﾙﾊﾞｰの設定", kHelpToolBar, TSize{520, 400}) {
  // The last argument sets isDefinitionList: 0 for the catalogue and 1 for the definition, which
  // decides whether the Delete key acts.
  catalogue = new TToolListBox(this, kIdCatalogue, TRect{10, 30, 190, 290}, 0);
  AddLabel("ﾎﾞﾀﾝﾘｽﾄ(&L)", TRect{10, 8, 190, 28}, catalogue);
  // made left to right, which is the order Tab goes: the catalogue, the
  // buttons between the lists, the tool bar's definition
  add = new TButton(this, kIdAdd, host_utf8_to_cp932("追加 →(&A)"), TRect{205, 40, 315, 66});
  del = new TButton(this, kIdDelete, host_utf8_to_cp932("← 削除(&D)"), TRect{205, 74, 315, 100});
  up = new TButton(this, kIdUp, host_utf8_to_cp932("上へ(&U)"), TRect{205, 120, 315, 146});
  down = new TButton(this, kIdDown, host_utf8_to_cp932("下へ(&W)"), TRect{205, 154, 315, 180});
  new TButton(this, kIdReset, host_utf8_to_cp932("ﾘｾｯﾄ(&R)"), TRect{205, 200, 315, 226});
  definition = new TToolListBox(this, kIdDefinition, TRect{330, 30, 510, 290}, 1);
  AddLabel("ﾂｰﾙﾊﾞｰ定義(&T)", TRect{330, 8, 510, 28}, definition);
  description = new TStatic(this, kIdDescription, host_utf8_to_cp932("説明"), TRect{10, 298, 510, 350});
  // Each entry carries its command id as item data, and every handler reads the id back from
  // there. The definition is filled from the frame's button list up to its kToolBarEnd marker.
  for (i32 id : kToolButtonCatalog) catalogue->AddString(dlg_tool_text(id), id);
  for (i32 id : Frame.ToolBarButtons) {
    if (id == kToolBarEnd) break;
    definition->AddString(dlg_tool_text(id), id);
  }
  catalogue->SetSelIndex(0);
  // An empty definition starts with no selection, so Delete, Up and Down have nothing to act on.
  definition->SetSelIndex(definition->GetCount() > 0 ? 0 : -1);
  // The dialog opens as if the user were working in the catalogue: Add is enabled and the
  // definition's buttons are off.
  FollowCatalogue();
}

// The table is searched first so that the dialog's buttons are handled here, and everything else
// goes to TQNDialog.
const ResponseEntry* TCustomDialog::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kCustomTable, message, id)) return e;
  return TQNDialog::Find(message, id);
}

// With no selection, the description keeps its previous text. Otherwise it shows the separator's
// text or the resource string of the entry's command id.
void TCustomDialog::Describe(const TListBox& list) {
  const int i = list.GetSelIndex();
  if (i < 0) return;
  const i32 id = i32(list.GetItemData(i));
  if (id == kToolBarSeparator) description->SetText(host_utf8_to_cp932(Cmd.LanguageJapanese ? "ｾﾊﾟﾚｰﾀ" : "Separator"));
  else description->SetText(res_string(u16(id)));
}

void TCustomDialog::FollowCatalogue() {
  add->EnableWindow(true);
  del->EnableWindow(false);
  up->EnableWindow(false);
  down->EnableWindow(false);
  Describe(*catalogue);
}

// Delete is enabled whenever an entry is selected. The rule that keeps the last entry is enforced
// in CmDelete, not here.
void TCustomDialog::FollowDefinition() {
  const int i = definition->GetSelIndex();
  add->EnableWindow(false);
  del->EnableWindow(i >= 0);
  FollowOrder();
  Describe(*definition);
}

// Up needs an entry above the selection and Down needs one below it. For example, with 3 entries
// and index 2 selected, Up is on and Down is off.
void TCustomDialog::FollowOrder() {
  const int i = definition->GetSelIndex();
  up->EnableWindow(i > 0);
  down->EnableWindow(i >= 0 && i + 1 < definition->GetCount());
}

void TCustomDialog::CmCatalogue() { FollowCatalogue(); }

void TCustomDialog::CmDefinition() { FollowDefinition(); }

void TCustomDialog::Append(i32 id) { definition->AddString(dlg_tool_text(id), id); }

// The catalogue's selected command is inserted after the definition's selection, or appended when
// nothing is selected, and the new entry becomes the selection. For example, with index 2
// selected, it goes in at 3.
void TCustomDialog::CmAdd() {
  const int from = catalogue->GetSelIndex();
  if (from < 0) return;
  // Once the definition holds kToolBarDefinitionMax entries, a further Add only beeps.
  if (std::size_t(definition->GetCount()) >= kToolBarDefinitionMax) {
    owl_beep();  // the project file keeps no more
    return;
  }
  const i32 id = i32(catalogue->GetItemData(from));
  const int at = definition->GetSelIndex();
  // With no selection the new entry goes at the end. For example, with 5 entries and none
  // selected, it goes in at index 5.
  const int to = at < 0 ? definition->GetCount() : at + 1;
  definition->InsertString(dlg_tool_text(id), to, id);
  definition->SetSelIndex(to);
  FollowOrder();  // the added entry can be moved at once
}

void TCustomDialog::CmDelete() {
  const int at = definition->GetSelIndex();
  // The selection moves to the entry that took the deleted one's place, or to the new last entry.
  // For example, deleting index 4 of 5 leaves 4 entries and selects min(4, 3) = 3.
  if (definition->GetCount() == 1 || at < 0) return;  // the last entry stays
  definition->DeleteString(at);
  definition->SetSelIndex(std::min(at, definition->GetCount() - 1));
  FollowDefinition();
}

// An entry is moved by deleting it and inserting it one place higher. Its text is rebuilt from the
// id, which is carried over as item data.
void TCustomDialog::CmUp() {
  const int at = definition->GetSelIndex();
  if (at <= 0) return;
  const i32 id = i32(definition->GetItemData(at));
  definition->DeleteString(at);
  definition->InsertString(dlg_tool_text(id), at - 1, id);
  definition->SetSelIndex(at - 1);
  FollowDefinition();
}

// This mirrors CmUp. Nothing happens when there is no selection or the last entry is selected.
void TCustomDialog::CmDown() {
  const int at = definition->GetSelIndex();
  if (at < 0 || at + 1 >= definition->GetCount()) return;
  const i32 id = i32(definition->GetItemData(at));
  definition->DeleteString(at);
  definition->InsertString(dlg_tool_text(id), at + 1, id);
  definition->SetSelIndex(at + 1);
  FollowDefinition();
}

// The definition is replaced by kDefaultToolBarButtons and its first entry is selected. The button
// states then follow the definition list.
void TCustomDialog::CmReset() {
  definition->ClearList();
  for (i32 id : kDefaultToolBarButtons) Append(id);
  definition->SetSelIndex(0);
  FollowDefinition();
}

// The frame's button list is rewritten in full from the definition's item data and closed with
// kToolBarEnd, the marker the readers stop at. Cancel leaves the frame's list untouched.
void TCustomDialog::CmOk() {
  std::vector<i32>& buttons = Frame.ToolBarButtons;
  buttons.clear();
  for (int i = 0; i < definition->GetCount(); ++i) buttons.push_back(i32(definition->GetItemData(i)));
  buttons.push_back(kToolBarEnd);
  CloseWindow(kIdOk);
}

// The return value is true only when the dialog ended with OK, which is the only way the frame's
// list is rewritten.
bool dlg_toolbar_show(TWindow* parent) {
  TCustomDialog dialog(parent);
  return dialog.RunModal() == kIdOk;
}
