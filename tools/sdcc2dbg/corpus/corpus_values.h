// How the corpus tests judge what the debugger showed of a value against
// what the host's build of the same sources computed: right, left out
// (the message that the variable is not found, or `?` for no value here),
// or wrong; and the pieces of a backtrace they read.
#ifndef HALV80_CORPUS_VALUES_H
#define HALV80_CORPUS_VALUES_H

#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace corpus {

inline const std::string kUnknown = "Ｃの変数が見つかりません";

// What the debugger showed of one value.
enum class Shown { LeftOut, Right, Wrong };

// The routes from sdcc's files to the debugger.
struct Route {
  const char* name;
  const char* option;    // of sdcc2dbg
  const char* switches;  // of halv80c
};
inline constexpr Route kRoutes[] = {{"abs", "-a", "-XM"}, {"d01", "-d", "-XI"}, {"lsi", "-l", "-XL3"}};

// A `?` reply ("(int ) -4 (0xFFFC)") against the host's value: a float in
// the debugger's six digits, an integer (a character too) by the decimal
// number before its hexadecimal form.
inline Shown compare_print(const std::string& reply, double host, std::string& why) {
  if (reply.find(kUnknown) != std::string::npos) return Shown::LeftOut;
  // an expression that has no value here lists the variables its text names instead
  if (std::regex_search(reply, std::regex(R"(^\n?\([^)]*\)\w+ = )"))) return Shown::LeftOut;
  const std::size_t close = reply.find(") ");
  if (close == std::string::npos) {
    why = "no value in \"" + reply + "\"";
    return Shown::Wrong;
  }
  std::string value = reply.substr(close + 2);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  if (value == "?") return Shown::LeftOut;
  char text[64];
  if (reply.find("(float") != std::string::npos) {
    std::snprintf(text, sizeof text, "%.6e", host);
    if (value == text) return Shown::Right;
    why = value + " where the host has " + text;
    return Shown::Wrong;
  }
  // the number before the hexadecimal form: after a blank, or right after
  // a character's closing quote ('\xF6'-10)
  const std::size_t hex = value.rfind(" (0x");
  std::size_t begin = hex == std::string::npos || hex == 0 ? std::string::npos : value.find_last_of(" '", hex - 1);
  begin = begin == std::string::npos ? 0 : begin + 1;
  const std::string number = hex == std::string::npos ? value : value.substr(begin, hex - begin);
  char* end = nullptr;
  const long long shown = std::strtoll(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || double(shown) != host) {
    why = value + " where the host has " + std::to_string(static_cast<long long>(host));
    return Shown::Wrong;
  }
  return Shown::Right;
}

// A value as the backtrace or a listing line prints it in the default
// radix: hexadecimal without a sign, masked to the bytes of the type that
// `type_reply` (a `?` reply of the same value) names; a float as `?`
// prints it; `?` for no value.
inline Shown compare_inline(const std::string& text, const std::string& type_reply, double host, std::string& why) {
  std::string shown = text;
  while (!shown.empty() && shown.front() == ' ') shown.erase(0, 1);
  if (shown == "?") return Shown::LeftOut;
  char expected[64];
  if (type_reply.find("(float") != std::string::npos) {
    std::snprintf(expected, sizeof expected, "%.6e", host);
  } else {
    const int bytes = type_reply.find("(long") != std::string::npos || type_reply.find("(ulong") != std::string::npos ? 4
                      : type_reply.find("char") != std::string::npos                                                ? 1
                                                                                                                     : 2;
    const unsigned long long mask = (1ull << (8 * bytes)) - 1;
    std::snprintf(expected, sizeof expected, "%llX", static_cast<unsigned long long>(static_cast<long long>(host)) & mask);
  }
  if (shown == expected) return Shown::Right;
  why = shown + " where the host has " + expected;
  return Shown::Wrong;
}

// The newest call's row of a K reply ("" when it shows none).
inline std::string newest_row(const std::string& backtrace) {
  std::string newest;
  std::istringstream in(backtrace);
  for (std::string line; std::getline(in, line);)
    if (line.size() > 1 && line[0] == ' ' && line.find('(') != std::string::npos) newest = line;
  return newest;
}

// name -> value of a backtrace row's argument list.
inline std::map<std::string, std::string> arguments_of(const std::string& row) {
  std::map<std::string, std::string> out;
  const std::size_t open = row.find('('), close = row.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return out;
  std::istringstream args(row.substr(open + 1, close - open - 1));
  for (std::string a; std::getline(args, a, ',');) {
    const std::size_t eq = a.find('=');
    if (eq != std::string::npos) out[a.substr(0, eq)] = a.substr(eq + 1);
  }
  return out;
}

}  // namespace corpus

#endif
