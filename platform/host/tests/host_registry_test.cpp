/*
 * Tests the registry store, which keeps each root in one text file named after the root, inside a
 * folder chosen from environment variables. The cases cover values surviving a write and a read
 * byte for byte, names matched without regard to ASCII case while keeping their spelling,
 * enumeration order, result codes and limits, refusal of malformed files with a fault that names
 * the line, and a change that alters nothing leaving the file alone. The fixture points the store
 * at a scratch folder, and every test ends by checking that no key handle was left open.
 */
#include "platform/host/host_registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/tests/scratch_dir.h"

namespace {

// The header of the files the store writes; a file of the older form, whose
// value lines carry no size, is read as well.
constexpr std::string_view kHeader = "halv80 registry 2\n";
// In files with this older header a value line reads "name"=type:hex. In the current form it reads
// "name"=type:size:hex, as the malformed-file cases show.
constexpr std::string_view kUnsizedHeader = "halv80 registry 1\n";

// An open key that closes itself.
struct Key {
  // Stays null unless an open or create succeeds; several cases check that it is still null after
  // a failure.
  HostRegKey* handle = nullptr;
  Key() = default;
  // Not copyable, so no handle is closed twice; the destructor closes only a handle that is set,
  // which lets TearDown expect an open count of zero.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle) host_reg_close_key(handle);
  }
};

// Views the string's bytes without any terminating NUL, so a NUL that belongs in the data has to
// be part of the string itself, as with the 12-byte "notepad.exe" string.
std::span<const u8> bytes_of(std::string_view s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

class HostRegistryTest : public testing::Test {
 protected:
  // The variable is overwritten, so every test's store files go to its own scratch folder; an
  // empty scratch path stops the test here.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    setenv("HALV80_REGISTRY_DIR", dir.path().c_str(), 1);
  }
  // The open-count check catches a handle leaked by any test, including one that failed part-way.
  void TearDown() override {
    unsetenv("HALV80_REGISTRY_DIR");
    EXPECT_EQ(host_reg_open_count(), 0u);
  }
  // A handle from open is read-only unless `writable` is set; ResultCodes shows such a handle
  // refused on set and delete.
  static u32 open(Key& k, std::string_view path, bool writable = false, HostRegRoot root = HostRegRoot::CurrentUser) {
    return host_reg_open_key(root, path, writable, k.handle);
  }
  // Create gives a handle that can write, and it reuses any part of the path that already exists.
  static u32 create(Key& k, std::string_view path, HostRegRoot root = HostRegRoot::CurrentUser) {
    return host_reg_create_key(root, path, k.handle);
  }
  // A value's type and data; nothing when the query fails.
  static std::optional<std::pair<u32, std::string>> value(const Key& k, std::string_view name) {
    // The buffer is the largest a value can be, so the query never reports MoreData here and
    // `size` bytes of it are the whole value.
    u32 type = 0, size = 0;
    std::vector<u8> data(kHostRegMaxValueSize);
    if (host_reg_query_value(k.handle, name, type, data, size) != kHostRegOk) return std::nullopt;
    return std::pair{type, std::string(data.begin(), data.begin() + size)};
  }
  static std::vector<std::string> subkeys(const Key& k) {
    std::vector<std::string> out;
    std::string name;
    // Walks indexes from 0 until the result is anything but Ok, so the names come in the store's
    // own order.
    for (u32 i = 0; host_reg_enum_key(k.handle, i, name) == kHostRegOk; ++i) out.push_back(name);
    return out;
  }
  static std::vector<std::string> value_names(const Key& k) {
    std::vector<std::string> out;
    std::string name;
    u32 type = 0, size = 0;
    std::vector<u8> data(kHostRegMaxValueSize);
    // Only the names are kept; the type, size and data each step returns are dropped.
    for (u32 i = 0; host_reg_enum_value(k.handle, i, name, type, data, size) == kHostRegOk; ++i) out.push_back(name);
    return out;
  }
  ScratchDir dir;
};

TEST(HostRegistryFolderTest, VariableThenConfigHomeThenHome) {
  // HOME and XDG_CONFIG_HOME are saved first and put back at the end, because the rows below
  // overwrite or unset them.
  const auto saved = [](const char* n) -> std::optional<std::string> {
    const char* v = getenv(n);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto saved_home = saved("HOME");
  const auto saved_xdg = saved("XDG_CONFIG_HOME");
  const struct {
    const char* own;
    const char* xdg;
    const char* home;
    // The folder is expected with backslashes. HALV80_REGISTRY_DIR wins when set and non-empty;
    // next comes halv80/registry under an absolute XDG_CONFIG_HOME, then .config/halv80/registry
    // under HOME; with none of them the folder is empty.
    const char* folder;
  } cases[] = {
      {"/r/reg", "/x", "/h", "\\r\\reg"},
      {"", "/x", "/h", "\\x\\halv80\\registry"},          // empty counts as unset
      {nullptr, "rel", "/h", "\\h\\.config\\halv80\\registry"},  // a relative config home is ignored
      {nullptr, nullptr, "/h", "\\h\\.config\\halv80\\registry"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // A null value unsets the variable, so every row fixes all three variables whatever the row
    // before left.
    const auto put = [](const char* n, const char* v) { v ? setenv(n, v, 1) : unsetenv(n); };
    put("HALV80_REGISTRY_DIR", c.own);
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(host_reg_folder(), c.folder);
  }
  // without any folder nothing opens, and nothing crashes
  HostRegKey* key = nullptr;
  // With no folder at all the open fails as CantRead and no handle is given.
  EXPECT_EQ(host_reg_open_key(HostRegRoot::Users, "", false, key), kHostRegCantRead);
  EXPECT_EQ(key, nullptr);
  unsetenv("HALV80_REGISTRY_DIR");
  saved_home ? setenv("HOME", saved_home->c_str(), 1) : unsetenv("HOME");
  saved_xdg ? setenv("XDG_CONFIG_HOME", saved_xdg->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

// The values cover an empty name, a type of 0xFFFFFFFF, every byte value as both name and data, a
// name made of the file's own syntax characters with no data, and a CP932 name and data whose
// trail byte is "\".
TEST_F(HostRegistryTest, ValuesRoundTripEveryByteThroughTheFile) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += char(b);
  const struct {
    std::string name;
    u32 type;
    std::string data;
  } values[] = {
      {"IF_addr", kHostRegDword, std::string("\x00\x03\x00\x00", 4)},
      {"Editor", kHostRegString, std::string("notepad.exe\0", 12)},
      {"", kHostRegBinary, "default value"},
      {every_byte, 0xFFFFFFFF, every_byte},
      {"%41\"=\\]\n", kHostRegBinary, ""},  // escapes of the file's own syntax, no data
      {"\x95\x5C", kHostRegString, "\x95\x5C"},  // CP932 with a "\" trail byte
  };
  {
    Key k;
    // The 0x5C trail byte inside the last name does not split it, so the path has three levels;
    // the brackets and "%" in that name have to survive the file's own syntax.
    ASSERT_EQ(create(k, "Software\\QOR\\\x95\x5C[x]%"), kHostRegOk);
    for (const auto& v : values) ASSERT_EQ(host_reg_set_value(k.handle, v.name, v.type, bytes_of(v.data)), kHostRegOk);
  }
  // only the finished file is left, under the root's name
  std::vector<std::string> files;
  // The store writes the file as a whole, and the listing shows that nothing else, such as a
  // half-written copy, is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"HKEY_CURRENT_USER.txt"});
  EXPECT_TRUE(dir.read("HKEY_CURRENT_USER.txt").starts_with(kHeader));

  Key k;
  // Opened again in other ASCII case, "[X]" included, this still finds the key written above.
  ASSERT_EQ(open(k, "software\\qor\\\x95\x5C[X]%"), kHostRegOk);
  for (const auto& v : values) {
    SCOPED_TRACE(testing::PrintToString(v.name));
    EXPECT_EQ(value(k, v.name), std::pair(v.type, v.data));
  }
  // another root is another file
  Key other;
  // A root that was never written has no file, so opening a key under it gives NotFound.
  EXPECT_EQ(open(other, "Software", false, HostRegRoot::LocalMachine), kHostRegNotFound);
  EXPECT_EQ(other.handle, nullptr);
}

TEST_F(HostRegistryTest, NamesMatchWithoutAsciiCaseAndKeepTheirCase) {
  Key k;
  ASSERT_EQ(create(k, "Software\\Qor\\Z80"), kHostRegOk);
  ASSERT_EQ(host_reg_set_value(k.handle, "Opn", kHostRegString, bytes_of("a")), kHostRegOk);
  // The second name is a CP932 double-byte character, which is kept and matched as it stands.
  ASSERT_EQ(host_reg_set_value(k.handle, "\x82\x60", kHostRegString, bytes_of("wide A")), kHostRegOk);
  ASSERT_EQ(host_reg_set_value(k.handle, "BIN", kHostRegString, bytes_of("b")), kHostRegOk);
  // a replaced value keeps its place and its spelling
  ASSERT_EQ(host_reg_set_value(k.handle, "OPN", kHostRegBinary, bytes_of("c")), kHostRegOk);
  // Setting "OPN" changed the value's type and data, but the value kept its first spelling and its
  // first place in the order.
  EXPECT_EQ(value_names(k), (std::vector<std::string>{"Opn", "\x82\x60", "BIN"}));
  EXPECT_EQ(value(k, "opn"), std::pair(kHostRegBinary, std::string("c")));
  // a trail byte is no letter: 0x82 0x80 is another character than 0x82 0x60
  EXPECT_EQ(value(k, "\x82\x80"), std::nullopt);

  Key again;
  // The parts that exist are reused whatever case the path uses; only "New" is added, and the
  // listings keep the spellings first created.
  ASSERT_EQ(create(again, "SOFTWARE\\qor\\z80\\New"), kHostRegOk);  // existing keys are reused
  Key root;
  // An empty path opens the root key itself.
  ASSERT_EQ(open(root, ""), kHostRegOk);
  EXPECT_EQ(subkeys(root), std::vector<std::string>{"Software"});
  Key qor;
  ASSERT_EQ(open(qor, "SOFTWARE\\QOR"), kHostRegOk);
  EXPECT_EQ(subkeys(qor), std::vector<std::string>{"Z80"});
}

TEST_F(HostRegistryTest, EnumerationFollowsCreationOrder) {
  Key k;
  ASSERT_EQ(create(k, "Services"), kHostRegOk);
  for (const char* name : {"b", "A", "c"}) {
    Key sub;
    ASSERT_EQ(create(sub, std::string("Services\\") + name), kHostRegOk);
  }
  // Type 4 with four bytes is accepted; "y" is then replaced with six bytes of another type and
  // keeps its place between "zz" and "xxx".
  for (const char* name : {"zz", "y", "xxx"}) ASSERT_EQ(host_reg_set_value(k.handle, name, 4, bytes_of("1234")), 0u);
  ASSERT_EQ(host_reg_set_value(k.handle, "y", kHostRegBinary, bytes_of("123456")), kHostRegOk);
  EXPECT_EQ(subkeys(k), (std::vector<std::string>{"b", "A", "c"}));
  EXPECT_EQ(value_names(k), (std::vector<std::string>{"zz", "y", "xxx"}));
  HostRegKeyInfo info;
  ASSERT_EQ(host_reg_query_info(k.handle, info), kHostRegOk);
  EXPECT_EQ(info.subkey_count, 3u);
  // Each maximum comes from the data above: 1 from the one-letter subkeys, 3 from "xxx", and 6
  // from the replaced "y".
  EXPECT_EQ(info.max_subkey_name, 1u);
  EXPECT_EQ(info.value_count, 3u);
  EXPECT_EQ(info.max_value_name, 3u);
  EXPECT_EQ(info.max_value_size, 6u);

  // Deletion matches without regard to case, and a value set again after its deletion goes to the
  // end of the order.
  ASSERT_EQ(host_reg_delete_value(k.handle, "Y"), kHostRegOk);
  EXPECT_EQ(value_names(k), (std::vector<std::string>{"zz", "xxx"}));
  ASSERT_EQ(host_reg_set_value(k.handle, "y", 4, bytes_of("1234")), kHostRegOk);
  EXPECT_EQ(value_names(k), (std::vector<std::string>{"zz", "xxx", "y"}));
  std::string name;
  // Index 3 is one past the three subkeys.
  EXPECT_EQ(host_reg_enum_key(k.handle, 3, name), kHostRegNoMoreItems);
}

TEST_F(HostRegistryTest, ResultCodes) {
  Key w;
  ASSERT_EQ(create(w, "K"), kHostRegOk);
  ASSERT_EQ(host_reg_set_value(w.handle, "v", kHostRegDword, bytes_of("1234")), kHostRegOk);
  Key r;
  // Opened without `writable`, this handle may read the value but neither set nor delete it.
  ASSERT_EQ(open(r, "k"), kHostRegOk);
  EXPECT_EQ(host_reg_set_value(r.handle, "v", kHostRegDword, bytes_of("5678")), kHostRegAccessDenied);
  EXPECT_EQ(host_reg_delete_value(r.handle, "v"), kHostRegAccessDenied);
  EXPECT_EQ(host_reg_delete_value(w.handle, "missing"), kHostRegNotFound);
  EXPECT_EQ(host_reg_set_value(nullptr, "v", kHostRegDword, {}), kHostRegInvalidHandle);
  EXPECT_EQ(host_reg_close_key(nullptr), kHostRegInvalidHandle);

  // a buffer one byte short: the size needed, the buffer untouched
  std::array<u8, 3> small{9, 9, 9};
  u32 type = 0, size = 0;
  // With a buffer one byte short, the call gives the value's type and the size it needs and writes
  // nothing into the buffer.
  EXPECT_EQ(host_reg_query_value(r.handle, "v", type, small, size), kHostRegMoreData);
  EXPECT_EQ(type, kHostRegDword);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(small, (std::array<u8, 3>{9, 9, 9}));
  EXPECT_EQ(host_reg_query_value(r.handle, "w", type, small, size), kHostRegNotFound);

  // Each limit is tried at its largest allowed size and one past it. An empty part between two
  // separators and a trailing separator are refused just like a name that is too long.
  const std::string long_key(kHostRegMaxKeyName, 'k');
  const std::string long_name(kHostRegMaxValueName, 'n');
  const std::vector<u8> big(kHostRegMaxValueSize + 1);
  const std::span<const u8> most(big.data(), kHostRegMaxValueSize);
  const struct {
    const char* what;
    std::string path;
    std::string name;
    std::span<const u8> data;
    u32 result;
  } cases[] = {
      {"longest key name", long_key, "v", {}, kHostRegOk},
      {"key name too long", long_key + "k", "v", {}, kHostRegInvalidParameter},
      {"empty key name", "a\\\\b", "v", {}, kHostRegInvalidParameter},
      {"trailing separator", "a\\", "v", {}, kHostRegInvalidParameter},
      {"longest value name", "K", long_name, {}, kHostRegOk},
      {"value name too long", "K", long_name + "n", {}, kHostRegInvalidParameter},
      {"largest value", "K", "big", most, kHostRegOk},
      {"value too large", "K", "big", big, kHostRegInvalidParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Key k;
    const u32 made = create(k, c.path);
    // A row whose path create refuses is judged by create's result, and no handle may be given;
    // every other row is judged by the set.
    if (made != kHostRegOk) {
      EXPECT_EQ(made, c.result);
      EXPECT_EQ(k.handle, nullptr);
      continue;
    }
    EXPECT_EQ(host_reg_set_value(k.handle, c.name, kHostRegBinary, c.data), c.result);
  }
  // the limits hold when reading the file back too
  Key k;
  // The largest value also reads back from the file in full, so the parser accepts data right at
  // the limit.
  ASSERT_EQ(open(k, "K"), kHostRegOk);
  EXPECT_EQ(value(k, "big")->second.size(), kHostRegMaxValueSize);

  // the store file went away under an open key
  std::filesystem::remove(std::filesystem::path(dir.path()) / "HKEY_CURRENT_USER.txt");
  // With its file gone, a key opened earlier reports KeyDeleted on a write, and a fresh open finds
  // nothing.
  EXPECT_EQ(host_reg_set_value(w.handle, "v", kHostRegDword, bytes_of("1234")), kHostRegKeyDeleted);
  Key gone;
  EXPECT_EQ(open(gone, "K"), kHostRegNotFound);
}

TEST_F(HostRegistryTest, StoreFolderIsMadeWhenMissing) {
  const std::string folder = dir.path() + "/a/b";
  setenv("HALV80_REGISTRY_DIR", folder.c_str(), 1);
  Key k;
  ASSERT_EQ(create(k, "Key", HostRegRoot::LocalMachine), kHostRegOk);
  // The missing folders are made. The file starts with the header and a "[]" line for the root
  // key, which comes before the key that was created.
  EXPECT_EQ(dir.read("a/b/HKEY_LOCAL_MACHINE.txt"), std::string(kHeader) + "[]\n[Key]\n");
}

// The file uses the older header, CR LF and blank lines, hex of either case, a "%22" escape for a
// quote in a name, the root key listed last, and a last line with no line end; [a] may follow
// [A\B] because the two keys are listed only once each.
TEST_F(HostRegistryTest, HandWrittenFileWithCrLfBlankLinesAndLowerCaseHex) {
  dir.write("HKEY_LOCAL_MACHINE.txt",
            "halv80 registry 1\r\n\r\n[A\\B]\r\n\"n\"=4:0a0B0c0D\r\n[a]\n\"%22x\"=1:\n[]\n\"top\"=3:ff");
  Key k;
  ASSERT_EQ(open(k, "A\\B", false, HostRegRoot::LocalMachine), kHostRegOk);
  EXPECT_EQ(value(k, "n"), std::pair(4u, std::string("\x0A\x0B\x0C\x0D")));
  Key a;
  ASSERT_EQ(open(a, "A", false, HostRegRoot::LocalMachine), kHostRegOk);
  // The escaped name reads as a quote followed by "x" and is found again as "\"X", since ASCII
  // case does not count.
  EXPECT_EQ(value(a, "\"X"), std::pair(1u, std::string()));
  Key root;
  ASSERT_EQ(open(root, "", false, HostRegRoot::LocalMachine), kHostRegOk);
  EXPECT_EQ(value(root, "top"), std::pair(3u, std::string("\xFF")));
}

TEST_F(HostRegistryTest, MalformedFilesAreErrorsWithTheirLine) {
  const std::string h(kUnsizedHeader);
  const std::string h2(kHeader);
  // Together with the leading "k", the path holds kHostRegMaxKeyDepth + 1 names.
  std::string too_deep;  // with the "k" before it, one name more than a path may hold
  for (std::size_t i = 0; i < kHostRegMaxKeyDepth; ++i) too_deep += "\\k";
  const struct {
    std::string text;
    const char* fault;
  } cases[] = {
      {"", "line 0: first line"},
      {"halv80 registry 3\n[A]\n", "line 1: first line"},
      {h + "\"v\"=4:00\n", "line 2: value before any [key]"},
      {h + "[A]\n\n[a]\n", "line 4: key listed twice"},
      {h + "[A\\\\B]\n", "line 2: empty key name"},
      {h + "[\\A]\n", "line 2: empty key name"},
      {h + "[A\\]\n", "line 2: empty key name"},
      {h + "[A\n", "line 2: key line not closed"},
      {h + "[A%5CB]\n", "line 2: \"\\\" inside a key name"},
      {h + "[" + std::string(256, 'k') + "]\n", "line 2: name too long"},
      {h + "[k" + too_deep + "]\n", "line 2: key path too deep"},
      {h + "garbage\n", "line 2: neither"},
      {h + "[A]\n\"v=4:00\n", "line 3: value name not closed"},
      {h + "[A]\n\"v\"4:00\n", "line 3: no \"=\""},
      {h + "[A]\n\"v\"=:00\n", "line 3: no value type"},
      {h + "[A]\n\"v\"=4\n", "line 3: no value type"},
      {h + "[A]\n\"v\"=x:00\n", "line 3: value type not a decimal"},
      {h + "[A]\n\"v\"=4294967296:00\n", "line 3: value type beyond 32 bits"},
      {h + "[A]\n\"v\"=4:000\n", "line 3: odd number"},
      {h + "[A]\n\"v\"=4:0g\n", "line 3: value data not hex"},
      {h + "[A]\n\"v\"=4:" + std::string(2 * kHostRegMaxValueSize + 2, '0') + "\n", "line 3: value data larger"},
      {h + "[A]\n\"v\"=3:00\n\"V\"=3:\n", "line 4: value listed twice"},
      {h + "[A]\n\"%4\"=4:\n", "line 3: \"%\" not followed"},
      {h + "[A]\n\"%\"=4:\n", "line 3: \"%\" not followed"},
      {h + "[A]\n\"a\tb\"=4:\n", "line 3: a byte in a name"},
      {h + "[A]\n\"" + std::string(kHostRegMaxValueName + 1, 'n') + "\"=4:\n", "line 3: name too long"},
      // a number is 4 bytes, in either form
      {h + "[A]\n\"n\"=4:00\n", "line 3: number value (type 4) not 4 bytes long"},
      {h + "[A]\n\"n\"=4:0000000000000000\n", "line 3: number value (type 4) not 4 bytes long"},
      {h2 + "[A]\n\"n\"=4:1:00\n", "line 3: number value (type 4) not 4 bytes long"},
      {h2 + "[A]\n\"n\"=4:8:0000000000000000\n", "line 3: number value (type 4) not 4 bytes long"},
      {h2 + "[A]\n\"n\"=4:100000:" + std::string(200000, '0') + "\n", "line 3: number value (type 4) not 4 bytes long"},
      {h2 + "[A]\n\"n\"=4:0:\n", "line 3: number value (type 4) not 4 bytes long"},
      // the size the line gives
      {h2 + "[A]\n\"v\"=3:00\n", "line 3: no value size"},
      {h2 + "[A]\n\"v\"=3::00\n", "line 3: no value size"},
      {h2 + "[A]\n\"v\"=3:x:00\n", "line 3: value size not a decimal"},
      {h2 + "[A]\n\"v\"=3:-1:00\n", "line 3: value size not a decimal"},
      {h2 + "[A]\n\"v\"=3:1048577:\n", "line 3: value size larger than 1 MiB"},
      {h2 + "[A]\n\"v\"=3:99999999999999999999999:\n", "line 3: value size larger than 1 MiB"},
      {h2 + "[A]\n\"v\"=3:1:000\n", "line 3: odd number"},
      {h2 + "[A]\n\"v\"=3:1:0g\n", "line 3: value data not hex"},
      // data cut short, or grown, by whole bytes
      {h2 + "[A]\n\"n\"=4:4:000300\n", "line 3: value data shorter than its size"},
      {h2 + "[A]\n\"s\"=1:6:525A37494600\n\"t\"=1:6:525A374946\n", "line 4: value data shorter than its size"},
      {h2 + "[A]\n\"b\"=3:3:0A\n", "line 3: value data shorter than its size"},
      {h2 + "[A]\n\"b\"=3:3:\n", "line 3: value data shorter than its size"},
      {h2 + "[A]\n\"b\"=3:3:0AFF0000\n", "line 3: value data longer than its size"},
      {h2 + "[A]\n\"b\"=3:0:00\n", "line 3: value data longer than its size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    dir.write("HKEY_USERS.txt", c.text);
    Key k;
    EXPECT_EQ(open(k, "", false, HostRegRoot::Users), kHostRegBadFile);
    EXPECT_EQ(k.handle, nullptr);
    // The fault has to contain the file name and the line's text; more may follow it.
    EXPECT_NE(host_reg_last_fault().find("HKEY_USERS.txt: " + std::string(c.fault)), std::string::npos)
        << host_reg_last_fault();
    // nothing is written over a file that could not be read
    EXPECT_EQ(create(k, "New", HostRegRoot::Users), kHostRegBadFile);
    EXPECT_EQ(dir.read("HKEY_USERS.txt"), c.text);
  }
}

// The form the store writes carries each value's size; what it holds it
// reads back, and a file of the older form, read, is written in this one.
TEST_F(HostRegistryTest, ValueLinesCarryTheirSize) {
  // In the sized form a value of size 0 has nothing after its second colon.
  dir.write("HKEY_LOCAL_MACHINE.txt", std::string(kHeader) + "[A]\r\n\"n\"=4:4:0a0B0c0D\r\n\"e\"=3:0:\r\n");
  {
    Key k;
    ASSERT_EQ(open(k, "A", true, HostRegRoot::LocalMachine), kHostRegOk);
    EXPECT_EQ(value(k, "n"), std::pair(4u, std::string("\x0A\x0B\x0C\x0D")));
    EXPECT_EQ(value(k, "e"), std::pair(3u, std::string()));
  }
  // This file is in the older form; it is opened for writing so that setting a value rewrites it.
  dir.write("HKEY_LOCAL_MACHINE.txt", std::string(kUnsizedHeader) + "[A]\n\"n\"=4:0a0B0c0D\n");
  {
    Key k;
    ASSERT_EQ(open(k, "A", true, HostRegRoot::LocalMachine), kHostRegOk);
    EXPECT_EQ(host_reg_set_value(k.handle, "s", kHostRegString, bytes_of(std::string_view("RZ7IF", 6))), kHostRegOk);
  }
  // The rewritten file uses the current header, LF line ends, upper-case hex, a size on every
  // value and a "[]" line for the root key; the six bytes of "RZ7IF" include its NUL.
  EXPECT_EQ(dir.read("HKEY_LOCAL_MACHINE.txt"),
            std::string(kHeader) + "[]\n[A]\n\"n\"=4:4:0A0B0C0D\n\"s\"=1:6:525A37494600\n");
}

// A number is 4 bytes: the store holds no other, so that it never writes a
// file it would refuse.
TEST_F(HostRegistryTest, ANumberOfOtherThanFourBytesIsRefused) {
  // Only exactly four bytes are taken for a number; each refused set leaves the four-byte value in
  // place, as the final read shows.
  Key k;
  ASSERT_EQ(create(k, "K"), kHostRegOk);
  const struct {
    std::string_view data;
    u32 result;
  } cases[] = {{"", kHostRegInvalidParameter},
               {"\x01", kHostRegInvalidParameter},
               {"\x01\x02\x03", kHostRegInvalidParameter},
               {"\x01\x02\x03\x04", kHostRegOk},
               {std::string_view("\x01\x02\x03\x04\x00", 5), kHostRegInvalidParameter},
               {"12345678", kHostRegInvalidParameter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data.size());
    EXPECT_EQ(host_reg_set_value(k.handle, "n", kHostRegDword, bytes_of(c.data)), c.result);
  }
  EXPECT_EQ(value(k, "n"), std::pair(kHostRegDword, std::string("\x01\x02\x03\x04")));
}

TEST_F(HostRegistryTest, EveryCutOfAValidFileIsReadOrRefused) {
  {
    Key k;
    ASSERT_EQ(create(k, "Software\\QOR\\\x95\x5C"), kHostRegOk);
    // The name holds a quote, a "%" and a "\", so every prefix below also cuts through escapes.
    ASSERT_EQ(host_reg_set_value(k.handle, "a\"%\\b", kHostRegDword, bytes_of("\x01\x02\x03\x04")), kHostRegOk);
    ASSERT_EQ(host_reg_set_value(k.handle, "", kHostRegString, bytes_of("text")), kHostRegOk);
  }
  const std::string whole = dir.read("HKEY_CURRENT_USER.txt");
  // Every prefix of a file the store wrote, from empty up to one byte short, has to open cleanly
  // or be refused as BadFile; no other result, and no crash, is allowed.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    dir.write("HKEY_CURRENT_USER.txt", whole.substr(0, cut));
    Key k;
    const u32 r = open(k, "");
    EXPECT_TRUE(r == kHostRegOk || r == kHostRegBadFile) << r;
  }
}

TEST_F(HostRegistryTest, UnreadableStoreFiles) {
  // a folder where the file should be
  std::filesystem::create_directory(std::filesystem::path(dir.path()) / "HKEY_CLASSES_ROOT.txt");
  Key k;
  // A folder in place of the file gives CantRead. The same Key is used again below, since this
  // open leaves its handle null.
  EXPECT_EQ(open(k, "", false, HostRegRoot::ClassesRoot), kHostRegCantRead);
  // a file beyond the size limit is refused before it is parsed (sparse, so cheap)
  const auto big = std::filesystem::path(dir.path()) / "HKEY_USERS.txt";
  dir.write("HKEY_USERS.txt", kHeader);
  // resize_file pads the file to one byte past the limit, and the size alone makes the store
  // refuse it before any parsing.
  std::filesystem::resize_file(big, kHostRegMaxFileSize + 1);
  EXPECT_EQ(open(k, "", false, HostRegRoot::Users), kHostRegCantRead);
  EXPECT_NE(host_reg_last_fault().find("larger than 64 MiB"), std::string::npos);
}

TEST_F(HostRegistryTest, AChangeThatChangesNothingWritesNothing) {
  constexpr std::string_view kPort("\x00\x03\x00\x00", 4);
  {
    Key k;
    ASSERT_EQ(create(k, "SYSTEM\\Params", HostRegRoot::LocalMachine), kHostRegOk);
    ASSERT_EQ(host_reg_set_value(k.handle, "IF_addr", kHostRegDword, bytes_of(kPort)), kHostRegOk);
  }
  const auto file = std::filesystem::path(dir.path()) / "HKEY_LOCAL_MACHINE.txt";
  struct stat before;
  // Whether a set rewrote the file is read from its inode: a rewrite puts a new file in place, so
  // the inode changes.
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  {
    // the key and the value as they are: a store in a read-only folder would do
    Key k;
    // The key and value are given again in other case, with the same type and bytes, so nothing
    // changes and nothing is written.
    ASSERT_EQ(create(k, "system\\PARAMS", HostRegRoot::LocalMachine), kHostRegOk);
    EXPECT_EQ(host_reg_set_value(k.handle, "if_addr", kHostRegDword, bytes_of(kPort)), kHostRegOk);
  }
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was rewritten";
  {
    Key k;
    ASSERT_EQ(open(k, "SYSTEM\\Params", true, HostRegRoot::LocalMachine), kHostRegOk);
    // another type with the same bytes is a change
    EXPECT_EQ(host_reg_set_value(k.handle, "IF_addr", kHostRegBinary, bytes_of(kPort)), kHostRegOk);
    EXPECT_EQ(value(k, "IF_addr")->first, kHostRegBinary);
  }
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
}

}  // namespace
