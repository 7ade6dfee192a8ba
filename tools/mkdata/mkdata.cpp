// mkdata: writes the data files of the simulated emulator boards: for the Z80
// board into the data folder itself the configuration file qqn80.cfg, the
// card's logic configuration rz7_00.hwf, the monitor program MON80.QQN and its
// source mon80.asm, and the project file template qqn80.qpj; for the HD64180
// board the configuration, the monitor source and the template into hd64180/:
// its monitor program the setup program's monitor build makes from the
// source. Each board's files come from the one board description the
// simulated driver builds that board from, so the files and the board cannot
// disagree; the template holds the debugger's default window layout. Each file is written under a temporary name and
// renamed, so a failed run never leaves half a file behind.
//
// Usage: mkdata <folder>
//        mkdata --monitor <board> <file>   the monitor program a board expects
#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "halv80/engine/cfg_config.h"
#include "halv80/gui/prj_default.h"
#include "platform/device/dev_board.h"
#include "platform/device/dev_fixture.h"
#include "platform/device/dev_mmu.h"
#include "platform/device/dev_monitor_image.h"
#include "platform/device/dev_sim_driver.h"
#include "platform/host/host_file.h"

namespace {

// One board's data files: the folder under the data folder they go into (""
// the data folder itself), the board, and the monitor's initial stack, whose
// 16 bytes below must be target RAM.
struct BoardFiles {
  const char* folder;
  const char* name;  // as HALV80_BOARD names it
  DevFixture board;
  u32 monitor_stack;
};
// The Z80 board's files lie in the data folder itself. The HD64180 board's
// monitor image is not written here: the setup program's monitor build makes
// it from the source written here (rz7set-mkmon), as a user's build would.
constexpr BoardFiles kBoards[] = {
    {"", "z80", kDevZ80Board, 0x8080},
    {"hd64180", "hd64180", kDevHd64180Board, 0x3000},
};

constexpr u32 area_size(const DevRomArea& a) { return a.present() ? a.end - a.start + 1 : 0; }

// The smallest type that holds both ROM1 areas.
constexpr std::size_t rom1_type(const DevFixture& b) {
  const u32 lower = area_size(b.lrom1);
  const u32 upper = area_size(b.urom1);
  const u32 need = lower > upper ? lower : upper;
  std::size_t i = 0;
  while (i + 1 < std::size(RomTypeTable) && RomTypeTable[i].size < need) ++i;
  return i;
}

constexpr bool stack_clear_of(const DevRomArea& a, u32 stack) {
  return !a.present() || a.end < stack - 16 || a.start > stack - 1;
}

consteval bool boards_describable() {
  for (const BoardFiles& f : kBoards) {
    const DevFixture& b = f.board;
    if (dev_fixture_fault(b) != nullptr) return false;
    // The configuration file describes ROM2 areas only for boards with trace
    // hardware, which these do not have.
    if (b.lrom2.present() || b.urom2.present()) return false;
    // the file's comment says so
    if (b.monitor_code_address + kDevMonitorBlock - 1 != b.lrom1.end) return false;
    if (RomTypeTable[rom1_type(b)].size < area_size(b.lrom1) || RomTypeTable[rom1_type(b)].size < area_size(b.urom1))
      return false;
    // the engine refuses a type beyond what the emulation memory can hold
    if (rom1_type(b) > 4u + b.memory_size_code) return false;
    if (!stack_clear_of(b.lrom1, f.monitor_stack) || !stack_clear_of(b.urom1, f.monitor_stack)) return false;
    // above 64 KiB an area needs the long addresses of bank mode
    if (b.mmu_kind == kDevMmuNone && (b.lrom1.end > 0xFFFF || (b.urom1.present() && b.urom1.end > 0xFFFF)))
      return false;
  }
  return true;
}
static_assert(boards_describable());

// Through the driver the card's address comes from the driver; the line must
// still name one, and the direct back end finds the card there.
constexpr u16 kPortBase = kDevSimulatedCardPort;
constexpr u8 kSoftBreak = 0x38;   // RST 38H, as the monitor image's own break byte

std::string hex(u32 v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
  return text;
}

// The BANK MODE operand of a memory-management kind.
const char* bank_mode(u16 kind) {
  switch (kind) {
    case kDevMmuWindows: return "KC80";
    case kDevMmuBank: return "64180R";
    case kDevMmuBankS: return "64180S";
    default: return "OFF";
  }
}

std::string area_line(const char* keyword, const DevRomArea& a) {
  return std::string(keyword) + " " + hex(a.start) + "," + hex(a.end) + "," + hex(a.offset) + "\r\n";
}

std::vector<u8> config_file(const BoardFiles& f) {
  const DevFixture& b = f.board;
  std::string text;
  if (b.mmu_kind == kDevMmuNone) {
    text += "; qqn80.cfg: the simulated emulator board\r\n";
  } else {
    text += "; qqn80.cfg: the simulated emulator board with the HD64180 and its MMU\r\n";
    text += "; (HALV80_BOARD=" + std::string(f.name) + "); BANK MODE comes before the ROM areas,\r\n";
    text += "; whose addresses it makes physical (20-bit)\r\n";
  }
  text += "; the monitor lies in the last 128 bytes of LROM1\r\n";
  text += "PORT ADDRESS " + hex(kPortBase) + "\r\n";
  text += std::string("ROM1 TYPE ") + RomTypeTable[rom1_type(b)].name + "\r\n";
  if (b.mmu_kind != kDevMmuNone) text += std::string("BANK MODE ") + bank_mode(b.mmu_kind) + "\r\n";
  text += area_line("LROM1 ADDRESS", b.lrom1);
  if (b.urom1.present()) text += area_line("UROM1 ADDRESS", b.urom1);
  text += "MMU REG BASE " + hex(b.mmu_io_base) + "\r\n";
  if (b.mmu_kind == kDevMmuNone) text += std::string("BANK MODE ") + bank_mode(b.mmu_kind) + "\r\n";
  text += "MONITOR INIT. STACK " + hex(f.monitor_stack) + "\r\n";
  text += "SOFT BP(RST?) " + hex(kSoftBreak) + "\r\n";
  // the board's cycle status lines, binary from bit 4: WR RD IORQ MREQ M1
  text += "; cycle kinds: status bits WR RD IORQ MREQ M1\r\n";
  text += "TRACE INT ACK.  (INTA) @xx101\r\n";
  text += "TRACE CODE FETCH  (CF) @01011\r\n";
  text += "TRACE MEMORY READ (MR) @01010\r\n";
  text += "TRACE MEMORY WRITE(MW) @10010\r\n";
  text += "TRACE I/O READ    (IR) @01100\r\n";
  text += "TRACE I/O WRITE   (IW) @10100\r\n";
  text += "TRACE MEMORY R/W (MEM) @xxx1x\r\n";
  text += "TRACE I/O R/W     (IO) @xx100\r\n";
  return std::vector<u8>(text.begin(), text.end());
}

// A text line for people, the end-of-text byte, then the data the board
// loads: its magic first; the rest it does not read.
std::vector<u8> logic_file() {
  const std::string_view title = "rz7_00.hwf: logic configuration of the simulated emulator board\r\n";
  std::vector<u8> file(title.begin(), title.end());
  file.push_back(0x1A);
  file.insert(file.end(), kDevLogicMagic.begin(), kDevLogicMagic.end());
  for (u32 i = 0; i < 248; ++i) file.push_back(u8(i * 7 + 1));
  return file;
}

// The monitor's source for the monitor assembler (tools/vavada): the same
// image as dev_monitor_file, written as the binutils Z80 assembler takes it.
// The image is the monitor area's banks in file order: bank 127 (the
// window's upper half) first, then banks 2 to 126 (its lower half).
std::vector<u8> monitor_source(const DevFixture& board) {
  static_assert(kDevMonitorBreakEntryByte < kDevMonitorNmiEntryByte &&
                kDevMonitorNmiEntryByte < kDevMonitorServiceByte && kDevMonitorServiceByte < kDevMonitorNmiSlotByte);
  static_assert(kDevDescMagic == 0 && kDevDescVersion == 4 && kDevDescBreakEntry == 5 && kDevDescNmiEntry == 6);
  const std::string bank = std::to_string(kDevMonitorBankSize);
  const auto n = [](std::size_t v) { return std::to_string(v); };
  std::string t;
  t += "; mon80.asm: the monitor of the simulated emulator board, for the monitor\r\n";
  t += "; assembler mon80.EXE (binutils Z80 syntax). The image is the monitor\r\n";
  t += "; area's banks of " + bank + " bytes in file order: bank 127, which the window's\r\n";
  t += "; upper half shows, then banks 2 to " + n(kDevColdStartBank) + ", which its lower half shows in\r\n";
  t += "; turn. Every byte that is no data is HALT.\r\n";
  t += "\r\n";
  t += "        .globl  mon_code_address, mon_cpu, mon_handshake\r\n";
  t += "        .globl  mon_break_entry, mon_nmi_entry, mon_nmi_slot, mon_position\r\n";
  t += "        .equ    mon_code_address, 0x" + hex(board.monitor_code_address) + "  ; the last 128 bytes of LROM1\r\n";
  t += "        .equ    mon_cpu, " + n(board.cpu_family) + std::string(board.cpu_family == kDevCpuHd64180 ? "  ; the HD64180\r\n" : "\r\n");
  t += "        .equ    mon_handshake, 0\r\n";
  t += "        .equ    mon_window_top, mon_code_address + " + bank + "  ; where bank 127 shows\r\n";
  t += "        .equ    mon_break_entry, mon_window_top + " + n(kDevMonitorBreakEntryByte) + "\r\n";
  t += "        .equ    mon_nmi_entry, mon_window_top + " + n(kDevMonitorNmiEntryByte) + "\r\n";
  t += "        .equ    mon_nmi_slot, " + n(kDevTopBank) + " * " + bank + " + " + n(kDevMonitorNmiSlotByte) + "\r\n";
  t += "        .equ    mon_position, " + n(kDevMonitorPosition) + "  ; the service run starts at the break byte\r\n";
  t += "        .equ    fill_byte, 0x" + hex(kDevMonitorFill) + "\r\n";
  t += "\r\n";
  t += "        .text\r\n";
  t += "; bank 127: the descriptor the monitor is known by\r\n";
  t += "        .ascii  \"";
  for (u8 c : kDevMonitorMagic) t += char(c);
  t += "\"\r\n";
  t += "        .byte   " + n(kDevMonitorVersion) + "                 ; version\r\n";
  t += "        .byte   " + bank + " + " + n(kDevMonitorBreakEntryByte) + ", " + bank + " + " + n(kDevMonitorNmiEntryByte) +
       "  ; window offsets of the break and NMI entries\r\n";
  t += "        .fill   " + n(kDevMonitorBreakEntryByte - kDevDescNmiEntry - 1) + ", 1, fill_byte\r\n";
  t += "break_entry:\r\n";
  t += "        .fill   " + n(kDevMonitorNmiEntryByte - kDevMonitorBreakEntryByte) + ", 1, fill_byte\r\n";
  t += "nmi_entry:\r\n";
  t += "        .fill   " + n(kDevMonitorServiceByte - kDevMonitorNmiEntryByte) + ", 1, fill_byte\r\n";
  t += "service:\r\n";
  t += "        .byte   0xFF              ; RST 38H until the debugger puts its break byte here\r\n";
  t += "        .fill   " + n(kDevMonitorNmiSlotByte - kDevMonitorServiceByte - 1) + ", 1, fill_byte\r\n";
  t += "nmi_slot:                         ; the debugger's JP to a user NMI handler\r\n";
  t += "        .fill   " + n(kDevMonitorBankSize - kDevMonitorNmiSlotByte) + ", 1, fill_byte\r\n";
  t += "\r\n";
  t += "; banks 2 to " + n(kDevColdStartBank) + ": each begins with its tag, the bank number and its complement\r\n";
  t += "        .set    bank, " + n(kDevFirstImageBank) + "\r\n";
  t += "        .rept   " + n(kDevMonitorChunks - 1) + "\r\n";
  t += "        .ascii  \"";
  for (u8 c : kDevMonitorTagMagic) t += char(c);
  t += "\"\r\n";
  t += "        .byte   bank, 255 - bank\r\n";
  t += "        .fill   " + n(kDevMonitorBankSize - kDevMonitorTagSize) + ", 1, fill_byte\r\n";
  t += "        .set    bank, bank + 1\r\n";
  t += "        .endr\r\n";
  return std::vector<u8>(t.begin(), t.end());
}

// A new project: the default layout, an empty breakpoint section and the
// setup sections, lines ending in CR LF and one 0x1A after the last.
std::vector<u8> project_template() {
  std::string text = "%SYS\r\n";
  text += kDefaultSysBody;
  text += "%BRK\r\n";
  text += project_tail(kTemplateOptions);
  text += '\x1A';
  return std::vector<u8>(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
  // mkdata --monitor BOARD FILE: the monitor image the board expects, for the
  // test of an image built from the source
  if (argc == 4 && std::string_view(argv[1]) == "--monitor") {
    for (const BoardFiles& f : kBoards) {
      if (std::string_view(argv[2]) != f.name) continue;
      if (host_write_file_atomic(argv[3], dev_monitor_file(f.board))) return 0;
      std::fprintf(stderr, "mkdata: cannot write %s\n", argv[3]);
      return 1;
    }
    std::fprintf(stderr, "mkdata: no board %s\n", argv[2]);
    return 2;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdata <folder> | mkdata --monitor <board> <file>\n");
    return 2;
  }
  for (const BoardFiles& board : kBoards) {
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / board.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    struct File {
      const char* name;
      std::vector<u8> bytes;
    };
    std::vector<File> files = {
        {"qqn80.cfg", config_file(board)},
        {"mon80.asm", monitor_source(board.board)},
        {"qqn80.qpj", project_template()},
    };
    // the card's own files, beside the program, and the Z80 board's monitor
    if (board.folder[0] == '\0') {
      files.push_back({"rz7_00.hwf", logic_file()});
      files.push_back({"MON80.QQN", dev_monitor_file(board.board)});
    }
    for (const auto& f : files) {
      if (!host_write_file_atomic((folder / f.name).string(), f.bytes)) {
        std::fprintf(stderr, "mkdata: cannot write %s\n", (folder / f.name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
