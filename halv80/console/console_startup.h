// The console runner's start-up line: the start options that the setup
// program keeps in the project file's "%OPT" section, then the runner's own
// arguments, so a switch given on the command line overrides the project's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The project file the runner reads in the current folder, as the window
// program does.
constexpr std::string_view kConsoleProjectFile = "qqn80.qpj";

// The start options of a project file's text (project_options).
std::string console_project_options(std::string_view project_text);
// What the runner tells of a project file it cannot read whole (the file as
// `shown_path`, the line and section, and what it does instead); empty for a
// sound file.
std::string console_project_damage(std::string_view project_text, std::string_view shown_path);

// The start-up line: " " + options + " " when there are options, else " ";
// then each argument (its case kept, in double quotes when it holds a blank
// and no quote) followed by a blank.
std::string console_startup_line(std::string_view options, const std::vector<std::string>& args);

// Reads the options of kConsoleProjectFile in the current folder into
// `options` (empty when there is no such file), and into `note` what keeps
// the file from being read whole (console_project_damage). Returns why a file
// of that name that is there could not be read (naming it), else empty.
std::string console_read_project_options(std::string& options, std::string& note);
