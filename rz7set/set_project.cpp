// Project file: the setup sections. The file is read whole, as the debugger
// reads it (a zero byte does not end it); the head before the first "%OPT"
// belongs to the debugger and is written back byte for byte through a
// temporary file and a rename. A file that cannot be read whole is told when
// it is opened, and rewritten only when the user says so.
#include "rz7set/set_project.h"

#include "platform/host/host_dir.h"
#include "platform/host/host_file.h"
#include "platform/host/host_path.h"
#include "platform/host/host_project.h"
#include "rz7set/opt_forms.h"
#include "rz7set/set_settings.h"
#include "rz7set/set_state.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Reads the file; on failure shows the message of the failed step.
bool read_project(std::string_view path, std::string& bytes, unsigned open_message) {
  const std::string p(path);
  switch (project_read(path, bytes)) {
    case ProjectReadStatus::ok:
      return true;
    case ProjectReadStatus::open_failed:
      set_msg_box(open_message, p.c_str(), nullptr, kMsgError);
      return false;
    case ProjectReadStatus::size_failed:
      set_msg_box(5009, nullptr, nullptr, kMsgError);
      return false;
    case ProjectReadStatus::read_failed:
      set_msg_box(5008, p.c_str(), nullptr, kMsgError);
      return false;
  }
  return false;
}

// The value of section `marker`; `found` tells whether the marker is there.
std::string section_value(std::string_view text, std::string_view marker, bool& found) {
  const std::size_t at = project_find(text, marker);
  found = at != std::string_view::npos;
  return found ? std::string(project_line_after(text, at, marker.size())) : std::string();
}

bool file_exists(const std::string& path) {
  const int file = host_file_open(path, kFileModeRead);
  if (file == kNoFile) return false;
  host_file_close(file);
  return true;
}

// The file to rewrite: the one that was read when it is in the project
// folder, else the family's file name in that folder (a new project).
std::string save_path() {
  if (!MainSt.PrjFile.empty() && prj_folder_of(MainSt.PrjFile) == MainSt.PrjDir) return MainSt.PrjFile;
  return host_path_join(MainSt.PrjDir, prj_file_name());
}

// The option text `options` of the project file at `path` into the option
// form of cpu_family: the family's reader, then the common reader. Message
// 5015 when the text is not readable.
bool take_options(const std::string& options, std::string_view path) {
  OptSet set;
  if (!opt_set_of(Setup.cpu_family, set)) return false;  // every family of the table has a set
  std::string work = options;
  FamilyOptions family;
  CommonOptions common;
  if (!opt_family_parse(set, work, family) ||
      !opt_parse_common(work, common.deb_size, common.mac_size, common.ext, common.tab, common.src_path,
                        common.force)) {
    const std::string p(path);
    set_msg_box(5015, p.c_str(), nullptr, kMsgError);
    return false;
  }
  opt_make_saved(common);  // the dialog shows what the next save writes
  OptFormModel& form = opt_form(set);
  form.family = family;
  form.common = common;
  opt_copy_common_to_base(set);
  opt_update_option(set);
  return true;
}

// Tells what keeps the project file at `path` from being read whole and
// what the program does instead; true when something was told.
bool tell_damage(std::string_view text, const std::string& path) {
  const ProjectDamage d = project_damage(text);
  if (d.empty) {
    set_msg_box(kMsgProjectEmpty, path.c_str(), nullptr, kMsgError);
    return true;
  }
  if (d.bad_line != 0) {
    std::string where = std::to_string(d.bad_line);
    if (!d.bad_section.empty()) where += " (" + d.bad_section + ")";
    set_msg_box(kMsgProjectForeignBytes, path.c_str(), where.c_str(), kMsgError);
  }
  if (d.no_options) set_msg_box(kMsgProjectNoOptions, path.c_str(), nullptr, kMsgError);
  return d.any();
}

// Asks whether the damaged project file at `path` may be rewritten.
bool rewrite_confirmed(const std::string& path) {
  return set_msg_box(kMsgProjectRewrite, path.c_str(), nullptr, kMsgErrorYesNo) == kAnswerYes;
}

// The file at `path` has no "%OPT": its setup sections are written from the
// first setup section it has (or its end, less its 0x1A bytes) on.
bool write_without_marker(const std::string& path, std::string_view tail) {
  std::string bytes;
  if (!read_project(path, bytes, 5001)) return false;
  std::string_view text = project_without_eof(bytes);
  for (std::string_view name : kProjectSectionsAfterOptions)
    if (const std::size_t at = project_find(text, name); at != std::string_view::npos) text = text.substr(0, at);
  std::string whole(text);
  whole.append(tail);
  if (project_write(path, whole)) return true;
  set_msg_box(5016, path.c_str(), nullptr, kMsgError);
  return false;
}

}  // namespace

bool prj_load_options(std::string_view path) {
  std::string bytes;
  if (!read_project(path, bytes, 5007)) return false;
  return take_options(project_options(bytes), path);
}

std::string prj_file_name() { return set_res_string(14); }

std::string prj_folder_of(std::string_view path) { return host_path_folder(host_path_native(host_full_path(path))); }

bool prj_save() {
  if (MainSt.PrjDir.empty()) return true;
  const std::string path = save_path();
  if (SetTexts.PrjDirValue.empty()) SetTexts.PrjDirValue = "@Current";
  if (Opt.OptDlg.opt_text.empty()) Opt.OptDlg.opt_text = "-TAB8";
  const std::string& name = MainSt.PrjName.empty() ? std::string("PRJNAME") : MainSt.PrjName;
  std::string tail;
  tail.append("%OPT").append(kCrLf).append(Opt.OptDlg.opt_text).append(kCrLf);
  tail.append("%DIR").append(kCrLf).append(SetTexts.PrjDirValue).append(kCrLf);
  tail.append("%PRJ").append(kCrLf).append(name);
  if (!SetTexts.PrjCpuValue.empty()) tail.append(kCrLf).append("%CPU").append(kCrLf).append(SetTexts.PrjCpuValue);
  tail.append(kCrLf).append("%END").append(kCrLf);
  // a file that was not read whole is rewritten only when the user says so
  const bool damaged = MainSt.PrjDamaged && path == MainSt.PrjFile;
  if (damaged) {
    if (!rewrite_confirmed(path)) return false;
    MainSt.PrjDamaged = false;
  }
  // The head is copied a piece at a time: a large file takes the time its
  // bytes take, never all of the memory.
  switch (project_rewrite_tail(path, "%OPT", tail)) {
    case ProjectTailStatus::ok:
      return true;
    case ProjectTailStatus::open_failed:
      set_msg_box(5001, path.c_str(), nullptr, kMsgError);
      return false;
    case ProjectTailStatus::read_failed:
      set_msg_box(5008, path.c_str(), nullptr, kMsgError);
      return false;
    case ProjectTailStatus::no_marker:
      // no "%OPT": the user was asked above, or is asked now (the file
      // changed since it was read)
      if (!damaged && !rewrite_confirmed(path)) return false;
      return write_without_marker(path, tail);
    case ProjectTailStatus::write_failed:
      set_msg_box(5016, path.c_str(), nullptr, kMsgError);
      return false;
  }
  return false;
}

bool prj_load(std::string_view path) {
  std::string bytes;
  if (!read_project(path, bytes, 5007)) return false;
  const std::string_view text = bytes;
  bool found = false;
  const std::string options = project_options(text);
  const std::string dir = section_value(text, "%DIR", found);
  const bool dir_found = found;
  const std::string name = section_value(text, "%PRJ", found);
  const std::string cpu = section_value(text, "%CPU", found);

  const CpuAlias* row = set_find_alias(cpu);
  if (row && Setup.cpu_family == 0) {
    Setup.cpu_family = row->family;
    set_read_settings();
  } else if (row && row->family != Setup.cpu_family) {
    set_msg_box(5028, nullptr, nullptr, kMsgError);
    return false;
  } else if (!row && Setup.cpu_family == 0) {
    set_msg_box(5027, nullptr, nullptr, kMsgError);
    return false;
  }

  if (!take_options(options, path)) return false;
  const std::string shown = host_path_native(host_full_path(path));
  MainSt.PrjDamaged = tell_damage(text, shown);

  if (dir_found) SetTexts.PrjDirValue = dir;  // a missing %DIR keeps the earlier entry
  MainSt.PrjName = name;
  MainSt.PrjDir = prj_folder_of(path);
  MainSt.PrjFile = shown;
  // A save that was killed halfway leaves its temporary file; no one writes
  // it any more.
  host_remove_stale_temporaries(MainSt.PrjDir);
  return true;
}

int prj_check_files(std::string_view folder) {
  Setup.no_monitor_source = false;
  bool error = false;
  for (u32 id : {11u, 12u, 13u, 14u}) {
    const std::string path = host_path_join(folder, set_res_string(id));
    if (file_exists(path)) continue;
    if (id == 12) {
      Setup.no_monitor_source = true;
      continue;
    }
    if (id == 13 && Setup.no_monitor_source) continue;
    set_msg_box(5020, path.c_str(), nullptr, kMsgError);
    error = true;
  }
  if (Setup.j_edition) Setup.no_monitor_source = true;
  if (error) return set_msg_box(5024, nullptr, nullptr, kMsgErrorYesNo);
  return kAnswerYes;
}
