// Where a help call lands. The help is a page of HTML; a call for a topic
// opens it at the section whose id is "ctx-" and the topic's context number,
// and at its top when the page has no such section. Both window programs and
// the console runner find the place here; only the window programs start a
// viewer on it.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/host_types.h"

// A help page and the place in it.
struct HostHelpPlace {
  std::string path;     // the page as the host names it (UTF-8), made absolute
  bool exists = false;  // the page is a regular file
  std::string section;  // the section opened ("ctx-42"); empty: the top
};

// The section of `page` (HTML text) for help context `context`, or empty.
std::string host_help_section(std::string_view page, u32 context);

// The place of help page `file` (the system's form, CP932): with a topic
// (`with_context`), the section of `context` when the page has one. A page
// larger than 4 MiB is not searched and opens at its top.
HostHelpPlace host_help_place(std::string_view file, bool with_context, u32 context);

// The place as a user types it into a browser: the path, then "#" and the
// section when there is one (UTF-8).
std::string host_help_location(const HostHelpPlace& place);
