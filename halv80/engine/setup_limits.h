// What the debugger takes of the values the setup program writes for it: the
// numbers and texts of the start-up switches in the project's option text, and
// the port address of the configuration file. The debugger's readers and the
// setup program's forms both use these names, so that a form refuses exactly
// what the debugger would refuse or quietly change. Constants only: the setup
// program includes this header and links nothing of the engine.
#pragma once

#include <cstddef>

#include "platform/host/host_types.h"

// -B, -S, -TAB: a number above this is an illegal switch.
constexpr u32 kSwitchNumberMax = 0xFFFF;
// -B x,y: both numbers count units of 64.
constexpr u32 kSwitchSizeUnit = 64;
// The macro store the second -B number gives, in its own units: a smaller
// setting is raised to the minimum, a larger one cut to the maximum (16 MiB).
constexpr u32 kMacroUnitsMin = 192;
constexpr u32 kMacroUnitsMax = 0x100000;
// -B's second number that the store takes as it is.
constexpr u32 kMacroSizeMin = (kMacroUnitsMin + kSwitchSizeUnit - 1) / kSwitchSizeUnit;
constexpr u32 kMacroSizeMax = kMacroUnitsMax / kSwitchSizeUnit;
static_assert(kMacroSizeMax <= kSwitchNumberMax);
// -TAB n: the listings' tab width; a larger number is cut to the maximum, and
// a width of 0 lists as 1.
constexpr u32 kTabWidthMin = 1;
constexpr u32 kTabWidthMax = 16;
// -E ext: the characters of the extension the debugger keeps.
constexpr std::size_t kSwitchExtensionMax = 8;

// "PORT ADDRESS": a hexadecimal number; the card's ports start at the multiple
// of kPortAlign at or below it, which must not be 0.
constexpr u32 kPortAddressMax = 0xFFFF;
constexpr u32 kPortAlign = 8;
