// The bank suffix of the inspect window's title.
#include "halv80/engine/sup_bank.h"

#include <cstring>
#include <string_view>

#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_format.h"
#include "halv80/engine/tgt_mmu.h"

namespace {

// With a name and this toolchain kind the name alone is the suffix, and no window address is read.
constexpr u16 kToolchainNoDebugInfo = 16;  // -X alone: the toolchain whose banks go by name

}  // namespace

std::size_t sup_format_bank_suffix(std::span<char> out) {
  if (out.empty()) return 0;
  // The name ends at its first zero and is never longer than kBankNameSize - 1 characters, so a
  // name array without a terminator still gives a bounded view.
  const std::string_view name(TgtMmu.BankName.data(), strnlen(TgtMmu.BankName.data(), kBankNameSize - 1));
  if (!name.empty() && Sw.ToolchainKind == kToolchainNoDebugInfo) return sup_sprintf(out, "(%s)", name);
  const bool runs = (Run.ExecutionState & kExecRunning) != 0;
  const MmuWindowTable& table = runs ? TgtMmu.RunCopy : TgtMmu.StopCopy;
  // A BankWindow number past the table falls back to window 2.
  const MmuWindow& bank = table[TgtMmu.BankWindow < kMmuWindowCount ? TgtMmu.BankWindow : 2];
  std::size_t n = sup_sprintf(out, "(@%04lx)", bank.start);
  // The physical part is written right after the logical one, into what is left of `out`.
  if (Cfg.MmuKind != kMmuNone) n += sup_sprintf(out.subspan(n), "[@%08lx]", bank.physical);
  return n;
}
