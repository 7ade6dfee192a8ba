// An Intel HEX record for sdcc2dbg's tests, written as the linker writes
// one: its data bytes in hex digits and its checksum.
#pragma once

#include <cstdio>
#include <string>

#include "platform/host/host_types.h"

inline std::string hex_record(u8 type, u16 address, const std::string& data) {
  char text[16];
  u8 sum = u8(data.size() + (address >> 8) + address + type);
  std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(data.size()), unsigned(address), unsigned(type));
  std::string line = text;
  for (char c : data) {
    std::snprintf(text, sizeof text, "%02X", unsigned(u8(c)));
    line += text;
    sum = u8(sum + u8(c));
  }
  std::snprintf(text, sizeof text, "%02X\n", unsigned(u8(-sum)));
  return line + text;
}
