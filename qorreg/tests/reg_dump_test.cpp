#include "qorreg/reg_dump.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/dev_driver.h"
#include "platform/host/tests/scratch_dir.h"
#include "qorreg/tests/resource_bytes.h"

#ifndef QORREG_GOLDEN_DIR
#error "QORREG_GOLDEN_DIR names the folder of the golden outputs"
#endif
#ifndef QORREG_PATH
#error "QORREG_PATH names the built program"
#endif

namespace {

using namespace std::literals;

TEST(RegNames, KeywordsMatchAnywhereInAnyCaseButNotAcrossADoubleByteCharacter) {
  const struct {
    const char* name;
    bool matches;
  } cases[] = {
      {"QOR", true},
      {"Software\\qor", true},
      {"xRz7If0", true},
      {"wq5ifx", true},
      {"QO", false},
      {"RZ7 IF", false},
      {"", false},
      {"\x83\x51OR", false},       // the 'Q' is the second half of a double-byte character
      {"\x83\x40QOR", true},       // after a double-byte character
      {"QOR\x82", true},           // a lead byte at the end is one unit
      {"\x82qor", false},          // the lead byte takes the 'q' as its second half
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(reg_name_matches(c.name), c.matches);
  }
  EXPECT_TRUE(reg_contains_nocase("ab\x83\x40" "cd", "B\x83\x40" "C"));
  EXPECT_FALSE(reg_contains_nocase("ab\x83\x40" "cd", "B\x83\x60" "C"));  // a second half is never case-folded
}

// Sets or removes an environment variable for the life of the object.
class EnvOverride {
 public:
  EnvOverride(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvOverride() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A registry store of the test's own.
class RegDumpTest : public testing::Test {
 protected:
  std::string folder() const { return dir_.path() + "/registry"; }

  void set(HostRegRoot root, std::string_view path, std::string_view name, u32 type, std::span<const u8> data) {
    HostRegKey* key = nullptr;
    ASSERT_EQ(host_reg_create_key(root, path, key), kHostRegOk);
    EXPECT_EQ(host_reg_set_value(key, name, type, data), kHostRegOk);
    host_reg_close_key(key);
  }
  void set(HostRegRoot root, std::string_view path, std::string_view name, u32 type, std::string_view data) {
    set(root, path, name, type, std::span(reinterpret_cast<const u8*>(data.data()), data.size()));
  }
  void make_key(HostRegRoot root, std::string_view path) {
    HostRegKey* key = nullptr;
    ASSERT_EQ(host_reg_create_key(root, path, key), kHostRegOk);
    host_reg_close_key(key);
  }
  // The dump's output and result.
  std::pair<std::string, int> dump() {
    std::string out;
    std::string faults;
    const int status = reg_dump_main(out, faults);
    EXPECT_EQ(faults, "");
    return {out, status};
  }

  // The program run as a user runs it, with `arguments` (shell words), on
  // the store `store`, standard output to `output` (the file out.txt when
  // empty) and standard error to err.txt: its exit status.
  int run_program(const std::string& arguments, const std::string& store, const std::string& output = "") {
    std::filesystem::remove(dir_.path() + "/out.txt");
    const std::string to = output.empty() ? dir_.path() + "/out.txt" : output;
    const std::string command = "HALV80_REGISTRY_DIR='" + store + "' " + QORREG_PATH + " " + arguments + " >'" + to +
                                "' 2>'" + dir_.path() + "/err.txt'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }

  ScratchDir dir_;
  EnvOverride store_{"HALV80_REGISTRY_DIR", folder()};
};

// A store that isn't there is no empty registry: the dump names the folder
// it looked for, the variable that named it and why it can't be read, after
// the banner alone, and fails.
TEST_F(RegDumpTest, AStoreThatIsNotThereIsNamedWithWhy) {
  const std::string file = dir_.path() + "/plain-file";
  dir_.write("plain-file", "");
  const struct {
    const char* what;
    std::optional<std::string> own, xdg, home;
    std::string fault;
  } cases[] = {
      {"no variable names a folder", std::nullopt, std::nullopt, std::nullopt,
       "no registry store: none of HALV80_REGISTRY_DIR, XDG_CONFIG_HOME and HOME is set to name its folder\n"},
      {"the named folder does not exist", folder(), std::nullopt, std::nullopt,
       "registry store " + folder() + " (from HALV80_REGISTRY_DIR): No such file or directory\n"},
      {"the named folder is a file", file, std::nullopt, std::nullopt,
       "registry store " + file + " (from HALV80_REGISTRY_DIR): not a folder\n"},
      {"the configuration folder's store", std::nullopt, dir_.path() + "/config", std::nullopt,
       "registry store " + dir_.path() + "/config/halv80/registry (from XDG_CONFIG_HOME): No such file or directory\n"},
      {"the home folder's store", std::nullopt, std::nullopt, dir_.path(),
       "registry store " + dir_.path() + "/.config/halv80/registry (from HOME): No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnvOverride own("HALV80_REGISTRY_DIR", c.own);
    EnvOverride xdg("XDG_CONFIG_HOME", c.xdg);
    EnvOverride home("HOME", c.home);
    std::string out;
    std::string faults;
    EXPECT_EQ(reg_dump_main(out, faults), -1);
    EXPECT_EQ(out, "QUENDAR Registry check by QOR Ver 1.0");
    EXPECT_EQ(faults, c.fault);
  }
}

// A store whose folder holds no entries is one no debugger has started with:
// named with why, after the banner alone, and the run fails. A store with
// entries, none of them the maker's, lists nothing and succeeds.
TEST_F(RegDumpTest, AStoreWithNoEntriesIsNamedAndFails) {
  const std::string empty = "halv80 registry 2\n";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // below the store's folder
  } cases[] = {
      {"an empty folder", {}},
      {"files that are not the store's", {{"notes.txt", "QOR\n"}, {"sub/HKEY_USERS.txt", empty}}},
      {"store files without keys", {{"HKEY_LOCAL_MACHINE.txt", empty}, {"HKEY_USERS.txt", empty + "\n[]\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    for (const auto& [name, text] : c.files) dir_.write("registry/" + name, text);
    std::string out;
    std::string faults;
    EXPECT_EQ(reg_dump_main(out, faults), -1);
    EXPECT_EQ(out, "QUENDAR Registry check by QOR Ver 1.0");
    EXPECT_EQ(faults, "registry store " + folder() +
                          " (from HALV80_REGISTRY_DIR): holds no entries; the driver's setup has not been run with it"
                          " (halv80 and halv80c write the driver's entries when they start)\n");
  }
  make_key(HostRegRoot::Users, ".DEFAULT");  // a key without values is an entry
  EXPECT_EQ(dump(), std::pair(std::string("QUENDAR Registry check by QOR Ver 1.0"), 0));
  set(HostRegRoot::CurrentUser, "Software\\Other", "Unrelated", kHostRegString, std::string_view("no", 3));
  EXPECT_EQ(dump(), std::pair(std::string("QUENDAR Registry check by QOR Ver 1.0"), 0));
}

// The folder the other programs write the store in, named in Japanese
// characters, with a blank and with characters whose CP932 second byte is
// 0x5C ("\"), is where the dump reads it, and the folder's name in a
// message is the one the user wrote (UTF-8).
TEST_F(RegDumpTest, AStoreInAFolderNamedInJapaneseWithABlankIsReadWhereItWasWritten) {
  const std::string named = dir_.path() + "/日本 表ソ/レジストリ";
  EnvOverride store("HALV80_REGISTRY_DIR", named);
  std::string out;
  std::string faults;
  EXPECT_EQ(reg_dump_main(out, faults), -1);
  EXPECT_EQ(faults, "registry store " + named + " (from HALV80_REGISTRY_DIR): No such file or directory\n");

  ASSERT_TRUE(dev_install_driver_parameters(0x300, 0));  // as halv80 and halv80c do when they start
  set(HostRegRoot::CurrentUser, "Software\\QOR", "PRJ", kHostRegString, std::string_view("a.qpj", 6));
  EXPECT_TRUE(std::filesystem::is_regular_file(named + "/HKEY_LOCAL_MACHINE.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(named + "/HKEY_CURRENT_USER.txt"));
  const auto [listing, status] = dump();
  EXPECT_EQ(status, 0);
  EXPECT_NE(listing.find("\nHKCU\\Software\\QOR\nREG_SZ     [PRJ] = [a.qpj]"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\nREG_DWORD  [IF_addr] = [00000300]"), std::string::npos) << listing;

  // a damaged file of that store is named with its folder as written
  dir_.write("日本 表ソ/レジストリ/HKEY_USERS.txt", "not a store\n");
  out.clear();
  faults.clear();
  EXPECT_EQ(reg_dump_main(out, faults), 1);
  EXPECT_EQ(faults, "HKU: " + named + "/HKEY_USERS.txt: line 1: first line is not the store's header\n");
}

// A store file that can't be read is named, its root skipped, the other
// roots listed, and the run fails.
TEST_F(RegDumpTest, AStoreFileThatCantBeReadIsNamedAndItsRootSkipped) {
  set(HostRegRoot::CurrentUser, "Software\\QOR", "PRJ", kHostRegString, std::string_view("a.qpj", 6));
  dir_.write("registry/HKEY_LOCAL_MACHINE.txt", "not a store\n");
  std::string out;
  std::string faults;
  EXPECT_EQ(reg_dump_main(out, faults), 1);
  EXPECT_EQ(out, "QUENDAR Registry check by QOR Ver 1.0\nHKCU\\Software\\QOR\nREG_SZ     [PRJ] = [a.qpj]");
  EXPECT_TRUE(faults.starts_with("HKLM: ")) << faults;
  EXPECT_NE(faults.find("HKEY_LOCAL_MACHINE.txt"), std::string::npos) << faults;
}

// The program as a user runs it: the listing on standard output, each fault
// on a line of its own on standard error, and the status.
TEST_F(RegDumpTest, TheProgramNamesWhatItCouldNotReadAndFails) {
  const std::string japanese = dir_.path() + "/日本 表ソ";
  const std::string empty = dir_.path() + "/empty";
  const std::string banner = "QUENDAR Registry check by QOR Ver 1.0";
  const std::string unwritten = "qorreg: cannot write the listing: No space left on device\n";
  const struct {
    const char* what;
    std::string store;
    const char* output;  // where standard output goes: the file out.txt unless named
    int status;
    std::string out, err;
  } cases[] = {
      {"a store that is not there", "/nonexistent/x", nullptr, 255, banner + "\n",
       "qorreg: registry store /nonexistent/x (from HALV80_REGISTRY_DIR): No such file or directory\n"},
      {"a damaged store file", folder(), nullptr, 1, banner + "\n",
       "qorreg: HKLM: " + folder() + "/HKEY_LOCAL_MACHINE.txt: line 1: first line is not the store's header\n"},
      {"a store that holds no entries", empty, nullptr, 255, banner + "\n",
       "qorreg: registry store " + empty + " (from HALV80_REGISTRY_DIR): holds no entries; the driver's setup has "
       "not been run with it (halv80 and halv80c write the driver's entries when they start)\n"},
      {"a store in a folder named in Japanese with a blank", japanese, nullptr, 0,
       banner + "\nHKCU\\Software\\QOR\nREG_SZ     [PRJ] = [a.qpj]\n", ""},
      {"a listing to a full device", japanese, "/dev/full", 2, "", unwritten},
      {"a listing and a fault to a full device", folder(), "/dev/full", 1, "",
       "qorreg: HKLM: " + folder() + "/HKEY_LOCAL_MACHINE.txt: line 1: first line is not the store's header\n" +
           unwritten},
  };
  dir_.write("registry/HKEY_LOCAL_MACHINE.txt", "not a store\n");
  std::filesystem::create_directories(empty);
  {
    EnvOverride store("HALV80_REGISTRY_DIR", japanese);
    set(HostRegRoot::CurrentUser, "Software\\QOR", "PRJ", kHostRegString, std::string_view("a.qpj", 6));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run_program("", c.store, c.output ? c.output : ""), c.status);
    EXPECT_EQ(dir_.read("out.txt"), c.out);
    EXPECT_EQ(dir_.read("err.txt"), c.err);
  }
}

// -h and --help print the usage on standard output, without reading the
// store; any other argument is refused with the usage on standard error.
TEST_F(RegDumpTest, TheProgramTakesNoArgumentButHelp) {
  const struct {
    const char* arguments;
    int status;
    const char* refused;  // the line before the usage on standard error; null: the usage goes out
  } cases[] = {
      {"-h", 0, nullptr},
      {"--help", 0, nullptr},
      {"list --help", 0, nullptr},  // asked for anywhere
      {"-x", 2, "qorreg: unknown argument: -x\n"},
      {"HKLM", 2, "qorreg: unknown argument: HKLM\n"},
      {"''", 2, "qorreg: unknown argument: \n"},
  };
  std::string usage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(run_program(c.arguments, "/nonexistent/x"), c.status);
    const std::string out = dir_.read("out.txt");
    const std::string err = dir_.read("err.txt");
    if (usage.empty()) usage = out;
    EXPECT_EQ(out, c.refused ? "" : usage);
    EXPECT_EQ(err, c.refused ? c.refused + usage : "");
  }
  // what it lists, where the store is found, and the statuses
  EXPECT_TRUE(usage.starts_with("usage: qorreg [-h | --help]\n")) << usage;
  for (const char* told : {"QOR, RZ7IF or WQ5IF", "$HALV80_REGISTRY_DIR ", "$XDG_CONFIG_HOME/halv80/registry ",
                           "when XDG_CONFIG_HOME is an absolute folder", "$HOME/.config/halv80/registry ",
                           "\n  0 ", "\n  1 ", "\n  2 ", "\n  255 "})
    EXPECT_NE(usage.find(told), std::string::npos) << told;
}

// A damaged value is named like any other damage of a store file, with the
// file, its line and why, and the run fails; the root is not listed, the
// others are. A number of other than 4 bytes, in the form the store writes
// and in the older one without sizes, and data cut short or grown by whole
// bytes against the size its line gives.
TEST_F(RegDumpTest, ADamagedValueIsNamedWithItsLineAndFails) {
  set(HostRegRoot::CurrentUser, "Software\\QOR", "PRJ", kHostRegString, std::string_view("a.qpj", 6));
  const std::string sized = "halv80 registry 2\n";
  const std::string unsized = "halv80 registry 1\n";
  const std::string key = "[SYSTEM\\CurrentControlSet\\Services\\RZ7IF\\Rz7if0\\Parameters]\n";
  // line 3 on, after the header and the key
  const std::string good = "\"IF_addr\"=4:4:00030000\n\"Name\"=1:6:525A37494600\n\"Bytes\"=3:3:0AFF00\n"
                           "\"Res\"=9:16:01000000000000000100010000000000\n";
  const struct {
    const char* what;
    std::string header, values;
    int line;
    const char* why;
  } cases[] = {
      {"a number of 1 byte", sized, "\"IF_addr\"=4:1:00\n", 3, "number value (type 4) not 4 bytes long"},
      {"a number of 8 bytes", sized, "\"IF_addr\"=4:8:0003000000000000\n", 3, "number value (type 4) not 4 bytes long"},
      {"a number of 100,000 bytes", sized, "\"IF_addr\"=4:100000:" + std::string(200000, '0') + "\n", 3,
       "number value (type 4) not 4 bytes long"},
      {"a number of 1 byte, unsized", unsized, "\"IF_addr\"=4:00\n", 3, "number value (type 4) not 4 bytes long"},
      {"a number of 8 bytes, unsized", unsized, "\"IF_addr\"=4:0003000000000000\n", 3,
       "number value (type 4) not 4 bytes long"},
      {"a number of 100,000 bytes, unsized", unsized, "\"IF_addr\"=4:" + std::string(200000, '0') + "\n", 3,
       "number value (type 4) not 4 bytes long"},
      {"a number cut by 2 digits", sized, "\"IF_addr\"=4:4:000300\n", 3, "value data shorter than its size"},
      {"a text cut by 2 digits", sized, "\"IF_addr\"=4:4:00030000\n\"Name\"=1:6:525A374946\n", 4,
       "value data shorter than its size"},
      {"bytes cut by 4 digits", sized, "\"Bytes\"=3:3:0A\n", 3, "value data shorter than its size"},
      {"a resource cut by 2 digits", sized, "\"Res\"=9:16:010000000000000001000100000000\n", 3,
       "value data shorter than its size"},
      {"bytes grown by 2 digits", sized, "\"Bytes\"=3:3:0AFF0000\n", 3, "value data longer than its size"},
  };
  dir_.write("registry/HKEY_LOCAL_MACHINE.txt", sized + key + good);
  EXPECT_EQ(dump().second, 0);  // the store undamaged
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("registry/HKEY_LOCAL_MACHINE.txt", c.header + key + c.values);
    std::string out;
    std::string faults;
    EXPECT_EQ(reg_dump_main(out, faults), 1);
    EXPECT_EQ(out, "QUENDAR Registry check by QOR Ver 1.0\nHKCU\\Software\\QOR\nREG_SZ     [PRJ] = [a.qpj]");
    EXPECT_EQ(faults, "HKLM: " + folder() + "/HKEY_LOCAL_MACHINE.txt: line " + std::to_string(c.line) + ": " + c.why + "\n");
  }
}

// The store as a user's machine has it: the simulated driver's installation,
// the setup program's settings, and hand-made resource values of every kind,
// among entries that are not the maker's.
TEST_F(RegDumpTest, GoldenDumpOfTheDriversEntriesAndEveryResourceKind) {
  using R = HostRegRoot;
  ASSERT_TRUE(dev_install_driver_parameters(0x300, 0));
  make_key(R::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\RZ7IF\\Rz7if0\\Nothing");  // prints nothing
  set(R::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Serial", "Start", kHostRegDword, "\x01\x00\x00\x00"sv);

  set(R::ClassesRoot, ".qpj", "", kHostRegString, std::string_view("QOR.Project", 12));
  set(R::ClassesRoot, ".txt", "", kHostRegString, std::string_view("txtfile", 8));
  set(R::ClassesRoot, "QOR.Project", "", kHostRegString, std::string_view("QOR project", 12));
  set(R::CurrentUser, "Software\\QOR\\RZ7SET\\Z80", "PRJ", kHostRegString, std::string_view("\\work\\demo.qpj", 15));
  set(R::CurrentUser, "Software\\QOR\\RZ7SET\\Z80", "OPN", kHostRegDword, "\x01\x00\x00\x00"sv);
  set(R::CurrentUser, "Software\\QOR", "Editor", kHostRegString, "notepad");            // no terminating zero
  set(R::CurrentUser, "Software\\Other", "lastqorfile", kHostRegString, std::string_view("x.qpj", 6));
  set(R::CurrentUser, "Software\\Other", "Unrelated", kHostRegString, std::string_view("no", 3));
  set(R::Users, ".DEFAULT\\Software\\QOR", "Editor Format", kHostRegString, std::string_view("%s +%d", 7));

  constexpr std::string_view kRes = "HARDWARE\\DESCRIPTION\\System\\MultifunctionAdapter\\0\\QorCard";
  set(R::LocalMachine, kRes, "Identifier", kHostRegBinary, "\x0A\xFF\x00"sv);
  set(R::LocalMachine, kRes, "Image", 2, std::string_view("%SystemRoot%", 13));
  set(R::LocalMachine, kRes, "Names", 7, std::string_view("a\0b\0", 5));
  set(R::LocalMachine, kRes, "Map", kHostRegResourceList, "\x00\x00\x00\x00"sv);
  // every partial resource type, the share dispositions and flags
  auto full = ResourceBytes::full(1, 0, 8);
  full.partial(0, 0, 0, 0, 0);
  full.partial(1, 1, 0x0001, 0xFFFF'FFFF'0000'0300ull, 0x10);
  full.partial(2, 2, 0x0001, 0x0000'0005'0000'0005ull, 0x00000001);
  full.partial(3, 3, 0x0002, 0x000D'0000, 0x1000);
  full.partial(4, 1, 0, 0x0000'0000'0000'0003ull, 0);
  full.partial(5, 1, 0, 0, 0);
  full.partial(6, 4, 0xFFFF, 0, 0);
  full.partial(0x81, 1, 0, 0, 0);
  set(R::LocalMachine, kRes, "Configuration Data", kHostRegFullResourceDescriptor, full.span());
  for (const auto& [name, bus] : {std::pair{"Bus 15", 15u}, std::pair{"Bus 16", 16u}, std::pair{"Bus -1", ~0u}}) {
    auto empty = ResourceBytes::full(bus, 1, 0);
    set(R::LocalMachine, kRes, name, kHostRegFullResourceDescriptor, empty.span());
  }
  // every requirement type with the option flags one by one and together
  auto req = ResourceBytes::requirements(1, 2, 8);
  req.io(0x00, 0, 0, 0, 0, 0, 0, 0);
  req.io(0x01, 1, 1, 0x0001, 0x10, 0x10, 0x1'0000'0300ull, 0x3FF);
  req.io(0x02, 2, 3, 0x0000, 3, 15, 0, 0);
  req.io(0x08, 3, 1, 0x0001, 0x4000, 0x1000, 0xC8000, 0xEFFFF);
  req.io(0x0B, 4, 2, 0, 1, 3, 0, 0);
  req.io(0x04, 5, 0, 0, 0, 0, 0, 0);
  req.io(0xF0, 6, 0, 0, 0, 0, 0, 0);
  req.io(0x00, 7, 9, 0, 0, 0, 0, 0);
  set(R::LocalMachine, kRes, "BasicConfigVector", kHostRegResourceRequirements, req.span());
  // values that end early or whose count says more than they hold
  auto lying = ResourceBytes::full(1, 0, 2);
  lying.partial(1, 1, 1, 0x310, 8);
  set(R::LocalMachine, kRes, "Lying count", kHostRegFullResourceDescriptor, lying.span());
  auto cut = ResourceBytes::requirements(1, 1, 1);
  cut.bytes.resize(22);
  set(R::LocalMachine, kRes, "Cut header", kHostRegResourceRequirements, cut.span());
  set(R::LocalMachine, kRes, "Empty", kHostRegFullResourceDescriptor, std::span<const u8>());
  set(R::LocalMachine, "SOFTWARE\\Vendor", "WQ5IF ports", kHostRegFullResourceDescriptor, lying.span());

  const std::string before = dir_.read("registry/HKEY_LOCAL_MACHINE.txt");
  const auto [out, status] = dump();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir_.read("registry/HKEY_LOCAL_MACHINE.txt"), before);  // the dump only reads
  const std::filesystem::path golden = std::filesystem::path(QORREG_GOLDEN_DIR) / "qorreg_dump.txt";
  std::ifstream in(golden, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string actual = testing::TempDir() + "qorreg_dump.actual.txt";
  EXPECT_EQ(out, expected) << "the output is in " << actual;
  if (out != expected) std::ofstream(actual, std::ios::binary) << out;
}

}  // namespace
