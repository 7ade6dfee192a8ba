// The main window, its commands and program starts, and the program's forms.
#include "rz7set/set_mainform.h"

#include <utility>

#include "platform/host/host_dir.h"
#include "platform/host/host_file.h"
#include "platform/host/host_path.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_system.h"
#include "platform/vcl/vcl_app.h"
#include "rz7set/set_entdlg.h"
#include "rz7set/set_ioset.h"
#include "rz7set/set_mkmon.h"
#include "rz7set/set_newprj.h"
#include "rz7set/set_project.h"
#include "rz7set/set_settings.h"
#include "rz7set/set_smalldlg.h"
#include "rz7set/set_start.h"
#include "rz7set/set_state.h"

using namespace vcl;

SetupForms::SetupForms() = default;
SetupForms::~SetupForms() = default;

namespace {
// The holder is never destroyed: set_free_forms frees the forms while the
// application object lives, and a program that ends inside its message loop
// (exit() called from Qt) destroys no form after Qt's own objects have gone.
union FormsStorage {
  FormsStorage() : forms() {}
  ~FormsStorage() {}
  SetupForms forms;
};
FormsStorage Storage;
}  // namespace

// The reference is bound at compile time, so it never depends on the order in which files' statics
// start; the object it names is built by Storage's constructor.
constinit SetupForms& Forms = Storage.forms;

namespace {

constexpr int kHelpContents = 1;  // the help file's context of the main window

// Reports a help viewer's failure as message kMsgHelpNotShown, with the place converted from UTF-8
// to CP932; the kind of fault is not used.
void help_not_shown(OwlHelpFault, std::string_view location) {
  set_msg_box(kMsgHelpNotShown, host_utf8_to_cp932(location).c_str(), nullptr, kMsgError);
}

// The glyphs' symbols, in button order NewBtn to HlpBtn.
constexpr TGlyph::Symbol kGlyphSymbols[10] = {
    TGlyph::Symbol::New,     TGlyph::Symbol::Open,    TGlyph::Symbol::Edit,  TGlyph::Symbol::Monitor,
    TGlyph::Symbol::Build,   TGlyph::Symbol::Options, TGlyph::Symbol::Entry, TGlyph::Symbol::Run,
    TGlyph::Symbol::Quit,    TGlyph::Symbol::Help,
};
// The form's own glyph texts and the English bitmap resources 3500 to 3509.
constexpr const char* kJapaneseGlyphTexts[10] = {"新規", "開く", "コンフィグ", "モニタ", "作成",
                                                 "オプション", "登録", "起動", "終了", "ヘルプ"};
constexpr const char* kEnglishGlyphTexts[10] = {"New", "Open", "Config", "Monitor", "Build",
                                                "Option", "Entry", "Run", "Exit", "Help"};

constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 44;
constexpr int kMargin = 6;

}  // namespace

// The page is checked before any viewer starts, so a missing file is reported at once as 5007 and
// never reaches the viewer.
void set_open_help(u32 context) {
  constexpr u32 kHelpContext = 1;  // the help call's "context" command
  // Opening and at once closing the file only proves it can be read.
  const int page = host_file_open(MainSt.HelpFile, kFileModeRead);
  if (page == kNoFile) {
    set_msg_box(5007, MainSt.HelpFile.c_str(), nullptr, kMsgError);
    return;
  }
  host_file_close(page);
  // The failure sink is set again on every call, so a failure the viewer reports later still lands
  // in help_not_shown.
  owl_set_help_failure_sink(help_not_shown);
  owl_win_help(MainSt.HelpFile, kHelpContext, context);
}

// Builds the controls and the two menus, sets their captions so the menu has its height, lays the
// ten buttons in one row under the menu with the status bar below, then binds each button and its
// menu item to one handler.
TMainForm::TMainForm() {
  SetCaption(SetTexts.AppTitle);
  NewBtn = Add<TButton>();
  OpnBtn = Add<TButton>();
  EcfgBtn = Add<TButton>();
  EmonBtn = Add<TButton>();
  MmonBtn = Add<TButton>();
  OptBtn = Add<TButton>();
  EntBtn = Add<TButton>();
  RunBtn = Add<TButton>();
  QuitBtn = Add<TButton>();
  HlpBtn = Add<TButton>();
  DirStat = Add<TStatusBar>();
  KMenu = Add<TMainMenu>();
  KS1 = KMenu->AddMenu();
  KH1 = KMenu->AddMenu();
  KN1 = KS1->Add();
  KO1 = KS1->Add();
  KC1 = KS1->Add();
  KM1 = KS1->Add();
  KK1 = KS1->Add();
  KT1 = KS1->Add();
  KQUENDARR1 = KS1->Add();
  KE1 = KS1->Add();
  KD1 = KS1->Add();
  KX1 = KS1->Add();
  KC2 = KH1->Add();
  KI1 = KH1->Add();
  KA1 = KH1->Add();
  ReadMe1 = KH1->Add();
  ReadMe1->SetCaption("ReadMe..");
  SetLanguageTexts();  // the menu's height follows its captions

  const int menu_height = KMenu->Height();
  // With a 6-pixel margin on each side and ten 60-pixel buttons, the width is 6*2 + 10*60 = 612.
  const int width = kMargin * 2 + 10 * kButtonWidth;
  KMenu->SetBounds(0, 0, width, menu_height);
  TButton* buttons[10] = {NewBtn, OpnBtn, EcfgBtn, EmonBtn, MmonBtn, OptBtn, EntBtn, RunBtn, QuitBtn, HlpBtn};
  for (int i = 0; i < 10; ++i) {
    // Button i starts at x = 6 + 60*i; for example the fifth (i = 4) at 246. Every button sits 6
    // pixels under the menu.
    buttons[i]->SetBounds(kMargin + i * kButtonWidth, menu_height + kMargin, kButtonWidth, kButtonHeight);
    buttons[i]->SetTabStop(false);
  }
  // With a 20-pixel menu, the bar's top is 20 + 12 + 44 = 76, and the client height is 98.
  const int bar_top = menu_height + kMargin * 2 + kButtonHeight;
  DirStat->SetBounds(0, bar_top, width, 22);
  DirStat->SetSimpleText(set_res_string(7024));
  SetClientSize(width, bar_top + 22);

  OpnDlg.Filter = set_res_string(5025);
  OpnDlg.FileName = set_res_string(50);
  SelEditDlg.Filter = "Editor Files|*.exe|All Files|*.*";

  // A button and its menu item share one lambda, so both always run the same handler; the help
  // button and both help items KC2 and KI1 open the contents page.
  NewBtn->OnClick = KN1->OnClick = [this] { NewBtnClick(); };
  OpnBtn->OnClick = KO1->OnClick = [this] { OpnBtnClick(); };
  EcfgBtn->OnClick = KC1->OnClick = [this] { EcfgBtnClick(); };
  EmonBtn->OnClick = KM1->OnClick = [this] { EmonBtnClick(); };
  MmonBtn->OnClick = KK1->OnClick = [this] { MmonBtnClick(); };
  OptBtn->OnClick = KT1->OnClick = [this] { OptBtnClick(); };
  RunBtn->OnClick = KQUENDARR1->OnClick = [this] { RunBtnClick(); };
  EntBtn->OnClick = KE1->OnClick = [this] { EntBtnClick(); };
  KD1->OnClick = [this] { KD1Click(); };
  QuitBtn->OnClick = KX1->OnClick = [this] { QuitBtnClick(); };
  HlpBtn->OnClick = KC2->OnClick = KI1->OnClick = [this] { HlpBtnClick(); };
  KA1->OnClick = [this] { KA1Click(); };
  ReadMe1->OnClick = [this] { ReadMe1Click(); };
  // FormActivate runs first, so the family's file names are filled before FormShow enables the
  // commands and perhaps opens the option form.
  OnShow = [this] {
    FormActivate();
    FormShow();
  };
  OnClose = [this] { FormClose(); };
  // The first SetLanguageTexts ran before FormCreate filled EngGlyphs, so this second call is what
  // gives the English buttons their real glyphs.
  FormCreate();
  SetLanguageTexts();
}

// Destroying the form writes the settings back, so set_free_forms frees the main form last.
TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::FormCreate() {
  // All ten English glyphs are built once, their texts converted to CP932, in the same button
  // order as kGlyphSymbols.
  for (std::size_t i = 0; i < EngGlyphs.size(); ++i)
    EngGlyphs[i] = TGlyph{kGlyphSymbols[i], host_utf8_to_cp932(kEnglishGlyphTexts[i])};
}

void TMainForm::FormDestroy() { set_write_settings(); }

// Can run again at any time: the captions come from the string table through a table of member
// pointers, each item paired with its string id.
void TMainForm::SetLanguageTexts() {
  struct Caption {
    TMenuItem* TMainForm::*item;
    u32 id;
  };
  static constexpr Caption kCaptions[] = {
      {&TMainForm::KN1, 7039}, {&TMainForm::KO1, 7040}, {&TMainForm::KC1, 7041},
      {&TMainForm::KM1, 7042}, {&TMainForm::KK1, 7043}, {&TMainForm::KT1, 7044},
      {&TMainForm::KQUENDARR1, 7045}, {&TMainForm::KE1, 7046}, {&TMainForm::KD1, 7047},
      {&TMainForm::KX1, 7048}, {&TMainForm::KS1, 7049}, {&TMainForm::KH1, 7050},
      {&TMainForm::KC2, 7051}, {&TMainForm::KI1, 7052}, {&TMainForm::KA1, 7053},
  };
  for (const Caption& c : kCaptions) (this->*c.item)->SetCaption(set_res_string(c.id));
  TButton* buttons[10] = {NewBtn, OpnBtn, EcfgBtn, EmonBtn, MmonBtn, OptBtn, EntBtn, RunBtn, QuitBtn, HlpBtn};
  // The English glyphs come from EngGlyphs; the Japanese ones are built afresh on each call.
  for (std::size_t i = 0; i < 10; ++i)
    buttons[i]->SetGlyph(Setup.english_ui ? EngGlyphs[i]
                                          : TGlyph{kGlyphSymbols[i], host_utf8_to_cp932(kJapaneseGlyphTexts[i])});
  // In Japanese the status-bar text set at construction stays as it is.
  if (Setup.english_ui) DirStat->SetSimpleText(set_res_string(7024));
}

// The menu items KM1 and KK1 follow `enable` alone; only the two monitor buttons also check
// no_monitor_source.
void TMainForm::set_enable_project_commands(bool enable) {
  for (TButton* b : {EcfgBtn, OptBtn, EntBtn, RunBtn}) b->SetEnabled(enable);
  for (TMenuItem* m : {KC1, KM1, KK1, KT1, KQUENDARR1, KE1}) m->SetEnabled(enable);
  EmonBtn->SetEnabled(enable && !Setup.no_monitor_source);
  MmonBtn->SetEnabled(enable && !Setup.no_monitor_source);
}

// Gives the caption "title [name]"; the status bar shows the project folder.
void TMainForm::ShowProject() {
  DirStat->SetSimpleText(MainSt.PrjDir);
  SetCaption(SetTexts.AppTitle + " [" + MainSt.PrjName + "]");
}

void TMainForm::FormShow() {
  set_enable_project_commands(MainSt.PrjOpen);
  // With AutoOption set, the start-option form opens as soon as the main window shows.
  if (MainSt.AutoOption) OptBtnClick();
}

// Fills CpuFiles[i] from string 11 + i: CpuFiles[0] is string 11, and CpuFiles[5], the debugger's
// program, is string 16.
void TMainForm::FormActivate() {
  for (u32 i = 0; i < MainSt.CpuFiles.size(); ++i) MainSt.CpuFiles[i] = set_res_string(11 + i);
}

// The result of the save is not used: the window closes even when the project was not saved.
void TMainForm::FormClose() { set_save_project(); }

void TMainForm::NewBtnClick() {
  // the open project stays open unless a new one is made
  const std::string old_dir = std::exchange(MainSt.PrjDir, std::string());
  const std::string old_file = MainSt.PrjFile;
  const std::string old_name = MainSt.PrjName;
  const std::string old_dir_value = SetTexts.PrjDirValue;
  Forms.NewPrj->ShowModal();
  if (MainSt.PrjDir.empty()) {
    MainSt.PrjDir = old_dir;
    MainSt.PrjFile = old_file;
    MainSt.PrjName = old_name;
    SetTexts.PrjDirValue = old_dir_value;
  } else {
    // In the J edition a new project has no monitor source, so the monitor buttons stay grey.
    if (Setup.j_edition) Setup.no_monitor_source = true;
    MainSt.PrjOpen = true;
    set_enable_project_commands(true);
    ShowProject();
    MainSt.OpnDir = MainSt.PrjDir;
  }
  // Prepares the dialog for the next New: a blank name, the default folder and a disabled OK
  // button.
  Forms.NewPrj->PrjNameE->SetText("");
  Forms.NewPrj->PrjDirE->SetText(set_default_project_folder());
  Forms.NewPrj->OkBtn->SetEnabled(false);  // no name yet: nothing to create
}

void TMainForm::OpnBtnClick() {
  // The working directory is saved before the file dialog and restored straight after it, before
  // anything else runs.
  set_save_cwd();
  // A remembered folder that no longer exists falls back to the default project folder.
  if (!host_is_directory(MainSt.OpnDir)) MainSt.OpnDir = MainSt.DefPrjDir;
  OpnDlg.InitialDir = MainSt.OpnDir.empty() ? MainSt.DefPrjDir : MainSt.OpnDir;
  const bool chosen = OpnDlg.Execute();
  set_restore_cwd();
  if (!chosen) return;
  const std::string path = OpnDlg.FileName;
  // The project's folder must pass prj_check_files with a Yes before anything is loaded.
  if (prj_check_files(prj_folder_of(path)) != kAnswerYes) return;
  // The folder is remembered even when the load fails.
  MainSt.OpnDir = set_folder_part(host_path_native(path));
  if (!prj_load(path)) return;
  MainSt.PrjOpen = true;
  set_enable_project_commands(true);
  ShowProject();
}

// For example EditorFmt "%s %s/%s", editor notepad.exe, folder "/p/my prj" and file "a.cfg" gives
// `notepad.exe "/p/my prj/a.cfg"`, one argument for the joined path.
std::string set_editor_command(std::string_view file) {
  // An empty editor name is replaced in MainSt itself, so the default stays set for later calls.
  if (MainSt.EditorName.empty()) MainSt.EditorName = "notepad.exe";
  // The format's separators are the host's, and a folder and a file joined by
  // one are one path: a single argument, quoted when it holds a blank.
  std::string format = host_path_native(MainSt.EditorFmt);
  const std::size_t joined = format.find("%s/%s");
  const std::size_t first = format.find("%s");
  // The join is merged only when "%s/%s" holds the second and third placeholders, the first coming
  // before it; any other format gets three separate arguments.
  if (joined != std::string::npos && first != std::string::npos && first < joined &&
      format.find("%s", first + 2) == joined) {
    format.replace(joined, 5, "%s");
    return set_format(format, host_quote_argument(MainSt.EditorName),
                      host_quote_argument(host_path_join(MainSt.PrjDir, file)));
  }
  return set_format(format, host_quote_argument(MainSt.EditorName), host_quote_argument(MainSt.PrjDir),
                    host_quote_argument(file));
}

void set_edit_project_file(std::string_view file) {
  const std::string command = set_editor_command(file);
  // Falls back to xdg-open only with the default editor; any other editor that fails gives message
  // 5003 with its command.
  if (set_run_program(command)) return;
  // The system's default editor does not exist here: with it, the file opens
  // in the desktop's own application for it (xdg-open).
  if (MainSt.EditorName == "notepad.exe" &&
      set_run_program("xdg-open " + host_quote_argument(host_path_join(MainSt.PrjDir, file))))
    return;
  set_msg_box(5003, command.c_str(), nullptr, kMsgError);
}

// CpuFiles[0] is the family's configuration and CpuFiles[1] its monitor source.
void TMainForm::EcfgBtnClick() { set_edit_project_file(MainSt.CpuFiles[0]); }
void TMainForm::EmonBtnClick() { set_edit_project_file(MainSt.CpuFiles[1]); }

void TMainForm::MmonBtnClick() { Forms.MkMonDlg->ShowModal(); }

void TMainForm::OptBtnClick() {
  TOptDlg* form = set_option_form();
  // A family without a start-option form gives no form, and nothing opens.
  if (!form) return;
  if (Setup.j_edition) {
    // In the J edition, force_enabled is turned off and its check box greyed every time the form
    // opens.
    form->Values().force_enabled = false;
    form->ForceCB->SetEnabled(false);
  }
  form->ShowModal();
}

void TMainForm::EntBtnClick() { Forms.EntDlg->ShowModal(); }
void TMainForm::KD1Click() { Forms.UseEdit->ShowModal(); }
void TMainForm::KA1Click() { Forms.AboutDlg->ShowModal(); }
void TMainForm::ReadMe1Click() { Forms.Rdme->ShowModal(); }
void TMainForm::HlpBtnClick() { set_open_help(kHelpContents); }

// Closing runs OnClose, which saves the project.
void TMainForm::QuitBtnClick() { Close(); }

// The path is always quoted, blank or not: folder "/opt/rz" and program "dbg" give
// "\"/opt/rz/dbg\" -Q".
std::string set_debugger_command(std::string_view program_folder) {
  return "\"" + host_path_join(program_folder, MainSt.CpuFiles[5]) + "\" -Q";
}

void TMainForm::RunBtnClick() {
  // A project that fails to save starts no debugger.
  if (!set_save_project()) return;
  const std::string command = set_debugger_command(host_path_folder(SetTexts.ProgramFile));
  if (!set_run_in_project(command)) {
    set_msg_box(5003, command.c_str(), nullptr, kMsgError);
    return;
  }
  // The window closes only once the debugger has started; OnClose then saves the project again.
  Close();
}

bool set_save_project() {
  TWaitCursor wait;  // a large project file takes a while
  return prj_save();
}

namespace {
// Three cases: with no main form yet the run ends with 0; a showing main form is closed as Exit
// closes it; otherwise the open dialogs are ended first and this runs again.
void close_main_form() {
  if (!Forms.MainForm) {
    vcl_finish_run(0);  // no form yet: nothing to save, the signal ends the program
  } else if (Forms.MainForm->Showing()) {
    Forms.MainForm->Close();
  } else {
    vcl_end_modals_then(close_main_form);  // the first run's forms come before the main window
  }
}
}  // namespace

void set_end_by_signal(int) { vcl_end_modals_then(close_main_form); }

void set_save_without_display() {
  if (!Forms.MainForm) return;
  // The result of prj_save is not checked: the settings are written either way.
  prj_save();
  set_write_settings();
}

// A process counts as made only when owl_start_process returns a positive value; the empty folder
// means it inherits the current directory.
bool set_run_program(std::string_view command_line) { return owl_start_process(command_line, {}) > 0; }
bool set_run_in_project(std::string_view command_line) { return owl_start_process(command_line, MainSt.PrjDir) > 0; }

// Each hook below reaches other forms only through Forms when it is called, so a form made later
// (Rdme for IOset's hook) is already there by then.
void set_create_forms() {
  Forms.MainForm = std::make_unique<TMainForm>();
  Forms.DirSel = std::make_unique<TDirSel>();
  Forms.UseEdit = std::make_unique<TUseEdit>();
  Forms.MkMonDlg = std::make_unique<TMkMonDlg>();
  Forms.MkMonDlg->OnEditMonitor = [] { Forms.MainForm->EmonBtnClick(); };
  Forms.EntDlg = std::make_unique<TEntDlg>();
  Forms.AboutDlg = std::make_unique<TAboutDlg>();
  Forms.NewPrj = std::make_unique<TNewPrj>();
  // the new-project dialog starts in the default project folder of the
  // family's settings, whenever they are read
  set_on_settings_read([] { Forms.NewPrj->SetBase(set_default_project_folder()); });
  Forms.OptDlg = std::make_unique<TOptDlg>();
  // Each family form is stored at its OptSet index, the slot set_option_form reads.
  auto& f = Forms.FamilyForms;
  f[std::size_t(OptSet::V86)] = std::make_unique<TO86>();
  f[std::size_t(OptSet::M68K)] = std::make_unique<TO68K>();
  f[std::size_t(OptSet::V8)] = std::make_unique<TOV8>();
  f[std::size_t(OptSet::SH)] = std::make_unique<TOSH>();
  f[std::size_t(OptSet::VR)] = std::make_unique<TOVR>();
  f[std::size_t(OptSet::T900)] = std::make_unique<TO900>();
  f[std::size_t(OptSet::M32R)] = std::make_unique<TOM32R>();
  f[std::size_t(OptSet::ARM)] = std::make_unique<TOARM>();
  f[std::size_t(OptSet::I386)] = std::make_unique<TO386>();
  f[std::size_t(OptSet::Z80)] = std::make_unique<TO80>();
  Forms.IOset = std::make_unique<TIOset>();
  Forms.IOset->OnShowReadMe = [] { Forms.Rdme->ShowModal(); };
  Forms.Nwset = std::make_unique<TNwset>();
  f[std::size_t(OptSet::H8)] = std::make_unique<TOH8>();
  f[std::size_t(OptSet::MN103)] = std::make_unique<TO103>();
  Forms.Rdme = std::make_unique<TRdme>();
  f[std::size_t(OptSet::PPC)] = std::make_unique<TOPPC>();
}

// Frees the forms in the reverse order of their making; the main form goes last, and its
// destructor writes the settings.
void set_free_forms() {
  set_on_settings_read({});
  Forms.Rdme.reset();
  Forms.Nwset.reset();
  Forms.IOset.reset();
  for (auto& f : Forms.FamilyForms) f.reset();
  Forms.OptDlg.reset();
  Forms.NewPrj.reset();
  Forms.AboutDlg.reset();
  Forms.EntDlg.reset();
  Forms.MkMonDlg.reset();
  Forms.UseEdit.reset();
  Forms.DirSel.reset();
  Forms.MainForm.reset();
}

// Returns null when opt_set_of finds no option set for cpu_family; otherwise the form in that
// family's slot.
TOptDlg* set_option_form() {
  OptSet set;
  if (!opt_set_of(Setup.cpu_family, set)) return nullptr;
  return Forms.FamilyForms[std::size_t(set)].get();
}
