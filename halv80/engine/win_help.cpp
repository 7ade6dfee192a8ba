// The help-context table, the help page's folder rule and the failure texts.
#include "halv80/engine/win_help.h"

#include <iterator>

#include "halv80/engine/sup_host.h"
#include "platform/host/host_file.h"
#include "platform/host/host_text.h"

namespace {

// Indexed by the context index that help_context receives; entries equal to kHelpContextGeneral
// (42), such as index 0, fall back to the general topic.
constexpr u16 HelpContextTable[kHelpContextCount] = {
    42,   56,   55,  45,  53,  47,   47,   47,  46,  49,  51,  44,  522, 42,  42,  596,  // 0-15
    42,   42,   54,  50,  42,  564,  526,  58,  52,  531, 552, 559, 538, 525, 525, 524,  // 16-31
    527,  535,  567, 539, 598, 579,  546,  547, 549, 556, 589, 560, 565, 566, 545, 558,  // 32-47
    542,  582,  537, 571, 507, 551,  523,  42,  42,  592, 555, 593, 42,  2008, 42, 573,  // 48-63
    2002, 2003, 584, 553, 42,  2008, 2005, 42,  589, 589, 589, 541, 561, 530, 597, 572,  // 64-79
    42,   42,   587, 590, 42,  562,  594,  599, 42,  505, 42,  588, 586, 42,  42,  544,  // 80-95
    42,   42,   42,  42,  42,  42,   42,   580, 2004, 2001, 42, 2057, 2058, 42, 42,  42,  // 96-111
};
static_assert(std::size(HelpContextTable) == kHelpContextCount);

}  // namespace

// An index outside the table never reads past it: help_context(112) or help_context(500) both give
// kHelpContextGeneral, 42.
u32 help_context(u32 index) { return index < kHelpContextCount ? HelpContextTable[index] : kHelpContextGeneral; }

std::string win_help_page_path() {
  // The open only tests whether the page can be read from the current folder; the handle is closed
  // at once and the bare name is returned, so the path stays relative to that folder.
  const int page = host_file_open(kHelpPageName, kFileModeRead);
  if (page == kNoFile) return sup_path_beside_program(kHelpPageName);
  host_file_close(page);
  return std::string(kHelpPageName);
}

std::string win_help_failure_text(bool page_missing, std::string_view location) {
  const std::string_view what = page_missing ? "ﾍﾙﾌﾟﾌｧｲﾙがありません\n"
                                             : "ﾍﾙﾌﾟを表示できませんでした\nﾌﾞﾗｳｻﾞで次のﾌｧｲﾙを開いてください\n";
  // Each part is converted separately, so the location follows the message's final line feed on
  // its own line.
  return host_utf8_to_cp932(what) + host_utf8_to_cp932(location);
}
