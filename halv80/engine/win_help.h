// The debugger's help as both window sides give it: the help page, its place
// for the HELP command's topics (request 14) and the text shown when it
// cannot be shown. The window program opens the place in the desktop's
// viewer; the console runner names it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host/host_types.h"

// The help page, shipped beside the programs.
constexpr std::string_view kHelpPageName = "halv80_help.html";

// Help-context numbers by request 14's P1 (0 general, else command token - 0x80).
constexpr std::size_t kHelpContextCount = 112;
constexpr u16 kHelpContextGeneral = 42;
// The context of index `index`; the general topic past the table.
u32 help_context(u32 index);

// The page (the system's form): the current folder's when it can be opened
// for reading there, else the one in the debugger's own folder.
std::string win_help_page_path();

// The text (CP932) of a help page that could not be shown, naming the place
// (UTF-8, the page's path and "#section") the user can open by hand: with
// `page_missing` the page is not there, else no viewer could show it.
std::string win_help_failure_text(bool page_missing, std::string_view location);
