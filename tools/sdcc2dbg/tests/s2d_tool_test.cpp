// The program sdcc2dbg as a user runs it: the files each option writes beside
// NAME, the exit status and message of every malformed or missing input
// (nothing written then), and the usage errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_types.h"
#include "platform/host/tests/scratch_dir.h"

namespace {

// An Intel HEX data record with its checksum.
std::string ihx_record(u16 address, const std::vector<u8>& data, u8 type = 0) {
  // The record's bytes in Intel HEX order: data length, the address's high byte then its low byte,
  // and the record type; the data and the checksum follow.
  std::vector<u8> bytes{u8(data.size()), u8(address >> 8), u8(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  u8 sum = 0;
  for (u8 b : bytes) sum = u8(sum + b);
  // The checksum is the two's complement of the byte sum, so all the record's bytes add up to 0
  // mod 256. For example, ihx_record(0x0200, {0xC9}) sums 01+02+00+00+C9 = CC, appends 34, and
  // gives ":01020000C934".
  bytes.push_back(u8(-sum));
  std::string line = ":";
  char hex[3];
  for (u8 b : bytes) {
    // A buffer of three holds two uppercase hex digits and the terminating NUL.
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line + "\n";
}

// A small program: start-up code at 0100h, the function f at 0200h.
const std::string kIhx = ihx_record(0x0100, {0xCD, 0x00, 0x02, 0x76}) + ihx_record(0x0200, {0x7D, 0x3C, 0xC9}) +
                         ":00000001FF\n";
// The trailing numbers are the 1-based line numbers that the replace and insert helpers and the
// expected "prog.cdb:N" positions refer to.
const std::vector<std::string> kCdb = {
    "M:prog",                                                             // 1
    "F:G$f$0_0$0({2}DF,SI:S),C,0,0,0,0,0",                                 // 2
    "S:Lprog.f$a$1_0$0({2}SI:S),R,0,0,[l,h]",                              // 3
    "T:Fprog$s[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)]",                          // 4
    "S:G$g$0_0$0({2}STs:S),E,0,0",                                         // 5
    "S:G$f$0_0$0({2}DF,SI:S),C,0,0",                                       // 6
    "L:G$f$0$0:200",                                                       // 7
    "L:XG$f$0$0:202",                                                      // 8
    "L:G$g$0_0$0:9100",                                                    // 9
    "L:C$prog.c$3$1_0$1:200",                                              // 10
};
// Four DEF lines after LOAD. The .sym expectations below show that s__CODE is dropped and the
// other names keep this order.
const std::string kNoi = "LOAD prog.ihx\nDEF _f 0x200\nDEF _g 0x9100\nDEF s__CODE 0x200\nDEF start 0x100\n";

// Every record, the last one too, gets its "\n". An unterminated last line is a separate failure
// case.
std::string lines(const std::vector<std::string>& records) {
  std::string text;
  for (const std::string& r : records) text += r + "\n";
  return text;
}

// The status stays -1 unless run() sees a normal exit.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

class ToolTest : public testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before any case runs if the scratch folder has no path.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // The program's files in the folder "in/".
  void place(const std::string& cdb = lines(kCdb), const std::string& ihx = kIhx, const std::string& noi = kNoi) {
    dir_.write("in/prog.cdb", cdb);
    dir_.write("in/prog.ihx", ihx);
    dir_.write("in/prog.noi", noi);
  }

  // Both streams go to files at the scratch root, outside "in/". Clearing "in/" between cases and
  // written() therefore never touch them. The single quotes keep spaces in the paths intact for
  // the shell.
  ToolRun run(const std::string& arguments) {
    const std::string command = "'" + std::string(SDCC2DBG_PATH) + "' " + arguments + " > '" + dir_.path() +
                                "/out.txt' 2> '" + dir_.path() + "/err.txt'";
    ToolRun r;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status. An exit by signal maps to -1, which matches none of the
    // expected statuses 0, 1 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = dir_.read("out.txt");
    r.err = dir_.read("err.txt");
    return r;
  }
  // name() is quoted for the command line. path() is unquoted, for filesystem calls and for
  // comparing with the paths in the messages.
  std::string name() const { return "'" + dir_.path() + "/in/prog'"; }
  std::string path(const std::string& file) const { return dir_.path() + "/in/" + file; }

  // The files any route writes, none of which a failed run may leave.
  std::vector<std::string> written() const {
    std::vector<std::string> out;
    // This is the union of what -a, -d, -s and -l produce, so any partial output of a failed run
    // shows up here.
    for (const char* f : {"prog.abs", "prog.d01", "prog.hex", "prog.sym", "prog.MAP", "prog.c.lin", "prog.lsi", "prog.lin"})
      if (dir_.exists(std::string("in/") + f)) out.push_back(f);
    return out;
  }

  ScratchDir dir_;
};

TEST_F(ToolTest, EachOptionWritesItsFilesBesideName) {
  const struct {
    const char* options;
    std::vector<std::string> files;
  } cases[] = {
      {"", {"prog.abs"}},  // -a is the default
      {"-a", {"prog.abs"}},
      {"-d", {"prog.d01"}},
      {"-s", {"prog.hex", "prog.sym", "prog.MAP", "prog.c.lin"}},
      {"-a -d -s", {"prog.abs", "prog.d01", "prog.hex", "prog.sym", "prog.MAP", "prog.c.lin"}},
      {"-l", {"prog.hex", "prog.lsi", "prog.lin"}},
      {"-ds", {"prog.d01", "prog.hex", "prog.sym", "prog.MAP", "prog.c.lin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // Clearing "in/" first means only this case's options can produce the files counted.
    std::filesystem::remove_all(dir_.path() + "/in");
    place();
    const ToolRun r = run(std::string(c.options) + " " + name());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected = c.files;
    // Both lists are sorted, so the order of the case's list and of written() does not matter.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got = written();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
  // the text route's files
  EXPECT_EQ(dir_.read("in/prog.hex"), kIhx);
  // The names and addresses come from kNoi, with CRLF line ends. Neither LOAD nor s__CODE appears.
  EXPECT_EQ(dir_.read("in/prog.sym"), "200 _f\r\n9100 _g\r\n100 start\r\n");
  EXPECT_EQ(dir_.read("in/prog.MAP"), "Module  <prog.c>  code base =0000  data base =0000\r\n");
  // The length argument is needed because the data contains NUL bytes, which would otherwise end
  // the string at its first byte.
  EXPECT_EQ(dir_.read("in/prog.c.lin"), std::string("\x00\x02\x03\x00", 4));
}

// NAME.MAP is not the linker's NAME.map, whatever the system's lookup of
// names without regard to case would take it for.
TEST_F(ToolTest, TheTextRoutesMapLeavesTheLinkersMapAlone) {
  place();
  // On a file system that ignores case, prog.map and prog.MAP are the same file. The check fails
  // there if the -s run overwrote the linker's map.
  dir_.write("in/prog.map", "the linker's map\n");
  const ToolRun r = run("-s " + name());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir_.read("in/prog.map"), "the linker's map\n");
  EXPECT_EQ(dir_.read("in/prog.MAP"), "Module  <prog.c>  code base =0000  data base =0000\r\n");
}

// Without a .noi, the public names come from the map's symbol lines.
TEST_F(ToolTest, WithoutTheSymbolListTheMapGivesThePublicNames) {
  place();
  // With no .noi, the tool has to fall back on prog.map for the public names.
  std::filesystem::remove(path("prog.noi"));
  // The map carries header lines, s__CODE with no module, and the compiler label G$f$0$0 at the
  // same address as _f. Only start and _f are expected in the .sym.
  dir_.write("in/prog.map",
             "Area                                    Addr        Size        Decimal Bytes (Attributes)\n"
             "      Value  Global                              Global Defined In Module\n"
             "      -----  --------------------------------   ------------------------\n"
             "     00000100  start                              crt0\n"
             "     00000200  s__CODE                          \n"
             "     00000200  G$f$0$0                            prog\n"
             "     00000200  _f                                 prog\n"
             "crt0.rel                                  [ crt0 ]\n");
  const ToolRun r = run("-s " + name());
  ASSERT_EQ(r.status, 0) << r.err;
  // Here the order follows the map (start before _f), not the .noi.
  EXPECT_EQ(dir_.read("in/prog.sym"), "100 start\r\n200 _f\r\n");
}

TEST_F(ToolTest, MalformedOrMissingInputsStopWithFileAndLineAndWriteNothing) {
  // Swaps the record on 1-based line `line` of kCdb. The error must then be reported at that same
  // line.
  const auto replace = [](std::size_t line, const std::string& record) {
    std::vector<std::string> records = kCdb;
    records[line - 1] = record;
    return lines(records);
  };
  // Inserts before 1-based line `line`, so the new record itself becomes that line and the rest
  // shift down by one.
  const auto insert = [](std::size_t line, const std::string& record) {
    std::vector<std::string> records = kCdb;
    records.insert(records.begin() + std::ptrdiff_t(line - 1), record);
    return lines(records);
  };
  std::string bad_checksum = kIhx;
  // Flips the low bit of the last character before the first newline, which is the first record's
  // second checksum digit. That record's bytes sum to 4A, its checksum is B6, and the flip makes
  // it B7. The digit stays a valid hex digit, so the failure is the checksum and not the digit
  // check.
  bad_checksum[bad_checksum.find('\n') - 1] ^= 1;
  const struct {
    const char* what;
    std::function<void()> prepare;
    const char* where;  // "FILE:LINE" as the message begins
    const char* says;   // a part of what it says
  } cases[] = {
      {"truncated symbol record", [&] { place(replace(3, "S:Lprog.f$a$1_0$0({2}SI:S),R,0")); }, "prog.cdb:3",
       "without its space"},
      {"record cut inside its type", [&] { place(replace(5, "S:G$g$0_0$0({2}STs:")); }, "prog.cdb:5", "no ')'"},
      {"function record without its fields", [&] { place(replace(2, "F:G$f$0_0$0({2}DF,SI:S)")); }, "prog.cdb:2",
       "without its space"},
      {"linker record without its address", [&] { place(replace(9, "L:G$g$0_0$0")); }, "prog.cdb:9",
       "without its address"},
      {"struct that contains itself",
       [&] { place(replace(4, "T:Fprog$s[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$me$0_0$0({4}STs:S),Z,0,0)]")); },
       "prog.cdb:4", "contains itself"},
      {"structs that contain each other by value",
       [&] {
         // A fresh copy, because this case both replaces and inserts.
         std::vector<std::string> records = kCdb;
         records[3] = "T:Fprog$s[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)({2}S:S$t$0_0$0({6}STt:S),Z,0,0)]";
         records.insert(records.begin() + 4, "T:Fprog$t[({0}S:S$s2$0_0$0({6}DA3d,STs:S),Z,0,0)]");
         place(lines(records));
       },
       "prog.cdb:4", "contains itself"},
      {"struct record cut before its ']'", [&] { place(replace(4, "T:Fprog$s[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)")); },
       "prog.cdb:4", "T:<scope>$<tag>[...]"},
      {"member record cut", [&] { place(replace(4, "T:Fprog$s[({0}S:S$x$0_0$0({2}SI:S),Z,0,0]")); }, "prog.cdb:4",
       "without its ')'"},
      {"record before the first module", [&] { place(insert(1, "S:G$h$0_0$0({2}SI:S),E,0,0")); }, "prog.cdb:1",
       "before the first module"},
      {"unknown record", [&] { place(insert(3, "Q:what")); }, "prog.cdb:3", "unknown record"},
      {"unknown base type", [&] { place(replace(5, "S:G$g$0_0$0({2}SQ:S),E,0,0")); }, "prog.cdb:5", "unknown base type"},
      {"address above FFFFF", [&] { place(replace(9, "L:G$g$0_0$0:109100")); }, "prog.cdb:9", "above FFFFF"},
      {"function that ends before it starts", [&] { place(replace(8, "L:XG$f$0$0:1F0")); }, "prog.cdb:8",
       "ends before it starts"},
      {"bad checksum", [&] { place(lines(kCdb), bad_checksum); }, "prog.ihx:1", "checksum"},
      {"record type 03", [&] { place(lines(kCdb), ihx_record(0, {0, 0, 0, 0}, 3) + ":00000001FF\n"); }, "prog.ihx:1",
       "record type"},
      {"not a hex digit", [&] { place(lines(kCdb), ":0X00000000\n"); }, "prog.ihx:1", "hex digit"},
      {"record longer than its length says", [&] { place(lines(kCdb), ":0101000000FE00\n"); }, "prog.ihx:1",
       "length"},
      {"no end record", [&] { place(lines(kCdb), ihx_record(0x0200, {0xC9})); }, "prog.ihx:1", "no end record"},
      {"DEF without its value", [&] { place(lines(kCdb), kIhx, "DEF _f\n"); }, "prog.noi:1", "without a name and a value"},
      {"missing debug records",
       [&] {
         // The folder exists with .ihx and .noi present, so only the .cdb is absent.
         place();
         std::filesystem::remove(path("prog.cdb"));
       },
       "prog.cdb", "cannot read: no such file; sdcc writes it when it links with --debug"},
      {"missing symbol list and map",
       [&] {
         place();
         // Without .noi and with no prog.map written, neither source of names exists.
         std::filesystem::remove(path("prog.noi"));
       },
       "prog.noi", "cannot read: no such file, nor "},
      {"missing program", [&] { place(); std::filesystem::remove(path("prog.ihx")); }, "prog.ihx",
       "cannot read: no such file; sdcc writes it when it links the program with -o prog.ihx"},
      {"debug records that are a folder",
       [&] {
         place();
         // The folder replaces the file at the same path, so the read fails with the folder
         // message rather than "no such file".
         std::filesystem::remove(path("prog.cdb"));
         std::filesystem::create_directory(path("prog.cdb"));
       },
       "prog.cdb", "cannot read: a folder, not a file"},
      // sdcc ends every line: an empty file, or a last line without its end,
      // was cut short (a number in it perhaps too: 20 for 200)
      {"empty symbol list", [&] { place(lines(kCdb), kIhx, ""); }, "prog.noi", "empty file"},
      {"empty debug records", [&] { place(""); }, "prog.cdb", "empty file: no module has C debug information"},
      {"empty program", [&] { place(lines(kCdb), ""); }, "prog.ihx", "empty file"},
      {"empty map beside the symbol list", [&] { place(); dir_.write("in/prog.map", ""); }, "prog.map", "empty file"},
      {"empty map without a symbol list",
       [&] {
         place();
         // With the .noi gone, the empty map is the only source of names and must be reported as
         // such.
         std::filesystem::remove(path("prog.noi"));
         dir_.write("in/prog.map", "");
       },
       "prog.map", "empty file"},
      {"debug records cut inside a number", [&] { place(lines(kCdb).substr(0, lines(kCdb).size() - 2)); },
       "prog.cdb:10", "last line without its line end"},
      {"symbol list cut inside a number", [&] { place(lines(kCdb), kIhx, kNoi.substr(0, kNoi.size() - 3)); },
       "prog.noi:5", "last line without its line end"},
      {"map cut inside a number",
       [&] {
         place();
         std::filesystem::remove(path("prog.noi"));
         dir_.write("in/prog.map", "     00000100  start                              crt0\n     00000");
       },
       "prog.map:2", "last line without its line end"},
  };
  // Every case runs with all three 16-bit routes (-a -d -s) at once, so a file written by any of
  // them before the failure would be caught.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_.path() + "/in");
    c.prepare();
    const ToolRun r = run("-a -d -s " + name());
    EXPECT_EQ(r.status, 1);
    // The message must begin with the program name and the full path of the faulty file, e.g.
    // "sdcc2dbg: <scratch>/in/prog.cdb:3: ".
    const std::string begins = "sdcc2dbg: " + path(c.where) + ": ";
    EXPECT_EQ(r.err.substr(0, begins.size()), begins) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    // Exactly one newline: the message is one line, and no warning or second error precedes it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Status 1 alone is not enough; the run also has to leave no output file behind.
    EXPECT_EQ(written(), std::vector<std::string>{});
  }
}

// A banked program (bank 1 at 1A000h, seen at A000h): -l lists the bank as a
// memory area and gives every address its physical one; the routes of
// 16-bit addresses refuse it and write nothing.
TEST_F(ToolTest, ABankedProgramGoesOnlyToTheListingRoute) {
  // The type-04 record sets the upper 16 address bits to 0001. The following record at A000
  // therefore loads at 1A000, and every record after it is offset the same way.
  const std::string ihx = ihx_record(0x0100, {0xCD, 0x00, 0xA0, 0x76}) + ihx_record(0x0000, {0x00, 0x01}, 4) +
                          ihx_record(0xA000, {0x7D, 0x3C, 0xC9}) + ":00000001FF\n";
  // The function and its line record sit at bank addresses above FFFF, while g stays at 16-bit
  // 9100.
  const std::string cdb = lines({"M:prog", "F:G$f$0_0$0({2}DF,SI:S),C,0,0,0,0,0", "S:G$g$0_0$0({2}SI:S),E,0,0",
                                 "L:G$f$0$0:1A000", "L:XG$f$0$0:1A002", "L:G$g$0_0$0:9100",
                                 "L:C$prog.c$3$1_0$1:1A001"});
  const std::string noi = "DEF _f 0x1A000\nDEF _g 0x9100\nDEF start 0x100\n";
  // "-al" checks that adding -l does not make -a accept the bank: any 16-bit route requested fails
  // the whole run.
  for (const char* option : {"-a", "-d", "-s", "-al"}) {
    SCOPED_TRACE(option);
    std::filesystem::remove_all(dir_.path() + "/in");
    place(cdb, ihx, noi);
    const ToolRun r = run(std::string(option) + " " + name());
    EXPECT_EQ(r.status, 1);
    // The message names the first address above 16 bits, 1A000, and points to -l.
    EXPECT_NE(r.err.find(": banked program (code or data at 1A000): "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("write it with -l"), std::string::npos) << r.err;
    EXPECT_EQ(written(), std::vector<std::string>{});
  }
  std::filesystem::remove_all(dir_.path() + "/in");
  place(cdb, ihx, noi);
  const ToolRun r = run("-l " + name());
  ASSERT_EQ(r.status, 0) << r.err;
  // The .hex copies the .ihx unchanged, the type-04 record included.
  EXPECT_EQ(dir_.read("in/prog.hex"), ihx);
  // Each symbol line gives the address as seen in the bank (A000), the name, and the physical
  // address (0001A000). Addresses below 10000 keep their own value.
  EXPECT_EQ(dir_.read("in/prog.lsi"),
            "LINK MAP\r\n"
            "CODE\t= 0100\r\n"
            "DATA\t= 9100\r\n"
            "BANK1\t= 0001A000-0001A002\r\n"
            "\tsize 00000003\r\n"
            "\t= A000\r\n"
            "0100\tstart\t00000100\r\n"
            "A000\tf_\t0001A000\r\n"
            "9100\tg_\t00009100\r\n"
            "9100\t@@g@i@S@prog.c@@@\t00009100\r\n"
            "A000\t@@f@Fi@S@prog.c@f@@\t0001A000\r\n"  // f has no variable of its own: itself
            "Gg@0@0@prog.c@i@\r\n");
  // the function's first instruction takes the line of its first record
  EXPECT_EQ(dir_.read("in/prog.lin"), "*    prog.c\r\nA000 3 (0001A000)\r\nA001 3 (0001A001)\r\n");
}

// Programs that sdcc built as users get them wrong: one module compiled
// without --debug and --data-loc forgotten converts with a warning on each,
// no module with --debug is refused; the object files tell a C module from
// the start-up, and without them the map's C names still tell it.
TEST_F(ToolTest, ProgramsBuiltWrongAreToldWhatIsWrong) {
  // Copies one prepared program's files: those named program plus "." and, if with_objects, every
  // .rel object file. rfind with position 0 acts as a starts-with test.
  const auto copy_program = [&](const std::string& program, bool with_objects) {
    std::filesystem::remove_all(dir_.path() + "/in");
    std::filesystem::create_directories(dir_.path() + "/in");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(S2D_PROGRAM_DIR) + "/" + program)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind(program + ".", 0) == 0 || (with_objects && entry.path().extension() == ".rel"))
        std::filesystem::copy_file(entry.path(), path(file));
    }
  };
  // The common prefix of the warning for the module without debug records. It is checked at the
  // very start of stderr.
  const std::string util = "module split_util has no C debug information (compiled without --debug): ";
  // The map warning's fixed part. Its range end depends on the program, so only the start is
  // matched.
  const std::string data = ": warning: variables at 8000-";
  const std::string stack = "(_DATA) lie over the monitor's stack 8000-807F of the Z80 board; link with --data-loc 0x9100";

  copy_program("split", true);
  ToolRun r = run("'" + path("split") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir_.exists("in/split.abs"));
  // rfind(..., 0) == 0 means stderr begins with the .cdb warning, so it comes before the map
  // warning.
  EXPECT_EQ(r.err.rfind("sdcc2dbg: " + path("split.cdb") + ": warning: " + util, 0), 0u) << r.err;
  // The first warning ends with "compile each module with --debug", and the map warning starts on
  // the very next line.
  EXPECT_NE(r.err.find("compile each module with --debug\nsdcc2dbg: " + path("split.map") + data), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(stack), std::string::npos) << r.err;
  // Two lines: the .cdb warning and the map warning, with the stack text on the map warning's
  // line. The start-up module gets no line of its own.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;  // crt0, assembled, is not named

  // without the object files the CPU, and so the board, is not sure
  copy_program("split", false);
  // Rerun without the .rel files. The expected stderr then has only the .cdb warning and no map
  // warning.
  r = run("'" + path("split") + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("sdcc2dbg: " + path("split.cdb") + ": warning: " + util, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  copy_program("bare", true);
  r = run("'" + path("bare") + "'");
  // When no module has debug records, the run fails. The message names each C module found.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sdcc2dbg: " + path("bare.cdb") +
                       ": empty file: no module has C debug information (split_main and split_util were compiled "
                       "without --debug); compile each module with --debug\n");
  // The refused program leaves no .abs behind.
  EXPECT_FALSE(dir_.exists("in/bare.abs"));
}

TEST_F(ToolTest, AWrongCommandLineShowsTheUsageAndWritesNothing) {
  place();
  // The cases are: no arguments, an unknown option, two names, an option without a name, and an
  // empty name.
  for (const std::string& arguments : {std::string(""), "-x " + name(), name() + " " + name(), std::string("-a"),
                                       std::string("-d ''")}) {
    SCOPED_TRACE(arguments);
    const ToolRun r = run(arguments);
    // Usage errors exit with 2, distinct from the 1 of bad input.
    EXPECT_EQ(r.status, 2);
    // Usage must be the start of stderr, before anything else.
    EXPECT_EQ(r.err.rfind("usage: sdcc2dbg [-a] [-d] [-s] [-l] NAME\n", 0), 0u) << r.err;
    EXPECT_EQ(written(), std::vector<std::string>{});
  }
}

}  // namespace
