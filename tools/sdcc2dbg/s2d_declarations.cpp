// A function's parameters are the names its definition lists, in that order.
// sdcc marks none of its variable records as a parameter, and the block
// numbers it gives them shift with what the module holds before the function
// (a one-line function, a prototype that names its parameters), so the
// definitions are read from the C source beside the program: each
// definition's name and its parameters' names, which then pick the
// function's records of its body's level.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sdcc2dbg/s2d_text.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

constexpr u32 kParameterLevel = 1;  // sdcc's level of the parameters and of the body's variables

struct Token {
  std::string text;  // an identifier, a number, "...", one punctuation character, or "\"" for a string or character
  u32 line = 0;
};

bool word_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool word_char(char c) { return word_start(c) || (c >= '0' && c <= '9'); }

// The tokens of a C text: comments, preprocessor lines and the insides of
// strings and characters are read past.
std::vector<Token> tokens_of(std::string_view text) {
  std::vector<Token> out;
  u32 line = 1;
  bool line_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') {
      ++line;
      line_start = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') continue;
    if (c == '\\' && (next == '\n' || next == '\r')) continue;  // a line continued: the '\n' counts the line
    if (line_start && c == '#') {
      // a preprocessor line, with its continuations
      i = past_preprocessor_line(text, i, [&] { ++line; });
      continue;
    }
    line_start = false;
    if (c == '/' && next == '/') {
      i = past_line_comment(text, i);
      continue;
    }
    if (c == '/' && next == '*') {
      i = past_block_comment(text, i, [&] { ++line; });
      continue;
    }
    if (c == '"' || c == '\'') {
      i = past_quoted(text, i);
      out.push_back({"\"", line});
      continue;
    }
    if (word_char(c)) {
      std::size_t end = i;
      while (end < text.size() && word_char(text[end])) ++end;
      out.push_back({std::string(text.substr(i, end - i)), line});
      i = end - 1;
      continue;
    }
    if (c == '.' && next == '.' && i + 2 < text.size() && text[i + 2] == '.') {
      out.push_back({"...", line});
      i += 2;
      continue;
    }
    out.push_back({std::string(1, c), line});
  }
  return out;
}

// Words that never name a parameter: C's keywords, and sdcc's storage and
// function attributes (which begin with "__").
bool keyword(std::string_view w) {
  static const std::set<std::string_view> words = {
      "auto",     "break",  "case",     "char",   "const",    "continue", "default",  "do",       "double",
      "else",     "enum",   "extern",   "float",  "for",      "goto",     "if",       "inline",   "int",
      "long",     "register", "restrict", "return", "short",  "signed",   "sizeof",   "static",   "struct",
      "switch",   "typedef", "union",   "unsigned", "void",   "volatile", "while",    "_Bool",    "_Noreturn",
      "_Static_assert", "_Alignas", "_Alignof", "_Atomic", "_Complex", "_Generic", "_Thread_local"};
  return words.count(w) != 0 || (w.size() > 2 && w[0] == '_' && w[1] == '_');
}

// The index past the group that opens at `open` ('(' or '['), or the size
// when it does not close.
std::size_t past_group(const std::vector<Token>& t, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < t.size(); ++i) {
    const std::string& s = t[i].text;
    if (s == "(" || s == "[") ++depth;
    else if (s == ")" || s == "]") {
      if (--depth == 0) return i + 1;
    } else if (s == "{" || s == "}" || s == ";") {
      return t.size();  // a body or a statement inside a declarator: no declarator
    }
  }
  return t.size();
}

// The name a parameter's declaration [first, last) declares, or "" when it
// names none (a type alone). A parenthesised group that begins with '*'
// holds the name of a pointer to a function or an array (`inner`: a group's
// name needs no type before it); a tag follows struct, union and enum;
// otherwise the name is the last word outside the groups, after at least
// one word of its type.
constexpr int kDeclaratorDepthMax = 32;  // pointer groups nested in one declarator

std::string declared_name(const std::vector<Token>& t, std::size_t first, std::size_t last, bool inner = false,
                          int depth = 0) {
  std::size_t words = 0;
  std::string name;
  for (std::size_t i = first; i < last;) {
    const std::string& s = t[i].text;
    if (s == "(" || s == "[") {
      const std::size_t end = std::min(past_group(t, i), last);
      if (s == "(" && i + 1 < end && t[i + 1].text == "*")
        return depth < kDeclaratorDepthMax ? declared_name(t, i + 1, end - 1, true, depth + 1) : std::string();
      i = end;
      continue;
    }
    if (word_start(s[0])) {
      ++words;
      if (s == "struct" || s == "union" || s == "enum") {
        if (i + 1 < last && word_start(t[i + 1].text[0])) ++i;  // the tag
      } else if (!keyword(s)) {
        name = s;
      }
    }
    ++i;
  }
  return words >= 2 || (inner && words == 1) ? name : std::string();
}

}  // namespace

std::vector<Definition> function_definitions(std::string_view text) {
  const std::vector<Token> t = tokens_of(text);
  std::vector<Definition> out;
  int braces = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const std::string& s = t[i].text;
    if (s == "{") ++braces;
    else if (s == "}") braces = std::max(braces - 1, 0);
    if (braces != 0 || !word_start(s[0]) || keyword(s) || i + 1 >= t.size() || t[i + 1].text != "(") continue;
    // a name and its list; then the declarator's closing parentheses, the
    // lists of a function it returns a pointer to and sdcc's attributes
    const std::size_t list_end = past_group(t, i + 1);
    if (list_end >= t.size()) continue;
    std::size_t k = list_end;
    while (k < t.size()) {
      const std::string& a = t[k].text;
      if (a == ")") ++k;
      else if (a == "(" || a == "[") k = past_group(t, k);
      else if (a.size() > 2 && a[0] == '_' && a[1] == '_') ++k;
      else break;
    }
    // the parameters: the list's parts between its commas
    Definition d;
    d.name = s;
    d.line = t[i].line;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t part = i + 2;
    for (std::size_t j = i + 2; j < list_end - 1;) {
      const std::string& a = t[j].text;
      if (a == "(" || a == "[") {
        j = past_group(t, j);
        continue;
      }
      if (a == ",") {
        parts.emplace_back(part, j);
        part = j + 1;
      }
      ++j;
    }
    if (part < list_end - 1 || !parts.empty()) parts.emplace_back(part, list_end - 1);
    // an old-style definition: names alone, then their declarations before the body
    bool names_alone = !parts.empty();
    for (const auto& [a, b] : parts) names_alone = names_alone && b == a + 1 && word_start(t[a].text[0]) && !keyword(t[a].text);
    if (k < t.size() && t[k].text != "{" && names_alone) {
      while (k < t.size() && t[k].text != "{" && t[k].text != "(" && t[k].text != "=" && t[k].text != "}") ++k;
      if (k == 0 || t[k - 1].text != ";") continue;
    }
    if (k >= t.size() || t[k].text != "{") continue;  // a prototype or a declaration
    for (const auto& [a, b] : parts) {
      if (b == a + 1 && t[a].text == "...") {
        d.variadic = true;
      } else if (b == a + 1 && t[a].text == "void" && parts.size() == 1) {
        // no parameters
      } else {
        d.parameters.push_back(names_alone ? t[a].text : declared_name(t, a, b));
      }
    }
    // the body's braces
    d.open = t[k].line;
    int depth = 0;
    std::size_t end = k;
    for (; end < t.size(); ++end) {
      if (t[end].text == "{") ++depth;
      else if (t[end].text == "}" && --depth == 0) break;
    }
    d.close = end < t.size() ? t[end].line : t.back().line;
    out.push_back(std::move(d));
    i = end < t.size() ? end : t.size() - 1;
  }
  return out;
}

std::vector<std::string> declared_parameters(Program& program) {
  std::vector<std::string> warnings;
  std::map<std::string, std::vector<Definition>> definitions;  // of each source read
  for (Function& f : program.functions) {
    // the source of the function's first line record
    const Module& m = program.modules[f.module];
    const LineRecord* first = nullptr;
    for (const LineRecord& l : m.lines)
      if (l.address >= f.start && l.address <= f.last && program.sources.count(l.file) != 0 &&
          (first == nullptr || l.line < first->line))
        first = &l;
    const Definition* d = nullptr;
    if (first != nullptr) {
      auto [it, fresh] = definitions.try_emplace(first->file);
      if (fresh) it->second = function_definitions(program.sources.at(first->file));
      std::vector<const Definition*> named;
      for (const Definition& c : it->second)
        if (c.name == f.name) named.push_back(&c);
      for (const Definition* c : named)
        if (c->line <= first->line && first->line <= c->close) d = c;
      if (d == nullptr && named.size() == 1) d = named.front();
      if (d == nullptr)
        warnings.push_back(first->file + ": warning: function " + f.name +
                           ": no definition of it in this source; only its parameters on the stack are listed");
    }

    // the records of the body's level, in the order sdcc wrote them
    std::vector<Variable> pool;
    for (auto* list : {&f.parameters, &f.locals})
      for (Variable& v : *list) pool.push_back(std::move(v));
    std::stable_sort(pool.begin(), pool.end(), [](const Variable& a, const Variable& b) { return a.line < b.line; });
    std::vector<bool> taken(pool.size(), false);
    const auto on_stack = [](const Variable& v) { return v.storage == Storage::Frame && v.offset > 0; };
    std::vector<Variable> parameters;
    if (d != nullptr) {
      // Declared order. A parameter without a record (or without a name)
      // leaves the place of those after it open: of them only those on the
      // stack, which their offsets place, stay parameters.
      bool complete = true;
      for (const std::string& name : d->parameters) {
        std::size_t found = pool.size();
        for (std::size_t i = 0; i < pool.size(); ++i)
          if (!taken[i] && pool[i].level == kParameterLevel && pool[i].name == name && !name.empty()) found = i;
        if (found == pool.size()) {
          complete = false;
          continue;
        }
        if (!complete && !on_stack(pool[found])) continue;
        taken[found] = true;
        parameters.push_back(pool[found]);
      }
    } else {
      // Without the definition only a record in the caller's stack area is
      // surely a parameter; its offset places it.
      for (std::size_t i = 0; i < pool.size(); ++i)
        if (pool[i].level == kParameterLevel && on_stack(pool[i])) {
          taken[i] = true;
          parameters.push_back(pool[i]);
        }
      std::stable_sort(parameters.begin(), parameters.end(), [](const Variable& a, const Variable& b) { return a.offset < b.offset; });
    }
    f.parameters = std::move(parameters);
    f.locals.clear();
    for (std::size_t i = 0; i < pool.size(); ++i)
      if (!taken[i]) f.locals.push_back(std::move(pool[i]));
  }
  return warnings;
}

}  // namespace sdcc2dbg
