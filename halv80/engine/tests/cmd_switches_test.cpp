// The start-up switches.
#include "halv80/engine/cmd_switches.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/testing/scripted_window_side.h"
#include "halv80/engine/tests/engine_fixture.h"

namespace {

using SwitchesTest = EngineTest;

// Copies the line into the fixed switch buffer, cut to its size by snprintf, and parses it;
// applying the parsed switches is a separate step, done by each caller through cmd_apply_switches.
void parse(const char* line) {
  std::snprintf(Cmd.SwitchLine, sizeof Cmd.SwitchLine, "%s", line);
  cmd_parse_switches();
}

// Each case pairs a start-up line with a check over Sw and Cmd after parsing and applying. The -B
// cases carry worked numbers: -B,100 expects 6400 macro store units and -B,32 expects 2048, 64 per
// typed unit, while -B,1 expects 192 rather than 64.
TEST_F(SwitchesTest, SwitchTable) {
  const struct {
    const char* line;
    // A std::function lets each case hold its own lambda inside one array of plain structs.
    std::function<bool()> holds;
  } cases[] = {
      {"-XM3 -TAB20 prog.abs",
       [] {
         // -TAB20 expects a tab width of 16, so the typed number is not simply stored.
         return Sw.ToolchainKind == 4 && Sw.ToolchainVariant == 3 && Sw.TabWidth == 16 &&
                Sw.StartupProgram == "prog.abs" && Sw.StartupProgramGiven == 1;
       }},
      {"-B0", [] { return Sw.SymbolBlockSetting == 2048 && Sw.SymbolBlockLimit == 4; }},
      {"-B,100", [] { return Sw.SymbolBlockSetting == 0x10000 && Sw.MacroStoreUnits == 6400; }},
      {"-B,1", [] { return Sw.MacroStoreUnits == 192; }},
      {"-B8000;3,9,9",
       [] { return Sw.SymbolBlockSetting == 512000 && Sw.SymbolBlockLimit == 8 && Sw.MacroStoreUnits == 192; }},
      {"-E", [] { return std::strcmp(Sw.DefaultSourceExtension, ".SRC") == 0; }},
      {"-EASM", [] { return std::strcmp(Sw.DefaultSourceExtension, ".ASM") == 0; }},
      {"-E123456789",
       [] { return std::strcmp(Sw.DefaultSourceExtension, ".12345678") == 0 && Sw.StartupProgram == "9"; }},
      // a value after a blank, as the usage writes it; a switch after a bare one is its own
      {"-E asm demo", [] { return std::strcmp(Sw.DefaultSourceExtension, ".asm") == 0 && Sw.StartupProgram == "demo"; }},
      {"-E -Q", [] { return std::strcmp(Sw.DefaultSourceExtension, ".SRC") == 0 && Sw.StartedBySetup; }},
      {"-B 8000,200 demo",
       [] { return Sw.SymbolBlockSetting == 512000 && Sw.MacroStoreUnits == 12800 && Sw.StartupProgram == "demo"; }},
      {"-G  8000", [] { return Sw.SymbolBlockSetting == 512000; }},
      // the macro store alone, after a blank as the usage writes it; y is in KB
      {"-B ,2000 demo",
       [] { return Sw.SymbolBlockSetting == 0x10000 && Sw.MacroStoreUnits == 128000 && Sw.StartupProgram == "demo"; }},
      {"-B,32", [] { return Sw.MacroStoreUnits == 2048; }},
      {"-B 100,$20", [] { return Sw.SymbolBlockSetting == 6400 && Sw.MacroStoreUnits == 2048; }},
      {"-TAB 4 -E\tASM", [] { return Sw.TabWidth == 4 && std::strcmp(Sw.DefaultSourceExtension, ".ASM") == 0; }},
      {"-SD \"C:\\my src\" -Q",
       [] { return Sw.HasSourceDirectoryOverride && Sw.SourceDirectoryOverride == "C:\\my src" && Sw.StartedBySetup; }},
      {"-SD\\src", [] { return Sw.SourceDirectoryOverride == "\\src"; }},
      {"-A8", [] { return Sw.MnemonicSet == 0; }},
      {"-az", [] { return Sw.MnemonicSet == 1; }},
      {"-XH", [] { return Sw.ToolchainKind == 2; }},
      {"-XI", [] { return Sw.ToolchainKind == 3; }},
      {"-XL", [] { return Sw.ToolchainKind == 1; }},
      {"-XL3", [] { return Sw.ToolchainKind == 5; }},
      {"-XQ", [] { return Sw.ToolchainKind == 16; }},
      {"-S4", [] { return Sw.SubProcessKbytes == 256; }},
      {"-SP", [] { return Sw.StepModeFlag == 1; }},
      {"-!", [] { return Sw.NoMonitorMode == 1 && Sw.StartupFlag == 1; }},
      {"-!L", [] { return Sw.NoMonitorMode == 2; }},
      {"-!R -!B -!T -!V", [] { return Sw.RunSetupDone == 1 && Sw.BootSwitchB == 1 && Sw.NoMonitorOption == 1 && Sw.NoMonitorMode == 0; }},
      {"-KEY play.txt -N -P 10 -TSR -TSUKA", [] { return Sw.KeyPlayback && Sw.KeyPlaybackFile == "play.txt" && Sw.TsukaKeys; }},
      {"-LOG rec.bin", [] { return Sw.KeyRecord && Sw.KeyRecordFile == "rec.bin" && !Sw.KeyPlayback; }},
      {"PROG.ABS -Q -XL", [] { return Sw.StartupProgram == "PROG.ABS -Q -XL" && !Sw.StartedBySetup; }},
      {"-J", [] { return Cmd.LanguageJapanese == 1; }},
      // paths as the host writes them, a blank inside one in double quotes
      {"-SD /home/me/src -Q", [] { return Sw.SourceDirectoryOverride == "/home/me/src" && Sw.StartedBySetup; }},
      {"-SD \"/home/me/my src\"", [] { return Sw.SourceDirectoryOverride == "/home/me/my src"; }},
      {"-KEY \"/tmp/my keys.jnl\" -Q",
       [] { return Sw.KeyPlaybackFile == "/tmp/my keys.jnl" && Sw.StartedBySetup; }},
      {"-LOG /tmp/rec.jnl", [] { return Sw.KeyRecordFile == "/tmp/rec.jnl"; }},
      {"\"/home/me/my progs/demo.hex\"", [] { return Sw.StartupProgram == "/home/me/my progs/demo.hex"; }},
      {"\"a b\" -Q", [] { return Sw.StartupProgram == "\"a b\" -Q"; }},  // more than one quoted name
  };
  // Cases share global state, so each one starts from reset_engine_state; otherwise a switch set
  // by an earlier line would still hold.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    reset_engine_state();
    parse(c.line);
    // Parsing a legal line must leave the abort flag clear; apply must then succeed before the
    // case's own check is meaningful.
    EXPECT_EQ(Cmd.AbortFlag, 0);
    EXPECT_TRUE(cmd_apply_switches());
    EXPECT_TRUE(c.holds());
  }
}

// Each bad line must set the abort flag, make apply fail, mark a start-up failure and show exactly
// one box naming the switch.
TEST_F(SwitchesTest, IllegalSwitchIsStartUpError21WithTheSwitch) {
  // -B's numbers are decimal and 16-bit, each followed by a separator or the switch's end
  for (const char* line : {"-Q -Z more", "-U", "-S", "-AX", "-B,ZZ", "-B,FF", "-B,99999", "-B12X", "-B ,7Q demo"}) {
    SCOPED_TRACE(line);
    reset_engine_state();
    // The window side is built before parsing so that the box raised during apply is caught in
    // ws.boxes.
    ScriptedWindowSide ws;
    parse(line);
    EXPECT_EQ(Cmd.AbortFlag, 1);
    EXPECT_FALSE(cmd_apply_switches());
    EXPECT_EQ(Sup.StartupFailure, 1);
    ASSERT_EQ(ws.boxes.size(), 1u);
    // the box shows the offending switch, up to its end
    std::string word = std::string(line).substr(std::string(line).starts_with("-Q ") ? 3 : 0);
    word = word.substr(0, word.find(' '));
    EXPECT_EQ(ws.boxes[0].text, sjis("不正なオプション指定 : ") + word);
  }
}

// LONGNAME decides Sw.LongNames: unset, "on" and the empty string give 1, while "off" and "OFFICE"
// give 0, so a value need not be exactly "off" to turn long names off.
TEST_F(SwitchesTest, LongNameFromTheEnvironment) {
  const struct {
    const char* value;  // nullptr: unset
    u16 long_names;
  } cases[] = {{nullptr, 1}, {"off", 0}, {"OFFICE", 0}, {"on", 1}, {"", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // The third argument 1 overwrites any value left by the previous case.
    if (c.value)
      setenv("LONGNAME", c.value, 1);
    else
      unsetenv("LONGNAME");
    // Each case reads the variable afresh; no reset runs between cases, so the result depends only
    // on the environment just set.
    cmd_read_longname();
    EXPECT_EQ(Sw.LongNames, c.long_names);
  }
  // Clears the variable so that later tests in the same process do not read this one's last value.
  unsetenv("LONGNAME");
}

}  // namespace
