// The new-project dialog, the folder picker and the template copy.
#include "rz7set/set_newprj.h"

#include <algorithm>

#include "platform/host/host_dir.h"
#include "platform/host/host_env.h"
#include "platform/host/host_file.h"
#include "platform/host/host_path.h"
#include "rz7set/opt_forms.h"
#include "rz7set/set_mainform.h"
#include "rz7set/set_project.h"
#include "rz7set/set_state.h"

using namespace vcl;

namespace {

constexpr u32 kNewProjectTopic = 4;

// Does something of this name exist (a file, a folder or anything else)?
bool exists(const std::string& path) {
  if (host_is_directory(path)) return true;
  const std::string name(host_path_name(path));
  if (name.empty() || name.find_first_of("*?") != std::string::npos) return false;
  std::vector<HostDirEntry> entries;
  return host_list_directory(path, entries) && !entries.empty();
}

// Makes `folder` and the folders above it that are missing (a new project
// below a new folder of projects).
bool make_folders(const std::string& folder) {
  if (host_is_directory(folder)) return true;
  const std::string parent = host_path_folder(folder);
  if (!parent.empty() && parent != folder && !make_folders(parent)) return false;
  return host_make_directory(folder) || host_is_directory(folder);
}

bool file_exists(const std::string& path) {
  const int file = host_file_open(path, kFileModeRead);
  if (file == kNoFile) return false;
  host_file_close(file);
  return true;
}

}  // namespace

TNewPrj::TNewPrj() {
  Lpn = Add<TLabel>();
  PrjNameE = Add<TEdit>();
  Lpi = Add<TLabel>();
  PrjDirE = Add<TEdit>();
  bBtn = Add<TButton>();
  OkBtn = Add<TButton>();
  CanBtn = Add<TButton>();
  HlpBtn = Add<TButton>();
  SetCaption(set_res_string(7035));
  Lpn->SetCaption(set_res_string(7037));
  Lpi->SetCaption(set_res_string(7038));
  OkBtn->SetCaption(set_res_string(7036));
  CanBtn->SetCaption(set_res_string(7001));
  HlpBtn->SetCaption(set_res_string(7002));
  bBtn->SetCaption("..");
  Lpn->SetFocusControl(PrjNameE);
  Lpi->SetFocusControl(PrjDirE);
  SetActiveControl(PrjNameE);  // each New starts with the name
  Lpn->SetBounds(12, 10, 300, 20);
  PrjNameE->SetBounds(12, 32, 300, 24);
  Lpi->SetBounds(12, 64, 300, 20);
  PrjDirE->SetBounds(12, 86, 300, 24);
  bBtn->SetBounds(318, 86, 30, 24);
  OkBtn->SetBounds(12, 124, 100, 28);
  CanBtn->SetBounds(128, 124, 100, 28);
  HlpBtn->SetBounds(244, 124, 100, 28);
  SetClientSize(360, 164);
  OkBtn->SetDefault(true);
  OkBtn->SetModalResult(mrOk);
  CanBtn->SetModalResult(mrCancel);
  CanBtn->SetCancel(true);
  OkBtn->OnClick = [this] { OkBtnClick(); };
  PrjNameE->OnChange = [this] { PrjNameEChange(); };
  PrjDirE->OnChange = [this] { PrjDirEExit(); };
  bBtn->OnClick = [this] { bBtnClick(); };
  HlpBtn->OnClick = [this] { HlpBtnClick(); };
  SetBase(set_default_project_folder());
  OkBtn->SetEnabled(false);
}

std::string set_default_project_folder() {
  std::string folder = MainSt.DefPrjDir;
  if (folder.empty()) folder = host_env_lookup("HOME").value_or(std::string());
  return host_path_native(host_full_path(folder.empty() ? host_current_dir() : folder));
}

void TNewPrj::SetBase(const std::string& base) {
  PrjBase = base;
  PrjDirE->SetText(base);
}

void TNewPrj::PrjNameEChange() {
  const std::string name = PrjNameE->Text();
  OkBtn->SetEnabled(!name.empty());
  PrjDirE->SetText(host_path_join(PrjBase, name));
}

void TNewPrj::PrjDirEExit() { PrjBase = PrjDirE->Text(); }

void TNewPrj::bBtnClick() {
  if (!host_is_directory(PrjBase)) PrjBase.clear();
  Forms.DirSel->SetDirectory(PrjBase);
  if (Forms.DirSel->ShowModal() != mrOk) return;
  SetBase(Forms.DirSel->DirEdit->Text());
}

void TNewPrj::HlpBtnClick() { set_open_help(kNewProjectTopic); }

void TNewPrj::OkBtnClick() {
  if (PrjDirE->Text().empty()) {
    set_msg_box(5047, nullptr, nullptr, kMsgInfo);
    return;
  }
  // either separator as typed, a name without a leading one below the
  // default project folder; the folder is kept and shown full, in the host's form
  const std::string typed = PrjDirE->Text();
  const std::string folder = host_path_native(
      host_full_path(host_path_is_absolute(typed) ? typed : host_path_join(set_default_project_folder(), typed)));
  if (!host_is_directory(folder)) {
    if (exists(folder)) {
      set_msg_box(5014, folder.c_str(), nullptr, kMsgError);
      return;
    }
    if (set_msg_box(5013, folder.c_str(), nullptr, kMsgQuestion) != kAnswerYes) return;
    if (!make_folders(folder)) {
      set_msg_box(5014, folder.c_str(), nullptr, kMsgError);
      return;
    }
  }
  // a folder that takes no file is told once, before any file is asked about
  if (!host_folder_takes_files(folder)) {
    set_msg_box(kMsgFolderNotWritable, folder.c_str(), nullptr, kMsgError);
    return;
  }
  MainSt.PrjDir = folder;
  MainSt.PrjFile.clear();  // the new project's file is the family's name in its folder
  MainSt.PrjDamaged = false;
  const std::string name = PrjNameE->Text();
  const std::string old_name = MainSt.PrjName;
  const OptFormsState old_options = Opt;
  MainSt.PrjName = name;
  // The new project starts with the start options of the template it was
  // copied from. A project whose files could not all be made, whose template
  // cannot be read, or whose file could not be written, is not opened.
  if (!prj_copy_templates(name) || !prj_load_options(host_path_join(folder, prj_file_name())) ||
      !set_save_project()) {
    MainSt.PrjDir.clear();
    MainSt.PrjName = old_name;
    Opt = old_options;
  }
}

bool prj_copy_templates(const std::string& name) {
  bool failed = false;
  const std::vector<u32> ids = Setup.j_edition ? std::vector<u32>{11, 14} : std::vector<u32>{11, 12, 13, 14};
  for (const u32 id : ids) {
    const std::string file = set_res_string(id);
    const std::string source = host_path_join(MainSt.BinDir, file);
    const std::string target = host_path_join(MainSt.PrjDir, file);
    if (!file_exists(source)) {
      set_msg_box(5020, source.c_str(), nullptr, kMsgError);
      failed = true;
      continue;
    }
    if (host_copy_file(source, target, false)) continue;
    // only a file that is there is asked about; any other failure is told
    if (!exists(target)) {
      set_msg_box(5001, target.c_str(), nullptr, kMsgError);
      failed = true;
      continue;
    }
    if (set_msg_box(5000, MainSt.PrjDir.c_str(), file.c_str(), kMsgQuestion) == kAnswerYes &&
        !host_copy_file(source, target, true))
      failed = true;
  }
  if (failed) {
    set_msg_box(5021, nullptr, nullptr, kMsgError);
    return false;
  }
  // the directory entry is the new project's name
  SetTexts.PrjDirValue = name;
  return true;
}

TDirSel::TDirSel() {
  DirEdit = Add<TEdit>();
  DrvCB = Add<TComboBox>();
  OkBtn = Add<TButton>();
  CanBtn = Add<TButton>();
  DirLB = Add<TListBox>();
  SetCaption(set_res_string(7033));
  OkBtn->SetCaption(set_res_string(7034));
  CanBtn->SetCaption(set_res_string(7001));
  DirEdit->SetBounds(12, 10, 300, 24);
  DrvCB->SetBounds(12, 40, 300, 24);
  DirLB->SetBounds(12, 70, 300, 180);
  OkBtn->SetBounds(12, 258, 100, 28);
  CanBtn->SetBounds(128, 258, 100, 28);
  SetClientSize(324, 296);
  OkBtn->SetDefault(true);
  OkBtn->SetModalResult(mrOk);
  CanBtn->SetModalResult(mrCancel);
  CanBtn->SetCancel(true);
  DirLB->OnClick = [this] { DirLBChange(); };
  DrvCB->OnChange = [this] { SetDirectory("/"); };
  FormCreate();
}

void TDirSel::FormCreate() {
  DrvCB->SetItems({"/"});  // one root here, where the system has drives
  DrvCB->SetItemIndex(0);
  SetDirectory({});
}

void TDirSel::SetDirectory(const std::string& folder) {
  directory_ = host_path_native(folder.empty() ? host_current_dir() : host_full_path(folder));
  std::vector<HostDirEntry> entries;
  std::vector<std::string> names;
  if (host_list_directory(host_path_join(directory_, "*"), entries))
    for (const HostDirEntry& e : entries)
      if (e.is_directory && e.name != ".") names.push_back(e.name);
  DirLB->SetItems(names);
  DirEdit->SetText(directory_);
}

void TDirSel::DirLBChange() {
  const int index = DirLB->ItemIndex();
  if (index < 0) return;
  SetDirectory(host_path_join(directory_, DirLB->Item(index)));
}
