// The bank suffix the window side shows after the inspect window's title:
// the current bank by its name, or by where the bank window stands.
#pragma once

#include <cstddef>
#include <span>

// The longest suffix, "(@xxxx)[@xxxxxxxx]", and its zero.
constexpr std::size_t kBankSuffixSize = 19;

// With a bank name (TgtMmu.BankName) and ToolchainKind 16: "(%s)" with the
// name (at most three characters). Otherwise "(@%04lx)" with the bank
// window's logical start and, with memory management (an MMU kind), "[@%08lx]"
// with its physical address right after it. The window table is the one the
// window side reads: the run-time copy while the target runs, else the
// stop-time copy. The hexadecimal digits are the engine formatter's (upper
// case: "(@E000)[@0002E000]"). Returns the length written; the text is always
// terminated and cut to `out`.
std::size_t sup_format_bank_suffix(std::span<char> out);
