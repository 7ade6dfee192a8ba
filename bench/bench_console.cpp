// A step typed at the console, as a user's session gets it: the console
// window side of halv80c, set up as the program sets itself up, with its
// command lines coming through a pipe and its standard output going into a
// pipe that a thread of its own drains (as a terminal or a program reading the
// session would), through the program's own buffered output. Each iteration
// types a batch of "T" lines; the target steps through a small loop in target
// memory on the board beside the host at full speed. The history ring is full,
// as a user's saved state brings it.
// "steps/s" counts the steps of the batches per wall-clock second; each batch
// is checked against the loop's state (A counts the rounds, PC the place in
// the loop) and against the session's output (one program-counter row per
// step).
// "out bytes/step" is what the pipe carried per step.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "halv80/console/console_window_side.h"
#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/con_editor.h"
#include "halv80/engine/emu_startup.h"
#include "halv80/engine/engine_state.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_host.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/symbols/sym_state_file.h"
#include "platform/device/dev_driver.h"
#include "platform/device/dev_sim_driver.h"
#include "platform/host/host_input.h"
#include "platform/host/host_output.h"
#include "platform/host/tests/scratch_dir.h"
#include "rz7bios/rz7bios.h"

#ifndef HALV80_DATA_DIR
#error "HALV80_DATA_DIR names the folder of the built data files"
#endif

namespace {

constexpr u16 kStack = 0x9000;  // target RAM

// 0100 INC A; NOP; NOP; 0103 NOP; JR 0100: A counts the rounds.
constexpr u16 kLoopStart = 0x0100;
constexpr u8 kCountingLoop[] = {0x3C, 0x00, 0x00, 0x00, 0x18, 0xFA};
constexpr u16 kLoopInstructions = 5;

// Distinct lines put into the history before the steps: more than its ring
// holds.
constexpr int kHistoryLines = 400;

// Every step shows the code at the program counter on a row that begins so.
constexpr std::string_view kPcRow = "=> ";

// Standard output into a pipe while it lives, drained by a thread that counts
// the bytes and the rows beginning with kPcRow; standard output is given
// back by End().
class DrainedOutput {
 public:
  DrainedOutput() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    read_end_ = fds[0];
    drainer_ = std::thread([this] { Drain(); });
  }
  ~DrainedOutput() { End(); }
  DrainedOutput(const DrainedOutput&) = delete;
  DrainedOutput& operator=(const DrainedOutput&) = delete;

  bool Ok() const { return read_end_ >= 0; }
  // Standard output back; the pipe's last writer gone, the drainer ends.
  void End() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    drainer_.join();
    close(read_end_);
  }
  u64 Bytes() const { return bytes_; }
  u64 Rows() const { return rows_; }

 private:
  void Drain() {
    char buffer[65536];
    std::size_t matched = 0;  // bytes of kPcRow matched at the start of the current line
    for (;;) {
      const ssize_t n = read(read_end_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes_ += u64(n);
      for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
          matched = 0;
        } else if (matched < kPcRow.size()) {
          matched = c == kPcRow[matched] ? matched + 1 : kPcRow.size() + 1;
          if (matched == kPcRow.size()) ++rows_;
        }
      }
    }
  }

  int saved_ = -1;
  int read_end_ = -1;
  std::thread drainer_;
  std::atomic<u64> bytes_{0};
  std::atomic<u64> rows_{0};
};

// The lines of `text` through a pipe, as the console reads its input; null
// when the pipe could not be made. The text fits the pipe's buffer.
std::unique_ptr<HostInput> piped_input(std::string_view text) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  bool written = true;
  for (std::size_t at = 0; written && at < text.size();) {
    const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
    written = n > 0;
    if (written) at += std::size_t(n);
  }
  close(fds[1]);
  std::unique_ptr<HostInput> input = written ? HostInput::FromFile("/dev/fd/" + std::to_string(fds[0])) : nullptr;
  close(fds[0]);
  return input;
}

// The state after `steps` single steps from the loop's start with A at 0.
bool stepped_as_expected(u64 steps) {
  const u64 rounds = (steps + kLoopInstructions - 1) / kLoopInstructions;
  return u8(Run.Regs.af >> 8) == u8(rounds) && Run.Regs.pc == kLoopStart + steps % kLoopInstructions;
}

// A console session set up as halv80c sets itself up, in a scratch folder
// with the board's data files; the benchmark's runs share it. `error` is
// empty when the debugger started.
class ConsoleSession {
 public:
  ConsoleSession() : out_(&output_) {
    std::error_code ec;
    for (const char* name : {"qqn80.cfg", "MON80.QQN", "rz7_00.hwf"})
      if (!std::filesystem::copy_file(std::filesystem::path(HALV80_DATA_DIR) / name,
                                      std::filesystem::path(dir_.path()) / name, ec)) {
        error = "cannot copy the data files";
        return;
      }
    previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    setenv("HALV80_REGISTRY_DIR", (dir_.path() + "/registry").c_str(), 1);
    if (!emulator_.Install("bench_console")) {
      error = "the driver did not install";
      return;
    }
    reset_engine_state();
    std::snprintf(Sw.ProgramFolder, sizeof Sw.ProgramFolder, "%s", dir_.system_path().c_str());
    if (sup_init_bios_work_area() != 0) {
      error = "the emulator's driver did not open";
      return;
    }
    Links.emulator_startup = emu_startup;
    sym_install_links();
    window_side_ = std::make_unique<ConsoleWindowSide>(out_);
    window_side_->Start(" ");  // the start-up line without options or arguments
    if (window_side_->Closed()) {
      error = "the debugger did not start: " + window_side_->LastBox();
      return;
    }
    // the history ring full, as a user's sessions before leave it in the
    // saved-state file: each typed line is kept in it
    for (int i = 0; i < kHistoryLines; ++i) hist_add("D " + std::to_string(i));
    // the loop, with the program counter at its start and A at 0
    Run.Regs.sp = kStack;
    tgt_write_block(kCountingLoop, kLoopStart);
    Run.Regs.pc = kLoopStart;
    Run.Regs.af = 0;
  }
  ~ConsoleSession() {
    if (window_side_) window_side_->Finish();
    window_side_.reset();
    cmd_exit_cleanup();
    _NT_setbioswork(nullptr);
    reset_engine_state();
    out_.flush();
    if (!previous_dir_.empty()) std::filesystem::current_path(previous_dir_);
    unsetenv("HALV80_REGISTRY_DIR");
  }
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Types the lines of `text` through a pipe; false when the pipe could not
  // be made or the debugger closed.
  bool Type(std::string_view text) {
    const std::unique_ptr<HostInput> input = piped_input(text);
    if (!input) return false;
    window_side_->Run(*input);
    return !window_side_->Closed();
  }
  // What the session printed is written out.
  void Flush() { out_.flush(); }

  std::string error;
  u64 steps = 0;  // steps made since the loop was put in place

 private:
  ScratchDir dir_;
  std::filesystem::path previous_dir_;
  DevProgramEmulator emulator_;
  HostOutput output_;  // halv80c's standard output, buffered
  std::ostream out_;
  std::unique_ptr<ConsoleWindowSide> window_side_;
};

std::unique_ptr<ConsoleSession> Session;  // made by the first run, ended by main

// `lines` lines of "T" per iteration, typed into the console side.
void BM_ConsoleTrace(benchmark::State& state) {
  const std::size_t lines = std::size_t(state.range(0));
  std::string batch;
  for (std::size_t i = 0; i < lines; ++i) batch += "T\n";
  DrainedOutput drained;
  if (!drained.Ok()) {
    state.SkipWithError("no output pipe");
    return;
  }
  if (!Session) Session = std::make_unique<ConsoleSession>();
  ConsoleSession& s = *Session;
  std::string error = s.error;
  // the output of the start-up (no program-counter row) before the first batch
  s.Flush();
  u64 steps = 0;
  for (auto _ : state) {
    if (!error.empty()) break;
    if (!s.Type(batch)) {
      error = "the batch was not typed";
      break;
    }
    steps += lines;
    s.steps += lines;
    if (!stepped_as_expected(s.steps)) error = "T did not step through the loop as expected";
  }
  s.Flush();
  drained.End();  // the pipe drained
  if (error.empty() && drained.Rows() != steps)
    error = "the output shows another number of steps than were made";
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.counters["steps/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
  state.counters["out bytes/step"] = benchmark::Counter(steps ? double(drained.Bytes()) / double(steps) : 0.0);
}
BENCHMARK(BM_ConsoleTrace)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // what the session prints as it ends is no part of the report
  std::fflush(stdout);
  if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDOUT_FILENO);
  Session.reset();
  return 0;
}
