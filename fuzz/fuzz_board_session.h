// The whole engine with the simulated emulator booted behind it, as halv80c
// runs it, for targets that type command lines into a live board.
//
// Every input starts from the state right after the boot: the engine's areas
// (breakpoints, registers, macros, the symbol database, redirections,
// options, the view of the emulator) as the boot left them, target memory as
// it held then, and an empty scratch folder. Booting costs far more than an
// input, so the board is booted once and put back, in the cheapest way that
// is sound for where the input left things:
//   - the command loop waits for its next line: the areas are copied back in
//     place, under the waiting command side;
//   - the command side waits anywhere else (a block definition, a command's
//     own prompt): it is started afresh, on the booted board;
//   - the session ended (EXIT, a failed start-up), or the target would not
//     stop, or it was reported hung: the board and the engine boot anew.
// Names in the input cannot leave the scratch folder (see kept_in_folder).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "fuzz/null_stream.h"
#include "halv80/console/console_window_side.h"
#include "halv80/engine/brk_hardware.h"
#include "halv80/engine/brk_table.h"
#include "halv80/engine/cfg_config.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_pseudo.h"
#include "halv80/engine/cmd_small.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/cmd_watch.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/con_editor.h"
#include "halv80/engine/con_log.h"
#include "halv80/engine/con_paging.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/con_screen.h"
#include "halv80/engine/dis_z80.h"
#include "halv80/engine/emu_access.h"
#include "halv80/engine/emu_areas.h"
#include "halv80/engine/emu_boot.h"
#include "halv80/engine/emu_control.h"
#include "halv80/engine/emu_hardware.h"
#include "halv80/engine/emu_monitor.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/key_bindings.h"
#include "halv80/engine/key_input.h"
#include "halv80/engine/key_journal.h"
#include "halv80/engine/lst_actions.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/engine/mac_lines.h"
#include "halv80/engine/mac_store.h"
#include "halv80/engine/mem_dump.h"
#include "halv80/engine/prof_profiler.h"
#include "halv80/engine/redir_file.h"
#include "halv80/engine/run_control.h"
#include "halv80/engine/run_exec.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/stk_backtrace.h"
#include "halv80/engine/sup_core_request.h"
#include "halv80/engine/sup_format.h"
#include "halv80/engine/sup_host.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/sup_paths.h"
#include "halv80/engine/testing/simulated_emulator.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/engine/tgt_mmu.h"
#include "halv80/engine/trc_display.h"
#include "halv80/symbols/dbi_abs.h"
#include "halv80/symbols/dbi_load.h"
#include "halv80/symbols/dbi_lsi.h"
#include "halv80/symbols/dbi_qor.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/exp_show.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/exp_value.h"
#include "halv80/symbols/fmt_rows.h"
#include "halv80/symbols/fmt_value.h"
#include "halv80/symbols/rd_program.h"
#include "halv80/symbols/sym_state_file.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_text_loader.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_input.h"

#ifndef HALV80_DATA_DIR
#error "HALV80_DATA_DIR names the folder of the built data files"
#endif

namespace fuzz_board {

constexpr u32 kAddressSpace = 0x10000;
constexpr const char* kBoardFiles[] = {"qqn80.cfg", "MON80.QQN", "rz7_00.hwf"};
constexpr std::string_view kRegistryFolder = "registry";

// Copies of some of the engine's areas, taken and put back together.
template <auto&... Areas>
class AreaCopies {
 public:
  void take() { copies_ = std::tuple(Areas...); }
  void put_back() const { std::tie(Areas...) = copies_; }

 private:
  std::tuple<std::remove_cvref_t<decltype(Areas)>...> copies_;
};

// An area that owns a buffer besides plain fields (numbers, pointers and
// arrays and structs of them), as the text screen does: moving the area
// copies every plain field and takes the buffer, which goes straight back;
// the buffer's bytes are copied apart.
template <auto& Area, auto Buffer, std::size_t Size>
class BufferedAreaCopy {
  using Fields = std::remove_cvref_t<decltype(Area)>;

 public:
  void take() {
    fields_.emplace(std::move(Area));
    Area.*Buffer = std::move(fields_.value().*Buffer);
    bytes_.assign((Area.*Buffer).get(), (Area.*Buffer).get() + Size);
  }
  void put_back() {
    Fields fields(std::move(fields_.value()));  // the kept fields stay as they are
    fields.*Buffer = std::move(Area.*Buffer);
    std::copy(bytes_.begin(), bytes_.end(), (fields.*Buffer).get());
    Area = std::move(fields);
  }

 private:
  std::optional<Fields> fields_;
  std::vector<u8> bytes_;
};
using ScreenCopy = BufferedAreaCopy<Con, &ConState::Screen, kScreenBytes>;

// The engine's view of the emulator: what the boot sets up, and what a
// command side started afresh on the booted board takes over.
using EmulatorAreas = AreaCopies<Startup, EmuInfo, EmuArea, EmuAcc, EmuMon, EmuBoot, EmuHw, Cfg, EmuCtl, RunCtl,
                                 RunExec, Run, TgtMem, TgtMmu>;
// Every other area that a command can change, but for the coroutine, the
// library's work area, the files, the symbol store and the loaders' work
// (put back by their own calls), the screen (ScreenCopy) and the log ring,
// which only keeps what the command pane showed.
using CommandAreas =
    AreaCopies<Brk, BrkHw, Cmd, Pseudo, Lap, Sw, Option, Editor, Paging, Scan, Dis, KeyBind, Keys, LstAct,
               Lst, Mac, Store, Mem, Prof, Stk, CoreReq, Fmt, Sup, SupPath, TrcView, Abs, Lsi, Qor, Exp, ExpShow,
               ExpTarget, ExpFrame, FmtRows, FmtVal, Rd, SymText, Saved>;

// The engine's reset, and the areas that it leaves as they are.
inline void reset_every_area() {
  reset_engine_state();
  prof_reset();
  dis_reset();
  brk_hardware_reset();
  TrcView = TrcViewState{};
}

// A name in the input stays in the scratch folder: "\" and a "/" that could
// begin a path become "_", as does the second dot of "..". A "/" after a
// comma (blanks between allowed) stays: it starts a command's option (",/W").
inline std::string kept_in_folder(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  char last = '\0';  // the last character that is no blank
  for (const char c : line) {
    char k = c;
    if (c == '\\' || (c == '/' && last != ',')) k = '_';
    if (c == '.' && !out.empty() && out.back() == '.') k = '_';
    out += k;
    if (c != ' ' && c != '\t') last = k;
  }
  return out;
}

class BoardSession {
 public:
  BoardSession() {
    if (folder_.path().empty() || chdir(folder_.path().c_str()) != 0) std::abort();
    const char* path = getenv("PATH");
    setenv("PATH", (folder_.path() + ":" + (path ? path : "")).c_str(), 1);
    setenv("HALV80_REGISTRY_DIR", (folder_.path() + "/" + std::string(kRegistryFolder)).c_str(), 1);
    for (const char* name : kBoardFiles)
      std::filesystem::copy_file(std::filesystem::path(HALV80_DATA_DIR) / name,
                                 std::filesystem::path(folder_.path()) / name,
                                 std::filesystem::copy_options::overwrite_existing);
  }

  ConsoleWindowSide& window_side() { return *window_side_; }
  SimulatedDriver& emulator() { return *emulator_; }
  // Target memory 0000-FFFF as the boot left it.
  const std::vector<u8>& booted_memory() const { return booted_memory_; }
  const FuzzScratch& folder() const { return folder_; }
  // The first address (outside the monitor's window) where target memory
  // differs from `expected` (64 KiB); none when it holds just that.
  std::optional<u16> first_difference(const std::vector<u8>& expected) {
    const auto hold = emulator_->Hold();
    std::optional<u16> first;
    for_each_difference(expected, [&](u16 address, u8) {
      if (!first) first = address;
    });
    return first;
  }

  // Types the input's lines, at most `max_lines` of at most `max_line`
  // characters each, and then ESC: a command still busy after its line gets
  // ESC, and a program left running free stops.
  void type_lines(std::string_view input, std::size_t max_lines, std::size_t max_line) {
    for (std::size_t lines = 0; !input.empty() && lines < max_lines && !window_side_->Closed(); ++lines) {
      const std::size_t end = input.find('\n');
      const std::string line = kept_in_folder(input.substr(0, std::min({end, input.size(), max_line})));
      input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
      window_side_->Run(*HostInput::FromText(line + "\n"));
    }
    if (!window_side_->Closed()) window_side_->Run(*HostInput::FromText("ESC\n"));
  }

  // The state right after the boot, by the cheapest sound way.
  void start_input() {
    if (!window_side_) {
      boot();
      return;
    }
    if (!target_at_rest()) {
      reboot();
      return;
    }
    if (waits_for_command()) {
      put_back_in_place();
      return;
    }
    // the probe may have started something the target is still busy with
    const bool at_rest = target_at_rest();
    window_side_->Finish();
    window_side_.reset();
    if (!at_rest) {
      reboot();
      return;
    }
    restart_command_side();
  }

 private:
  // Boots a new board and a new engine. What they hold afterwards is the
  // state every later input starts from.
  void boot() {
    empty_folder();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(folder_.path()) / kRegistryFolder, ec);
    dev_install_driver_parameters(kSimulatedCardPort, 0);
    reset_every_area();
    if (!attach_simulated_emulator(emulator_, DevFixture{})) std::abort();
    // the board beside the engine, as halv80c runs it: its time is its own,
    // so a busy host does not make it slower
    emulator_->StartThread();
    Links.emulator_startup = emu_startup;
    start_command_side();
    if (window_side_->Closed()) std::abort();  // the shipped board boots
    emulator_areas_.take();
    command_areas_.take();
    screen_.take();
    message_box_mode_ = Co.Request.message_box_mode;
    run_flags_ = Co.Request.run_flags;
    watchdog_limit_ = Co.WatchdogLimit;
    const auto hold = emulator_->Hold();
    booted_memory_.resize(kAddressSpace);
    for (u32 a = 0; a < kAddressSpace; ++a) booted_memory_[a] = emulator_->Board().PeekLogical(u16(a));
  }

  void reboot() {
    if (window_side_) window_side_->Finish();
    window_side_.reset();
    stop_simulated_emulator(emulator_);
    boot();
  }

  // The command side from its start-up, with the window side of halv80c.
  void start_command_side() {
    std::snprintf(Sw.ProgramFolder, sizeof Sw.ProgramFolder, "%s", folder_.system_path().c_str());
    sym_install_links();
    window_side_ = std::make_unique<ConsoleWindowSide>(out_);
    // the tick clock stands still for the start-up: its delay calibration
    // ends at once
    host_clock_use_fake(100000);
    window_side_->Start(" ");
    host_clock_use_real();
  }

  // A new command side on the booted board: every area at its start-up
  // values but the view of the emulator, which is the boot's.
  void restart_command_side() {
    close_files();
    empty_folder();
    // the library keeps the work area that the boot set up
    SupHostState host = std::move(SupHost);
    reset_every_area();
    SupHost = std::move(host);
    Links.emulator_startup = resume_booted_emulator;
    Current = this;
    start_command_side();
  }
  static inline BoardSession* Current = nullptr;
  static u16 resume_booted_emulator(u16) {
    Current->emulator_areas_.put_back();
    Current->restore_memory();
    return 0;
  }

  // Every area back as the boot left it, under the command loop that waits
  // for its next line as it waited then.
  void put_back_in_place() {
    close_files();
    empty_folder();
    Sw = SwitchState{};  // the symbol store's size comes from the switches
    sym_reset();
    dbi_reset();
    // the window side's observer of the message line is the live one
    const MessageLineObserver observer = Sup.Observer;
    void* const observer_context = Sup.ObserverContext;
    command_areas_.put_back();
    Sup.Observer = observer;
    Sup.ObserverContext = observer_context;
    screen_.put_back();
    emulator_areas_.put_back();
    Co.Request.message_box_mode = message_box_mode_;
    Co.Request.run_flags = run_flags_;
    Co.WatchdogLimit = watchdog_limit_;
    restore_memory();
  }

  void close_files() {
    if (Redir.Handle >= 0) sup_file_close(Redir.Handle);
    Redir = RedirState{};
    input_close();
    Input = InputState{};
    key_journal_close();
    Journal = KeyJournal{};
  }

  // Everything but the board's files and the registry store goes.
  void empty_folder() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name == kRegistryFolder ||
          std::find(std::begin(kBoardFiles), std::end(kBoardFiles), name) != std::end(kBoardFiles))
        continue;
      std::filesystem::remove_all(entry.path(), ec);
    }
  }

  // The target stopped in its monitor with nothing on the channel, as after
  // a command that ended, and the session still up: the next input may use
  // the board as it is.
  bool target_at_rest() {
    if (window_side_->Closed() || Run.ExecutionState != kExecStopped || Co.ErrorAcknowledged != 0) return false;
    const auto hold = emulator_->Hold();
    return emulator_->Target().MonitorInControl() && emulator_->Board().ReceiveCount() == 0 &&
           emulator_->Board().TargetPending() == 0;
  }

  // Whether the command loop itself waits for its next line. Types a line
  // that changes the prompt character: only the loop runs it as a command
  // (a block definition, a command's own prompt or a waiting macro takes it
  // as text), and afterwards it waits again, with no macro running.
  bool waits_for_command() {
    const u16 probe = Cmd.PromptChar == '#' ? '%' : '#';
    window_side_->Run(*HostInput::FromText("PRMPT " + std::string(1, char(probe)) + "\n"));
    return !window_side_->Closed() && Cmd.PromptChar == probe && Mac.Depth == 0 && Input.Handle < 0 &&
           Co.WaitKind == kWaitKey && target_at_rest();
  }

  // Writes where the program cannot: an emulated ROM area takes the byte in
  // emulation memory. The caller holds the board.
  void poke(u16 address, u8 value) {
    DevBoard& board = emulator_->Board();
    const u32 physical = std::as_const(board).Mmu().Translate(address);
    const DevFixture& f = board.Fixture();
    for (const DevRomArea* a : {&f.lrom1, &f.urom1, &f.lrom2, &f.urom2})
      if (a->contains(physical)) return board.EmuWrite(a->offset + (physical - a->start), value);
    board.PokeTarget(physical, value);
  }

  // Calls `differs(address, now)` for each byte of target memory 0000-FFFF
  // that differs from `expected`, but for the monitor's window. A page that
  // the CPU reads straight is compared whole first. The caller holds the
  // board.
  template <class Differs>
  void for_each_difference(const std::vector<u8>& expected, Differs differs) {
    DevBoard& board = emulator_->Board();
    const u32 monitor = board.Fixture().monitor_code_address;
    board.RefreshShortcut();
    const DevBusShortcut& direct = board.Shortcut();
    constexpr u32 kPage = 1u << DevBusShortcut::kPageShift;
    for (u32 page = 0; page < std::size(direct.read); ++page) {
      const u8* now = direct.read[page];
      const u8* then = expected.data() + page * kPage;
      if (now != nullptr && std::memcmp(now, then, kPage) == 0) continue;
      for (u32 offset = 0; offset < kPage; ++offset) {
        const u16 address = u16(page * kPage + offset);
        if (address >= monitor && address - monitor < kDevMonitorBlock) continue;
        const u8 value = now != nullptr ? now[offset] : board.PeekLogical(address);
        if (value != then[offset]) differs(address, value);
      }
    }
  }

  // Target memory back as the boot left it: most inputs change a few pages
  // or none.
  void restore_memory() {
    const auto hold = emulator_->Hold();
    for_each_difference(booted_memory_, [this](u16 address, u8) { poke(address, booted_memory_[address]); });
  }

  NullStream out_;
  // The board's files, the registry store and whatever the inputs write, in
  // one folder for the whole process (also its current folder), removed at
  // its exit; the folder is on PATH, where halv80c finds the files.
  FuzzScratch folder_;
  std::unique_ptr<SimulatedDriver> emulator_;
  std::unique_ptr<ConsoleWindowSide> window_side_;
  EmulatorAreas emulator_areas_;
  CommandAreas command_areas_;
  ScreenCopy screen_;
  // what commands change in the coroutine's area, which stays as it is
  u16 message_box_mode_ = 0;
  u16 run_flags_ = 0;
  u32 watchdog_limit_ = 0;
  std::vector<u8> booted_memory_;  // target memory 0000-FFFF after the boot
};

}  // namespace fuzz_board
