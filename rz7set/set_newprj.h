// The new-project dialog with its folder picker, and the copy of the family's
// template files from the install folder into a new project's folder.
#pragma once

#include <string>

#include "platform/vcl/vcl_forms.h"

class TNewPrj : public vcl::TForm {
 public:
  TNewPrj();
  vcl::TLabel* Lpn;
  vcl::TEdit* PrjNameE;
  vcl::TLabel* Lpi;
  vcl::TEdit* PrjDirE;
  vcl::TButton* bBtn;
  vcl::TButton* OkBtn;
  vcl::TButton* CanBtn;
  vcl::TButton* HlpBtn;
  std::string PrjBase;  // the folder a new project goes into

  void OkBtnClick();
  void PrjNameEChange();
  void bBtnClick();
  void PrjDirEExit();
  void HlpBtnClick();
  // PrjBase and the folder field from the default project folder.
  void SetBase(const std::string& base);
};

// The folder picker: a folder list under a drive (root) box; the chosen
// folder is the text of DirEdit.
class TDirSel : public vcl::TForm {
 public:
  TDirSel();
  vcl::TEdit* DirEdit;
  vcl::TComboBox* DrvCB;
  vcl::TButton* OkBtn;
  vcl::TButton* CanBtn;
  vcl::TListBox* DirLB;

  void FormCreate();
  void DirLBChange();
  // Shows `folder` (either separator; shown in the host's form) and lists its
  // subfolders; empty: the current folder.
  void SetDirectory(const std::string& folder);
  const std::string& Directory() const { return directory_; }

 private:
  std::string directory_;
};

// The folder a new project lies below: the default project folder of the
// registry (PRJ), else the user's home folder, else the current folder; in
// its full form. A folder typed into the dialog without a leading separator
// lies below it too, so that a project goes to the same place however and
// from wherever the program was started (the debugger starts it in the
// debugger's own folder).
std::string set_default_project_folder();

// Copies the family's configuration file, monitor source, monitor image and
// project file (the J edition: configuration and project file) from
// MainSt.BinDir into MainSt.PrjDir, asking before it overwrites. On success
// the project's %DIR entry becomes the project name `name`; a missing
// template is reported and the others are still copied (message 5021 at the end).
// False when a template was missing or could not be copied.
bool prj_copy_templates(const std::string& name);
