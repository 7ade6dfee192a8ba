// C sources that the tests of sdcc2dbg's blocks share.
#pragma once

namespace sdcc2dbg_test {

// f declares v, and again in the block of an if whose body is lines 6 and 7.
inline constexpr const char* kIfBlockSource =
    "int sink;\n\nint f(void)\n"
    "{ int v = 1;\n"           // 4
    "    if (sink) {\n"        // 5
    "        int v = sink;\n"  // 6
    "        sink = v;\n"      // 7
    "    }\n"                  // 8
    "    sink = v;\n"          // 9
    "}\n";

}  // namespace sdcc2dbg_test
