// The walk of the registry store and the printing of its values. Registry
// calls that fail end the walk of a key's values or subkeys, or skip a subkey
// that can't be opened, without a word; only a store that isn't there or holds
// no entries, and a root whose store file can't be read, are named, apart from
// the listing.
#include "qorreg/reg_dump.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host_file.h"
#include "platform/host/host_text.h"
#include "qorreg/reg_resource.h"

namespace {

// The roots in the order of the walk, with the names the paths start with.
struct RootEntry {
  HostRegRoot root;
  std::string_view name;
};
constexpr RootEntry kRoots[] = {
    {HostRegRoot::ClassesRoot, "HKCR"},
    {HostRegRoot::CurrentUser, "HKCU"},
    {HostRegRoot::LocalMachine, "HKLM"},
    {HostRegRoot::Users, "HKU"},
};
static_assert(std::size(kRoots) == kHostRegRootCount);

// An open key that closes itself.
struct KeyCloser {
  HostRegKey* handle = nullptr;
  KeyCloser() = default;
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;
  ~KeyCloser() {
    if (handle) host_reg_close_key(handle);
  }
};

// A name or text as the system's printf prints it: up to its first zero.
void put_text(std::string& out, std::string_view text) { out.append(text.substr(0, text.find('\0'))); }
void put_text(std::string& out, std::span<const u8> bytes) {
  put_text(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// One character unit of `text` at `i` against one of `word` at `j`: equal
// when both are single bytes equal in upper case, or both the same double-byte
// character. `length` gets the unit's bytes in `text`.
bool same_unit(std::string_view text, std::size_t i, std::string_view word, std::size_t j, std::size_t& length) {
  length = host_cp932_unit_length(text, i);
  if (length != host_cp932_unit_length(word, j)) return false;
  if (length == 1) return host_ascii_upper(text[i]) == host_ascii_upper(word[j]);
  return text[i] == word[j] && text[i + 1] == word[j + 1];
}

// The store as messages name it: "registry store FOLDER (from VARIABLE)",
// with the folder its files are opened in, as the host names it (UTF-8,
// "/"): the system's form is CP932, whose bytes name no file here. Empty
// when no variable names a folder.
std::string store_name() {
  std::string_view source;
  const std::string folder = host_reg_folder(&source);
  if (folder.empty()) return {};
  return "registry store " + host_map_path(folder) + " (from " + std::string(source) + ")";
}

}  // namespace

bool reg_contains_nocase(std::string_view text, std::string_view word) {
  if (word.empty()) return true;
  for (std::size_t start = 0; start < text.size(); start += host_cp932_unit_length(text, start)) {
    std::size_t i = start, j = 0, length = 0;
    while (j < word.size() && i < text.size() && same_unit(text, i, word, j, length)) {
      i += length;
      j += length;
    }
    if (j == word.size()) return true;
  }
  return false;
}

bool reg_name_matches(std::string_view name) {
  for (std::string_view word : RegKeywords)
    if (reg_contains_nocase(name, word)) return true;
  return false;
}

void reg_print_value(std::string_view name, u32 type, std::span<const u8> data, std::string& out) {
  switch (type) {
    case kHostRegString:
      out += "\nREG_SZ     [";
      put_text(out, name);
      out += "] = [";
      put_text(out, data);  // a text without its zero ends with the value
      out += "]";
      break;
    case kHostRegBinary: {
      out += "\nREG_BINARY [";
      put_text(out, name);
      out += "] = [";
      for (const u8 b : data) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", unsigned(b));
        out += hex;
      }
      break;
    }
    case kHostRegDword: {
      // 4 bytes: the store refuses a file that holds a number of any other size
      u32 value = 0;
      for (std::size_t i = data.size() < 4 ? data.size() : 4; i-- > 0;) value = value << 8 | data[i];
      char number[16];
      std::snprintf(number, sizeof number, "%08lX", static_cast<unsigned long>(value));
      out += "\nREG_DWORD  [";
      put_text(out, name);
      out += "] = [";
      out += number;
      out += "]";
      break;
    }
    case kHostRegResourceList:
      out += "\nREG_RESOURCE_LIST [";
      put_text(out, name);
      out += "]";
      break;
    case kHostRegFullResourceDescriptor:
      out += "\nREG_FULL_RESOURCE_DESCRIPTOR [";
      put_text(out, name);
      out += "]";
      reg_print_full_resource(data, out);
      break;
    case kHostRegResourceRequirements:
      out += "\nREG_RESOURCE_REQUIREMENTS_LIST [";
      put_text(out, name);
      out += "]";
      reg_print_requirements(data, out);
      break;
    default:
      out += "\nREG_OTHER  [";
      put_text(out, name);
      out += "] ??????????";
      break;
  }
}

void reg_dump_key(const RegOpenKey& key, std::string_view path, bool inherited, std::string& out) {
  HostRegKeyInfo info;
  if (host_reg_query_info(key.handle, info) != kHostRegOk) return;
  if (info.value_count == 0 && info.subkey_count == 0) return;
  if (inherited) {
    out += '\n';
    put_text(out, path);
  }
  {
    // room for the largest value the key reported; one that has grown since
    // ends the values with an error, as any failed call does
    std::vector<u8> data(std::size_t(info.max_value_size) + 1);
    std::string name;
    for (u32 i = 0;; ++i) {
      u32 type = 0;
      u32 size = 0;
      if (host_reg_enum_value(key.handle, i, name, type, data, size) != kHostRegOk) break;
      if (!inherited && !reg_name_matches(name)) continue;
      if (!inherited) {
        out += '\n';
        put_text(out, path);
      }
      reg_print_value(name, type, std::span<const u8>(data.data(), size), out);
    }
  }
  std::string subkey;
  for (u32 i = 0;; ++i) {
    if (host_reg_enum_key(key.handle, i, subkey) != kHostRegOk) break;
    std::string store_path(key.store_path);
    if (!store_path.empty()) store_path += '\\';
    store_path += subkey;
    KeyCloser opened;
    if (host_reg_open_key(key.root, store_path, false, opened.handle) != kHostRegOk) continue;
    const std::string sub_path = std::string(path) + "\\" + subkey;
    reg_dump_key({opened.handle, key.root, store_path}, sub_path, inherited || reg_name_matches(subkey), out);
  }
}

bool reg_get_platform(u32& platform) {
  utsname system;
  if (uname(&system) != 0) return false;
  platform = kRegPlatformNt;
  return true;
}

bool reg_check_store(std::string& fault) {
  const std::string store = store_name();
  if (store.empty()) {
    fault = "no registry store: none of " + std::string(kHostRegFolderVariable) +
            ", XDG_CONFIG_HOME and HOME is set to name its folder\n";
    return false;
  }
  const std::string path = host_map_path(host_reg_folder());
  const auto fail = [&](std::string_view why) {
    fault = store + ": " + std::string(why) + "\n";
    return false;
  };
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail("not a folder");
  if (access(path.c_str(), R_OK | X_OK) != 0) return fail(std::strerror(errno));
  return true;
}

int reg_dump_main(std::string& out, std::string& faults) {
  out += "QUENDAR Registry check by QOR Ver 1.0";
  u32 platform = 0;
  if (!reg_get_platform(platform)) {
    out += "\nCan't get OS version";
    return -1;
  }
  if (platform != kRegPlatformNt) {
    out += "\nThis program under WindowsNT";
    return -1;
  }
  std::string fault;
  if (!reg_check_store(fault)) {
    faults += fault;
    return -1;
  }
  int status = 0;
  bool known_empty = true;  // every root read, and none holds a key or a value
  for (const RootEntry& root : kRoots) {
    KeyCloser opened;
    const u32 result = host_reg_open_key(root.root, "", false, opened.handle);
    if (result == kHostRegBadFile || result == kHostRegCantRead) {
      faults += std::string(root.name) + ": " + host_reg_last_fault() + "\n";
      status = 1;
      known_empty = false;
      continue;
    }
    if (result != kHostRegOk) {
      known_empty = false;
      continue;
    }
    HostRegKeyInfo info;
    if (host_reg_query_info(opened.handle, info) != kHostRegOk || info.value_count != 0 || info.subkey_count != 0)
      known_empty = false;
    reg_dump_key({opened.handle, root.root, ""}, root.name, false, out);
  }
  // An empty store is most often one no debugger has started with: named,
  // unlike a store whose entries are none of the maker's.
  if (known_empty) {
    faults += store_name() + ": holds no entries; the driver's setup has not been run with it"
              " (halv80 and halv80c write the driver's entries when they start)\n";
    return -1;
  }
  return status;
}
