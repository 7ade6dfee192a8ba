// The start-option dialogs. Captions are looked up when a form is made; the
// compiler, step and model lists are not translated.
#include "rz7set/set_optdlg.h"

#include <vector>

#include "platform/owl/owl_system.h"
#include "rz7set/set_mainform.h"
#include "rz7set/set_project.h"
#include "rz7set/set_state.h"

using namespace vcl;

namespace {

// Layout columns in pixels: labels start at 12 and are 200 wide, so controls start at 220, 8
// pixels right of a label's end; the form is 440 wide.
constexpr int kLabelLeft = 12;
constexpr int kLabelWidth = 200;
constexpr int kControlLeft = 220;
constexpr int kFormWidth = 440;
constexpr u32 kOptionHelpTopic = 8;    // the start-option dialogs' topic

// Copies the table's C strings into the string list that the list controls take; an empty span
// gives an empty list.
std::vector<std::string> items_of(std::span<const char* const> items) { return {items.begin(), items.end()}; }

}  // namespace

// The base dialog edits Opt.OptDlg: family_form_ is false, so Values never uses set_, and no
// family area is reserved.
TOptDlg::TOptDlg() : family_form_(false), set_(OptSet::Z80) { Build(0); }

// A family form edits opt_form(set) and reserves extra_height pixels between the common rows and
// the source-path row for its own controls.
TOptDlg::TOptDlg(OptSet set, int extra_height) : family_form_(true), set_(set) {
  Build(extra_height);
  // The compiler list is filled after Build, so item 0 stays selected until FormShow's
  // LoadControls selects the saved deb_mode.
  DebCB->SetItems(items_of(opt_compiler_items(set)));
  DebCB->SetItemIndex(0);
}

// The label sits 4 pixels below the control's top so that their texts line up, and it is tied to
// the control so that the label's accelerator moves focus there.
void TOptDlg::PlaceRow(TLabel* label, TControl* control, int top, int control_width) {
  label->SetBounds(kLabelLeft, top + 4, kLabelWidth, 20);
  control->SetBounds(kControlLeft, top, control_width, 24);
  label->SetFocusControl(control);
}

// Creates each common control, captions it from the string table, lays it out, wires its events
// and fills it from Values(). From the top: five rows from y=12 one kRow apart, the family area,
// then the source path, the force box, the option text and the buttons.
void TOptDlg::Build(int extra_height) {
  SetCaption(set_res_string(7009));
  Lds = Add<TLabel>();
  DebSizeE = Add<TEdit>();
  Lms = Add<TLabel>();
  MacSizeE = Add<TEdit>();
  Lext = Add<TLabel>();
  ExtE = Add<TEdit>();
  Lts = Add<TLabel>();
  TabE = Add<TEdit>();
  Ldm = Add<TLabel>();
  DebCB = Add<TComboBox>();
  Lsp = Add<TLabel>();
  SrcPE = Add<TEdit>();
  ForceCB = Add<TCheckBox>();
  OptE = Add<TEdit>();
  OkBtn = Add<TButton>();
  CanBtn = Add<TButton>();
  HlpBtn = Add<TButton>();

  const struct {
    TLabel* label;
    u32 caption;
  } labels[] = {{Lds, 7010}, {Lms, 7011}, {Lext, 7012}, {Lts, 7013}, {Ldm, 7016}, {Lsp, 7014}};
  for (const auto& l : labels) l.label->SetCaption(set_res_string(l.caption));
  ForceCB->SetCaption(set_res_string(7015));
  OkBtn->SetCaption(set_res_string(7000));
  CanBtn->SetCaption(set_res_string(7001));
  HlpBtn->SetCaption(set_res_string(7002));
  OkBtn->SetModalResult(mrOk);
  OkBtn->SetDefault(true);
  CanBtn->SetModalResult(mrCancel);
  CanBtn->SetCancel(true);
  // OptE only shows the option text that UpdateOption builds.
  OptE->SetReadOnly(true);

  PlaceRow(Lds, DebSizeE, 12, 80);
  PlaceRow(Lms, MacSizeE, 12 + kRow, 80);
  PlaceRow(Lext, ExtE, 12 + 2 * kRow, 80);
  PlaceRow(Lts, TabE, 12 + 3 * kRow, 80);
  PlaceRow(Ldm, DebCB, 12 + 4 * kRow, 200);
  // Rows under the family area start at kExtraTop plus its height; with extra_height 0 the
  // source-path row sits at kExtraTop.
  const int below = kExtraTop + extra_height;
  PlaceRow(Lsp, SrcPE, below, 200);
  ForceCB->SetBounds(kLabelLeft, below + kRow, 300, 24);
  OptE->SetBounds(kLabelLeft, below + 2 * kRow + 4, kFormWidth - 2 * kLabelLeft, 24);
  // Buttons are 96 wide on a 104 pitch from the right edge: OK starts at 128, Cancel at 232 and
  // Help at 336, ending 8 pixels from the edge; the client height leaves 12 pixels below their 28.
  const int buttons = below + 3 * kRow + 16;
  OkBtn->SetBounds(kFormWidth - 3 * 104, buttons, 96, 28);
  CanBtn->SetBounds(kFormWidth - 2 * 104, buttons, 96, 28);
  HlpBtn->SetBounds(kFormWidth - 104, buttons, 96, 28);
  SetClientSize(kFormWidth, buttons + 28 + 12);

  OnShow = [this] { FormShow(); };
  OkBtn->OnClick = [this] { OkBtnClick(); };
  CanBtn->OnClick = [this] { CanBtnClick(); };
  HlpBtn->OnClick = [this] { HlpBtnClick(); };
  DebSizeE->OnChange = [this] { DebSizeEChange(); };
  MacSizeE->OnChange = [this] { MacSizeEChange(); };
  ExtE->OnChange = [this] { ExtEChange(); };
  TabE->OnChange = [this] { TabEChange(); };
  SrcPE->OnChange = [this] { SrcPEChange(); };
  ForceCB->OnClick = [this] { ForceCBClick(); };
  DebCB->OnChange = [this] { DebCBChange(); };
  LoadControls();
}

// Every handler reads and writes through this, so a family form works on its own model and the
// base dialog on Opt.OptDlg.
OptFormModel& TOptDlg::Values() { return family_form_ ? opt_form(set_) : Opt.OptDlg; }

// Rebuilds the option text from the family or base model, then shows it.
void TOptDlg::UpdateOption() {
  if (family_form_) {
    opt_update_option(set_);
  } else {
    opt_update_option_base();
  }
  OptE->SetText(Values().opt_text);
}

void TOptDlg::LoadControls() {
  const OptFormModel& v = Values();
  DebSizeE->SetText(v.common.deb_size);
  MacSizeE->SetText(v.common.mac_size);
  ExtE->SetText(v.common.ext);
  TabE->SetText(v.common.tab);
  SrcPE->SetText(v.common.src_path);
  ForceCB->SetChecked(v.common.force);
  ForceCB->SetEnabled(v.force_enabled);
  DebCB->SetItemIndex(v.family.deb_mode);
  OptE->SetText(v.opt_text);
}

// The snapshot is taken after the load and before any edit, so Cancel can return every form to
// what it held when this one was shown.
void TOptDlg::FormShow() {
  LoadControls();
  opt_snapshot_all();
  UpdateOption();
}

void TOptDlg::OkBtnClick() {
  // a value the debugger would refuse or change keeps the dialog open on its field
  const OptRefusal refused = opt_check_common(Values().common, MainSt.PrjDir);
  if (refused.field != OptCheck::Ok) {
    // Maps the refused field to its edit and caption; at most one row matches.
    const struct {
      OptCheck field;
      TEdit* TOptDlg::*edit;
      u32 caption;
    } fields[] = {{OptCheck::DebSize, &TOptDlg::DebSizeE, 7010}, {OptCheck::MacSize, &TOptDlg::MacSizeE, 7011},
                  {OptCheck::Ext, &TOptDlg::ExtE, 7012},         {OptCheck::Tab, &TOptDlg::TabE, 7013},
                  {OptCheck::SrcPath, &TOptDlg::SrcPE, 7014}};
    for (const auto& f : fields) {
      if (f.field != refused.field) continue;
      const std::string name = set_plain_caption(f.caption);
      // The folder message names the refused folder, the extension message names only the upper
      // limit, and the number message gives the range from low to high.
      if (f.field == OptCheck::SrcPath) {
        set_msg_box(kMsgOptionFolder, name, refused.folder, {}, kMsgError);
      } else if (f.field == OptCheck::Ext) {
        set_msg_box(kMsgOptionExtension, name, std::to_string(refused.high), {}, kMsgError);
      } else {
        set_msg_box(kMsgOptionNumber, name, std::to_string(refused.low), std::to_string(refused.high), kMsgError);
      }
      (this->*f.edit)->SetFocus();
    }
    // OK carries mrOk, so without clearing the result the dialog would close with the refused
    // value.
    SetModalResult(mrNone);
    return;
  }
  // Only values that passed the check reach the project file.
  set_save_project();
}

void TOptDlg::CanBtnClick() {
  // Returns all forms to the snapshot taken in FormShow and shows it again; the button's mrCancel
  // then closes the dialog.
  opt_restore_all();
  LoadControls();
}

void TOptDlg::HlpBtnClick() { set_open_help(kOptionHelpTopic); }

void TOptDlg::ShowSaved(TEdit* field, const std::string& saved) {
  // a byte the option text cannot carry is not taken: the field shows what is saved
  if (field->Text() != saved) field->SetText(saved);
}

void TOptDlg::CommonChanged() {
  // A common value edited in a family form is copied to the base form too, so both option texts
  // carry it.
  if (family_form_) opt_copy_common_to_base(set_);
  UpdateOption();
}

void TOptDlg::DebSizeEChange() {
  // Size, extension and tab texts pass through opt_saved_value before they are stored; the source
  // path and the force box are stored as they come.
  Values().common.deb_size = opt_saved_value(OptField::DebSize, DebSizeE->Text());
  ShowSaved(DebSizeE, Values().common.deb_size);
  CommonChanged();
}
void TOptDlg::MacSizeEChange() {
  Values().common.mac_size = opt_saved_value(OptField::MacSize, MacSizeE->Text());
  ShowSaved(MacSizeE, Values().common.mac_size);
  CommonChanged();
}
void TOptDlg::ExtEChange() {
  Values().common.ext = opt_saved_value(OptField::Ext, ExtE->Text());
  ShowSaved(ExtE, Values().common.ext);
  CommonChanged();
}
void TOptDlg::TabEChange() {
  Values().common.tab = opt_saved_value(OptField::Tab, TabE->Text());
  ShowSaved(TabE, Values().common.tab);
  CommonChanged();
}
void TOptDlg::SrcPEChange() {
  Values().common.src_path = SrcPE->Text();
  CommonChanged();
}
void TOptDlg::ForceCBClick() {
  Values().common.force = ForceCB->Checked();
  CommonChanged();
}
void TOptDlg::DebCBChange() {
  // The compiler choice belongs to the family only, so it updates the option text without copying
  // anything to the base form.
  Values().family.deb_mode = DebCB->ItemIndex();
  UpdateOption();
}

// Reserves one row, at kExtraTop, for the step-mode list; its items are fixed text.
TO80::TO80() : TOptDlg(OptSet::Z80, kRow) {
  Lss = Add<TLabel>();
  SmodeCB = Add<TComboBox>();
  Lss->SetCaption(set_res_string(7023));
  SmodeCB->SetItems({"P command", "T command"});
  PlaceRow(Lss, SmodeCB, kExtraTop, 200);
  SmodeCB->OnChange = [this] { SmodeCBChange(); };
  // Loaded again now that SmodeCB exists; the base constructor's load ran before it was made.
  LoadControls();
}
void TO80::LoadControls() {
  TOptDlg::LoadControls();
  // SmodeCB is null while the base constructor loads.
  if (SmodeCB) SmodeCB->SetItemIndex(Values().family.step_mode);
}
void TO80::SmodeCBChange() {
  Values().family.step_mode = SmodeCB->ItemIndex();
  UpdateOption();
}

// Reserves the model row plus a CPU group 3*kRow+16 high starting kRow+4 below it; the group ends
// at kExtraTop+4*kRow+20, within the 4*kRow+24 reserved.
TO86::TO86() : TOptDlg(OptSet::V86, 4 * kRow + 24) {
  MmodelCB = Add<TComboBox>();
  Lmm = Add<TLabel>();
  CpuG = Add<TRadioGroup>();
  C87CB = Add<TCheckBox>();
  MultiCB = Add<TCheckBox>();
  Lmm->SetCaption(set_res_string(7017));
  MmodelCB->SetItems(items_of(opt_model_items()));
  PlaceRow(Lmm, MmodelCB, kExtraTop, 200);
  CpuG->SetCaption("&CPU");
  CpuG->SetItems({set_res_string(7020), set_res_string(7021), set_res_string(7022)});
  CpuG->SetBounds(kLabelLeft, kExtraTop + kRow + 4, 200, 3 * kRow + 16);
  C87CB->SetCaption(set_res_string(7018));
  // Both check boxes stand beside the group in the control column, one row apart.
  C87CB->SetBounds(kControlLeft, kExtraTop + kRow + 12, 200, 24);
  MultiCB->SetCaption(set_res_string(7019));
  MultiCB->SetBounds(kControlLeft, kExtraTop + 2 * kRow + 12, 200, 24);
  MmodelCB->OnChange = [this] { MmodelCBChange(); };
  CpuG->OnClick = [this] { CpuGClick(); };
  C87CB->OnClick = [this] { C87CBClick(); };
  MultiCB->OnClick = [this] { MultiCBClick(); };
  LoadControls();
}
void TO86::LoadControls() {
  TOptDlg::LoadControls();
  if (!MultiCB) return;  // the base constructor loads before the family controls exist
  const FamilyOptions& f = Values().family;
  MmodelCB->SetItemIndex(f.model);
  CpuG->SetItemIndex(f.cpu);
  C87CB->SetChecked(f.c87);
  MultiCB->SetChecked(f.multi);
}
// Family options update only the option text; they are not copied to the base form.
void TO86::MmodelCBChange() {
  Values().family.model = MmodelCB->ItemIndex();
  UpdateOption();
}
void TO86::CpuGClick() {
  Values().family.cpu = CpuG->ItemIndex();
  UpdateOption();
}
void TO86::C87CBClick() {
  Values().family.c87 = C87CB->Checked();
  UpdateOption();
}
void TO86::MultiCBClick() {
  Values().family.multi = MultiCB->Checked();
  UpdateOption();
}

// Reserves two rows: the model list and, below it, the coprocessor box.
TO386::TO386() : TOptDlg(OptSet::I386, 2 * kRow) {
  Lmm = Add<TLabel>();
  MmodelCB = Add<TComboBox>();
  C87CB = Add<TCheckBox>();
  Lmm->SetCaption(set_res_string(7017));
  MmodelCB->SetItems(items_of(opt_model_items()));
  PlaceRow(Lmm, MmodelCB, kExtraTop, 200);
  C87CB->SetCaption(set_res_string(7018));
  C87CB->SetBounds(kLabelLeft, kExtraTop + kRow, 300, 24);
  MmodelCB->OnChange = [this] { MmodelCBChange(); };
  C87CB->OnClick = [this] { C87CBClick(); };
  LoadControls();
}
void TO386::LoadControls() {
  TOptDlg::LoadControls();
  // C87CB is made last, so a non-null C87CB shows that the family controls exist.
  if (!C87CB) return;
  MmodelCB->SetItemIndex(Values().family.model);
  C87CB->SetChecked(Values().family.c87);
}
void TO386::MmodelCBChange() {
  Values().family.model = MmodelCB->ItemIndex();
  UpdateOption();
}
void TO386::C87CBClick() {
  Values().family.c87 = C87CB->Checked();
  UpdateOption();
}
