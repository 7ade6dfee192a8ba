// The module dialog.
#include "halv80/gui/dlg_module.h"

#include <algorithm>

#include "halv80/gui/gui_engine.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_store.h"

namespace {

constexpr u32 kIdList = 100;
constexpr u32 kHelpModule = 650;
constexpr u32 kChoiceCountMax = 0xFFFF;

// The module's file name as the store keeps it; empty when there is none.
std::string module_name(u16 m) {
  // sup_module_name writes the name into the buffer, and the string is taken up to its terminating
  // zero.
  char name[kModuleNameBufferSize];
  sup_module_name(m, name);
  return name;
}

}  // namespace

ModuleDialog::ModuleDialog(TWindow* parent) : TQNDialog(parent, "ﾓｼﾞｭｰﾙ", kHelpModule, TSize{360, 300}) {
  list = new QNListBox(this, kIdList, TRect{10, 30, 350, 250});
  AddLabel("ﾓｼﾞｭｰﾙ名(&M)", TRect{10, 8, 350, 28}, list);
  RequestBlock& r = Co.Request;
  // Co.Request.p1 holds the module count in its low 16 bits and the current position in its high
  // 16 bits. p2_ptr points at that many module numbers in list order. Each list entry carries its
  // module number as item data.
  const u32 count = std::min<u32>(r.p1 & 0xFFFF, kChoiceCountMax);
  const u16* order = static_cast<const u16*>(r.p2_ptr);
  for (u32 i = 0; order && i < count; ++i) list->AddString(module_name(order[i]), order[i]);
  const u32 current = r.p1 >> 16;
  // A current position outside the list selects the first entry. For example, a count of 3 with a
  // position of 5 selects index 0.
  list->SetSelIndex(current < count ? int(current) : 0);
  // The count half is kept while the choice half is set to kNoChoice before the dialog runs. Any
  // close without OK therefore reports no choice.
  r.p1 = (r.p1 & 0xFFFF) | u32(kNoChoice) << 16;  // what Cancel leaves
}

void ModuleDialog::SetupWindow() {
  TQNDialog::SetupWindow();
  list->SetFocus();
}

void ModuleDialog::CmOk() {
  const int chosen = list->GetSelIndex();
  if (chosen < 0) return;
  RequestBlock& r = Co.Request;
  // The list index, not the module number, goes into the high half. With nothing selected, OK does
  // nothing and the dialog stays open.
  r.p1 = (r.p1 & 0xFFFF) | u32(u16(chosen)) << 16;
  CloseWindow(kIdOk);
}

// The choice is read from Co.Request after RunModal returns: the list index of the chosen entry,
// or kNoChoice.
void dlg_module_show(TWindow& parent) {
  ModuleDialog dialog(&parent);
  dialog.RunModal();
}
