// L of a loader-A debug file, from the command line to the next prompt, in a
// booted session (bench_session.h), as a program's debug file loads: its code,
// two bytes a line (LD A,n), written into target memory, and thousands of
// symbols, modules whose lines each stand at an address of their own,
// functions with nested blocks and frame variables, and struct, pointer,
// array and function types into the symbol database. The files are made by
// the tests' fixture writer.
// - BM_LoadDebugFileA: repeated loads of the 1.16 MB file in one session; the
//   time per load is the figure.
// - BM_FirstLoad/<modules>/<variables>: the first L of a session, each in a
//   process of its own started (fork and exec) and booted outside the timed region,
//   as a user starts the debugger and loads a program; the wall time of that
//   one L is the figure (manual time), "cpu_ms" its CPU time in that process
//   and "page_faults" the pages the process touched for the first time during
//   it (each a costly fault on a virtual machine).
//   /75/200 is the 1.16 MB file; the rows of 160 variables a module grow the
//   same modules from 1.14 to 4.6 MB, for the time per byte at each size
//   (past about 326 such modules the scopes outgrow their 16-bit count).
// Counters: "code_bytes" the bytes written to the target per load, "lines"
// the line records, "bytes" the file's size, "bytes_per_second" the file
// loaded per second; "symbols", "scopes" and "types" as the load left them
// (a load that stopped early shows fewer, and the first-load rows fail);
// "chunks" the symbol store's megabytes in use after a first load.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/bench_session.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_scopes.h"
#include "halv80/symbols/sym_store.h"
#include "halv80/symbols/sym_symbols.h"
#include "halv80/symbols/sym_types.h"
#include "halv80/symbols/tests/dbi_fixture.h"

namespace {

constexpr u32 kModules = 75;
constexpr u32 kStructsPerModule = 30;
constexpr u32 kSymbolsPerModule = 200;
constexpr u32 kFunctionsPerModule = 20;
constexpr u32 kLinesPerFunction = 8;
constexpr u32 kCodeStart = 0x0200;  // 2 bytes a line end below the monitor's area at 7F80h
constexpr u32 kLineBytes = 2;
constexpr u32 kModuleCodeBytes = kFunctionsPerModule * kLinesPerFunction * kLineBytes;
constexpr u32 kCodeBytes = kModules * kModuleCodeBytes;
static_assert(kCodeStart + kCodeBytes <= 0x7F80);
// The first-load rows' larger files load under -B8000 (8 chunks): the default
// symbol area does not hold the biggest of them.
constexpr u32 kFirstLoadChunkLimit = 8;

// The code of line `l` of a function: LD A,l.
std::string line_code(u32 l) { return std::string{'\x3E', char(l)}; }

// A file of `modules` modules with `variables` variable symbols each. Past
// the 75th module the code of module m lands where module m mod 75's does, so
// that every file's code fits in emulation memory below the monitor's area.
std::string big_d01(u32 modules = kModules, u32 variables = kSymbolsPerModule) {
  fixture::D01Writer w;
  u16 type = 100;
  for (u32 m = 0; m < modules; ++m) {
    u32 address = kCodeStart + m % kModules * kModuleCodeBytes;
    const std::string module = "MOD" + std::to_string(m);
    w.module_start(module);
    const u16 first_type = type;
    for (u32 s = 0; s < kStructsPerModule; ++s) {
      std::vector<fixture::D01Member> members;
      for (u32 i = 0; i < 8; ++i) members.push_back({i * 2, "field" + std::to_string(i), u16(i % 2 ? 4 : 1)});
      const u16 base = type;
      w.type_struct(type++, "record" + std::to_string(s), 16, members);
      w.type_pointer(type++, base);
    }
    w.type_function(type++, 4, 2);
    const u16 function_type = u16(type - 1);
    for (u32 s = 0; s < variables; ++s)
      w.symbol(2, 2, 0x9100 + s * 2, module + "_variable_" + std::to_string(s),
               u16(first_type + s % (2 * kStructsPerModule)));
    w.address(address);
    for (u32 f = 0; f < kFunctionsPerModule; ++f) {
      const std::string name = module + "_function_" + std::to_string(f);
      w.symbol(1, 1, address, name, function_type);
      w.line(u16(f * 20 + 1), true)
          .function(name, {{7, 4, "first", 4},
                           {7, 6, "second", first_type},
                           {7, 0xFFFFFFFE, "count", 4},
                           {7, 0xFFFFFFFC, "item", u16(first_type + 1)},
                           {4, 0x9000, "local_static", 4},
                           {7, 0xFFFFFFFA, "flags", 1}});
      w.code(line_code(0));
      w.block_begin({{7, 0xFFFFFFF8, "inner", 4}, {7, 0xFFFFFFF6, "other", 1}});
      for (u32 l = 1; l < kLinesPerFunction; ++l) w.line(u16(f * 20 + 1 + l)).code(line_code(l));
      w.block_end().block_end();
      address += kLineBytes * kLinesPerFunction;
    }
    w.module_end();
  }
  return w.end().bytes();
}

void BM_LoadDebugFileA(benchmark::State& state) {
  BenchSession s;
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // as the start-up switch -XI leaves them
  Sw.ToolchainKind = 3;
  std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
  const std::string bytes = big_d01();
  std::ofstream(std::filesystem::current_path() / "big.d01", std::ios::binary) << bytes;

  // one load checked before the timing: everything arrived
  s.Type("L big");
  if (!s.Ok() || SymModules.ModuleCount != kModules ||
      Sym.Count != kModules * (kSymbolsPerModule + kFunctionsPerModule) || Types.SlotCount == 0 ||
      SymScopes.ScopeCount == 0) {
    state.SkipWithError("L did not load the whole file");
    return;
  }
  // the code in target memory, and each line at an address of its own
  std::string code(kCodeBytes, '\0');
  s.PeekTarget(kCodeStart, std::span<u8>(reinterpret_cast<u8*>(code.data()), code.size()));
  for (u32 at = 0; at < kCodeBytes; at += kLineBytes) {
    const u32 l = at / kLineBytes % kLinesPerFunction;
    const u32 f = at / kLineBytes / kLinesPerFunction % kFunctionsPerModule;
    u16 line = 0;
    if (code.compare(at, kLineBytes, line_code(l)) != 0 || !sym_line_from_address(kCodeStart + at, line) ||
        line != f * 20 + 1 + l) {
      state.SkipWithError("L did not put the code and its lines where the file has them");
      return;
    }
  }
  for (auto _ : state) s.Type("L big");
  state.counters["code_bytes"] = kCodeBytes;
  state.counters["bytes"] = double(bytes.size());
  state.counters["bytes_per_second"] = benchmark::Counter(double(bytes.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["symbols"] = Sym.Count;
  state.counters["lines"] = double(kModules * kFunctionsPerModule * kLinesPerFunction);
  state.counters["scopes"] = SymScopes.ScopeCount;
  state.counters["types"] = Types.SlotCount;
}
BENCHMARK(BM_LoadDebugFileA)->UseRealTime()->Unit(benchmark::kMillisecond);

// What one first load in a process of its own reports back.
struct FirstLoad {
  u32 ok = 0;  // 1: booted, loaded, and everything arrived
  double wall_s = 0, cpu_s = 0;
  u32 symbols = 0, scopes = 0, types = 0, modules = 0, chunks = 0;
  long page_faults = 0;  // the process's minor faults during the load
};

constexpr const char* kFirstLoadSwitch = "--first-load";

long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The new process: boots a session, copies the file into its folder, and
// times its one L. The process was started from nothing (exec), so the load
// meets the heap and the symbol store as a new debugger process has them.
FirstLoad first_load_in_this_process(const char* file, u32 modules, u32 variables) {
  FirstLoad r;
  BenchSession s;
  if (!s.error.empty()) return r;
  // as the start-up switches -XI -B8000 leave them
  Sw.ToolchainKind = 3;
  std::snprintf(Sw.DefaultSourceExtension, sizeof Sw.DefaultSourceExtension, ".C");
  Sw.SymbolBlockLimit = kFirstLoadChunkLimit;
  std::error_code ec;
  if (!std::filesystem::copy_file(file, std::filesystem::current_path() / "big.d01", ec)) return r;
  const long faults0 = minor_faults();
  const double cpu0 = cpu_seconds();
  const auto wall0 = std::chrono::steady_clock::now();
  s.Type("L big");
  r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  r.cpu_s = cpu_seconds() - cpu0;
  r.page_faults = minor_faults() - faults0;
  r.symbols = Sym.Count;
  r.scopes = SymScopes.ScopeCount;
  r.types = Types.SlotCount;
  r.modules = SymModules.ModuleCount;
  r.chunks = SymStore.ChunkCount;
  r.ok = s.Ok() && r.modules == modules && r.symbols == modules * (variables + kFunctionsPerModule) &&
         r.types != 0 && r.scopes != 0;
  return r;
}

// argv: the switch, the file, modules, variables, the pipe's descriptor.
int first_load_main(char** argv) {
  const FirstLoad r = first_load_in_this_process(argv[2], u32(std::atoi(argv[3])), u32(std::atoi(argv[4])));
  return write(std::atoi(argv[5]), &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1;
}

// Starts this program anew for one first load and waits for its report.
bool first_load_in_new_process(const std::string& file, u32 modules, u32 variables, FirstLoad& r) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const std::string m = std::to_string(modules), v = std::to_string(variables), fd = std::to_string(fds[1]);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const char* args[] = {"bench_debug_load", kFirstLoadSwitch, file.c_str(), m.c_str(), v.c_str(), fd.c_str(), nullptr};
    execv("/proc/self/exe", const_cast<char**>(args));
    _exit(127);
  }
  close(fds[1]);
  const bool got = child > 0 && read(fds[0], &r, sizeof r) == ssize_t(sizeof r);
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FirstLoad(benchmark::State& state) {
  const u32 modules = u32(state.range(0));
  const u32 variables = u32(state.range(1));
  ScratchDir dir;
  const std::string file = dir.path() + "/big.d01";
  std::size_t size = 0;
  {
    const std::string bytes = big_d01(modules, variables);
    size = bytes.size();
    std::ofstream(file, std::ios::binary) << bytes;
  }
  FirstLoad last;
  double cpu_total = 0, faults_total = 0;
  for (auto _ : state) {
    FirstLoad r;
    if (!first_load_in_new_process(file, modules, variables, r) || !r.ok) {
      state.SkipWithError("the first L did not load the whole file");
      return;
    }
    state.SetIterationTime(r.wall_s);
    cpu_total += r.cpu_s;
    faults_total += double(r.page_faults);
    last = r;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu_total * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["page_faults"] = benchmark::Counter(faults_total, benchmark::Counter::kAvgIterations);
  state.counters["code_bytes"] = double(modules * kModuleCodeBytes);
  state.counters["bytes"] = double(size);
  state.counters["bytes_per_second"] = benchmark::Counter(double(size), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["symbols"] = last.symbols;
  state.counters["lines"] = double(modules * kFunctionsPerModule * kLinesPerFunction);
  state.counters["scopes"] = last.scopes;
  state.counters["types"] = last.types;
  state.counters["chunks"] = last.chunks;
}
BENCHMARK(BM_FirstLoad)
    ->Args({75, 200})
    ->Args({80, 160})
    ->Args({160, 160})
    ->Args({320, 160})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string_view(argv[1]) == kFirstLoadSwitch) return first_load_main(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
