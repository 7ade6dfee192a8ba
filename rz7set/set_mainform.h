// The setup program's main window and the forms made at start-up. The main
// window holds ten tool buttons, the menu with the same commands and more, and
// a status bar with the project folder. Its commands make or open a project,
// edit the family's configuration and monitor source in the user's editor,
// build the monitor, set the start options, register a menu entry and start
// the debugger. Closing it saves the project; destroying it writes the
// registry settings back.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/vcl_forms.h"
#include "rz7set/set_optdlg.h"

class TNewPrj;
class TDirSel;
class TUseEdit;
class TEntDlg;
class TAboutDlg;
class TRdme;
class TMkMonDlg;
class TIOset;
class TNwset;

class TMainForm : public vcl::TForm {
 public:
  TMainForm();
  ~TMainForm() override;

  // Published members, in the system's order.
  vcl::TButton* NewBtn;
  vcl::TButton* OpnBtn;
  vcl::TButton* EcfgBtn;
  vcl::TButton* EmonBtn;
  vcl::TButton* MmonBtn;
  vcl::TButton* OptBtn;
  vcl::TButton* EntBtn;
  vcl::TButton* RunBtn;
  vcl::TButton* QuitBtn;
  vcl::TButton* HlpBtn;
  vcl::TStatusBar* DirStat;
  vcl::TMainMenu* KMenu;
  vcl::TMenuItem* KS1;
  vcl::TMenuItem* KH1;
  vcl::TMenuItem* KN1;
  vcl::TMenuItem* KO1;
  vcl::TMenuItem* KC1;
  vcl::TMenuItem* KM1;
  vcl::TMenuItem* KK1;
  vcl::TMenuItem* KT1;
  vcl::TMenuItem* KE1;
  vcl::TMenuItem* KD1;
  vcl::TMenuItem* KX1;
  vcl::TMenuItem* KC2;
  vcl::TMenuItem* KI1;
  vcl::TMenuItem* KA1;
  vcl::TOpenDialog OpnDlg;
  vcl::TMenuItem* KQUENDARR1;
  vcl::TOpenDialog SelEditDlg;
  vcl::TMenuItem* ReadMe1;

  void NewBtnClick();
  void OpnBtnClick();
  void KD1Click();
  void EcfgBtnClick();
  void EmonBtnClick();
  void MmonBtnClick();
  void OptBtnClick();
  void EntBtnClick();
  void QuitBtnClick();
  void RunBtnClick();
  void KA1Click();
  void FormCreate();
  void FormDestroy();
  void FormShow();
  void HlpBtnClick();
  void ReadMe1Click();
  void FormActivate();
  void FormClose();

  // Enables the commands that need a project; the monitor buttons stay grey
  // while the project has no monitor source.
  void set_enable_project_commands(bool enable);
  // Caption and status bar after a project has been opened or made.
  void ShowProject();
  // The menu captions of the language in use (strings 7039 to 7053), and in
  // English the status-bar text and the English glyphs.
  void SetLanguageTexts();

  // The ten button glyphs: the form's own (Japanese) and resources 3500 to
  // 3509 (English), in button order NewBtn to HlpBtn.
  std::array<vcl::TGlyph, 10> EngGlyphs;
};

// prj_save under the wait cursor.
bool set_save_project();
// The ways out from outside the windows (owl_set_ending_hooks). A signal:
// every box and form open is answered with its Cancel, then the main window
// closes as Exit closes it (the project saved, then the settings written).
// The display gone: the project and the settings saved from what the
// program holds, nothing drawn; boxes go to standard error.
void set_end_by_signal(int sig);
void set_save_without_display();
// Starts `command_line` and does not wait; true when the process was made.
// set_run_in_project starts it in MainSt.PrjDir.
bool set_run_program(std::string_view command_line);
bool set_run_in_project(std::string_view command_line);
// The command line that starts the family's debugger: the program in
// `program_folder` (the folder of rz7set's own file, empty when it has none),
// quoted, then " -Q".
std::string set_debugger_command(std::string_view program_folder);
// The editor's command line for `file` in the project folder: EditorFmt
// (its separators the host's) filled with the editor, the folder and the
// file; a folder and file joined by a separator are one path argument. Each
// argument is quoted when it holds a blank.
std::string set_editor_command(std::string_view file);
// Opens `file` of the project folder in the user's editor; with the default
// editor, which does not exist here, in the desktop's application for it.
// Message 5003 with the command line when neither starts. The configuration,
// the monitor source and the listing all open this way.
void set_edit_project_file(std::string_view file);
// Opens the help page (MainSt.HelpFile) at `context`; a page that cannot be
// read is message 5007 with its path, and one that no viewer shows message
// 5049 with its place (the full path and "#section"), when the viewer's end
// is seen.
void set_open_help(u32 context);

// Every form of the program, made once at start-up (set_create_forms) and
// kept until set_free_forms, at the end of the program's entry; the holder
// itself is never destroyed, so no form is destroyed after Qt has gone.
struct SetupForms {
  SetupForms();
  ~SetupForms();
  std::unique_ptr<TMainForm> MainForm;
  std::unique_ptr<TDirSel> DirSel;
  std::unique_ptr<TUseEdit> UseEdit;
  std::unique_ptr<TMkMonDlg> MkMonDlg;
  std::unique_ptr<TEntDlg> EntDlg;
  std::unique_ptr<TAboutDlg> AboutDlg;
  std::unique_ptr<TNewPrj> NewPrj;
  std::unique_ptr<TOptDlg> OptDlg;
  std::array<std::unique_ptr<TOptDlg>, kOptSetCount> FamilyForms;  // by OptSet
  std::unique_ptr<TIOset> IOset;
  std::unique_ptr<TNwset> Nwset;
  std::unique_ptr<TRdme> Rdme;
};
extern SetupForms& Forms;

// Makes the forms in their start-up order; set_free_forms frees them.
void set_create_forms();
void set_free_forms();
// The start-option form of cpu_family; null for family 0.
TOptDlg* set_option_form();
