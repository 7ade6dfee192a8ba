// The console runner's start-up line from the project's start options and the
// runner's own arguments.
#include "halv80/console/console_startup.h"

#include <filesystem>
#include <system_error>

#include "platform/host/host_dir.h"
#include "platform/host/host_file.h"
#include "platform/host/host_project.h"

std::string console_project_options(std::string_view project_text) { return project_options(project_text); }

std::string console_project_damage(std::string_view project_text, std::string_view shown_path) {
  const ProjectDamage d = project_damage(project_text);
  if (!d.any()) return {};
  std::string note = "the project file " + std::string(shown_path);
  if (d.empty) return note + " is empty; starting without its start options";
  if (d.bad_line != 0) {
    note += ": line " + std::to_string(d.bad_line);
    if (!d.bad_section.empty()) note += " (" + d.bad_section + ")";
    note += " holds bytes that are no text";
  }
  if (d.no_options) return note + (d.bad_line != 0 ? ", and it" : "") + " has no complete %OPT section; starting without its start options";
  return note + (d.bad_section == "%OPT" ? "; its start options are used as they stand"
                                         : "; the start options are read from its %OPT section");
}

std::string console_startup_line(std::string_view options, const std::vector<std::string>& args) {
  std::string line = " ";
  if (!options.empty()) {
    line += options;
    line += ' ';
  }
  for (const std::string& arg : args) {
    // a name that holds a blank goes in double quotes, as the window program
    // passes it, unless it brings its own
    const bool quote = arg.find_first_of(" \t") != std::string::npos && arg.find('"') == std::string::npos;
    line += quote ? "\"" + arg + "\"" : arg;
    line += ' ';
  }
  return line;
}

std::string console_read_project_options(std::string& options, std::string& note) {
  options.clear();
  note.clear();
  std::string text;
  if (project_read(kConsoleProjectFile, text) == ProjectReadStatus::ok) {
    options = project_options(text);
    note = console_project_damage(text, host_map_path(host_full_path(kConsoleProjectFile)));
    return {};
  }
  // absent is no fault; there and unreadable (a folder, a read that failed) is
  std::string why = host_file_unreadable(kConsoleProjectFile);
  std::error_code ec;
  if (why.empty() && !std::filesystem::exists(host_map_path(kConsoleProjectFile), ec)) return {};
  if (why.empty()) why = "it could not be read";
  return "cannot read the project file " + host_map_path(host_full_path(kConsoleProjectFile)) + ": " + why;
}
