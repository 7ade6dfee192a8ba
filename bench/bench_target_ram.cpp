// RD or L of a 16 KB program placed at 8000h, from the command line to the next
// prompt, in a booted session (bench_session.h). Target RAM lies outside the
// emulation memory, so every byte goes to the target through the monitor's
// block-write request over the channel, as a program's code in RAM loads.
// /0 reads an Intel HEX file of 16-byte records, /1 a binary file given the
// address, and /2 is L of a loader-A debug file whose code is the same
// program in source lines of two bytes each, a code record per line, which
// the loader gathers into block writes of up to 4,096 bytes. The
// time per command is the figure; "code_bytes" counts the bytes
// written to the target per RD and "bytes_per_second" those bytes per second
// of wall time. The program is checked in target memory before and after the
// timing, so that an RD that stopped early fails the row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "bench/bench_session.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/symbols/tests/dbi_fixture.h"

namespace {

constexpr u32 kProgramStart = 0x8000;
constexpr u32 kProgramBytes = 16 * 1024;
constexpr u32 kHexRecordBytes = 16;

std::string program_image() {
  std::string image(kProgramBytes, '\0');
  for (u32 i = 0; i < kProgramBytes; ++i) image[i] = char(i * 7 + i / 256 + 3);
  return image;
}

std::string intel_hex(const std::string& image) {
  std::string out;
  char text[16];
  for (u32 at = 0; at < image.size(); at += kHexRecordBytes) {
    const u32 address = kProgramStart + at;
    u8 sum = u8(kHexRecordBytes + (address >> 8) + address);
    std::snprintf(text, sizeof text, ":%02X%04X00", unsigned(kHexRecordBytes), unsigned(address));
    out += text;
    for (u32 i = 0; i < kHexRecordBytes; ++i) {
      const u8 b = u8(image[at + i]);
      sum = u8(sum + b);
      std::snprintf(text, sizeof text, "%02X", unsigned(b));
      out += text;
    }
    std::snprintf(text, sizeof text, "%02X\r\n", unsigned(u8(-sum)));
    out += text;
  }
  return out + ":00000001FF\r\n";
}

// One module whose 8,192 lines each carry two bytes of the program.
std::string debug_file(const std::string& image) {
  constexpr u32 kLineBytes = 2;
  fixture::D01Writer w;
  w.module_start("PROG");
  w.symbol(1, 1, kProgramStart, "main", 0);
  w.address(kProgramStart);
  for (u32 at = 0; at < image.size(); at += kLineBytes) w.line(u16(at / kLineBytes + 1)).code(image.substr(at, kLineBytes));
  w.module_end();
  return w.end().bytes();
}

bool program_in_target(BenchSession& s, const std::string& image) {
  std::string got(image.size(), '\0');
  s.PeekTarget(kProgramStart, std::span<u8>(reinterpret_cast<u8*>(got.data()), got.size()));
  return got == image;
}

void BM_ProgramIntoTargetRam(benchmark::State& state) {
  BenchSession s;
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const std::string image = program_image();
  const auto folder = std::filesystem::current_path();
  const char* command = "";
  switch (state.range(0)) {
    case 0:
      std::ofstream(folder / "prog.hex", std::ios::binary) << intel_hex(image);
      command = "RD prog.hex";
      break;
    case 1:
      std::ofstream(folder / "prog.bin", std::ios::binary) << image;
      command = "RD prog.bin,8000";
      break;
    default:
      // as the start-up switch -XI leaves them
      Sw.ToolchainKind = 3;
      std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
      std::ofstream(folder / "prog.d01", std::ios::binary) << debug_file(image);
      command = "L prog";
      break;
  }

  s.Type("F 8000,BFFF,0");  // target RAM cleared, so that the check sees the RD's bytes
  s.Type(command);
  if (!s.Ok() || !program_in_target(s, image)) {
    state.SkipWithError("the command did not place the program at 8000h");
    return;
  }
  for (auto _ : state) s.Type(command);
  if (!program_in_target(s, image)) state.SkipWithError("the program was not in target RAM after the timing");
  state.counters["code_bytes"] = kProgramBytes;
  state.counters["bytes_per_second"] =
      benchmark::Counter(kProgramBytes, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProgramIntoTargetRam)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
