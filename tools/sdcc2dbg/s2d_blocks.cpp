// The blocks of a function's body that declare a name again. sdcc records each
// variable with its nesting level and the number of the block that declares
// it, and each line record with the block of its statement, but no block's
// code range, and a statement's record may name the enclosing block instead
// of its own (a statement that uses a variable sdcc optimised away). So a
// block's lines come from the C source: the lines inside the braces of the
// compound statement that holds the block's first line record, and the
// records of the blocks inside it. sdcc numbers blocks in the order it opens
// them, so the blocks inside block B are those numbered after B up to the
// next block of B's level or a lower one.
//
// Only a name declared more than once in a function gets blocks: a name
// declared once keeps meaning its one variable in the whole function, as the
// loop variable of a `for` must at the `for` line, whose code sdcc records in
// the enclosing block.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/sdcc2dbg/s2d_text.h"
#include "tools/sdcc2dbg/sdcc2dbg.h"

namespace sdcc2dbg {
namespace {

constexpr u32 kBodyLevel = 1;  // the function's body; parameters are of it too

struct Range {
  u32 start = 0, end = 0;  // empty: the block has no line record
  bool empty() const { return start == end; }
};

class FunctionBlocks {
 public:
  FunctionBlocks(const Program& program, const Function& f) : program_(program), f_(f) {
    for (const LineRecord& l : program.modules[f.module].lines)
      if (l.address >= f.start && l.address <= f.last) lines_.push_back(&l);
    // a block's level: that of the variables it declares, else the lowest of
    // its statements' (a declaration's line record may say one level more)
    for (const auto* list : {&f.parameters, &f.locals})
      for (const Variable& v : *list) levels_[v.block] = v.level;
    std::map<u32, u32> line_levels;
    for (const LineRecord* l : lines_) {
      if (!l->block || !l->level || levels_.count(*l->block) != 0) continue;
      const auto [it, fresh] = line_levels.emplace(*l->block, *l->level);
      if (!fresh) it->second = std::min(it->second, *l->level);
    }
    levels_.insert(line_levels.begin(), line_levels.end());
  }

  // The first block number past those inside `block`.
  u32 end_of(u32 block) const {
    const auto own = levels_.find(block);
    if (own == levels_.end()) return block + 1;
    for (auto it = std::next(own); it != levels_.end(); ++it)
      if (it->second <= own->second) return it->first;
    return ~u32(0);
  }

  // The code range of `block` and the blocks inside it (empty when they have
  // no line record), or why it has none.
  std::optional<Range> range(u32 block, std::string& why) const {
    const u32 end_block = end_of(block);
    const auto numbered = [&](const LineRecord* l) { return l->block && *l->block >= block && *l->block < end_block; };
    const LineRecord* first_own = nullptr;
    for (const LineRecord* l : lines_)
      if (numbered(l) && (first_own == nullptr || l->line < first_own->line)) first_own = l;
    if (first_own == nullptr) return Range{};  // no code of its own at any line: see scope_blocks()

    // the compound statement whose braces hold the block's first line
    const auto source = program_.sources.find(first_own->file);
    if (source == program_.sources.end()) {
      // not the user's own module (sdcc's library, say): left out without a
      // word, as the debugger shows no source of it either
      why.clear();
      return std::nullopt;
    }
    const Compound* braces = nullptr;
    for (const Compound& c : compounds(first_own->file, source->second))
      if (c.depth >= 2 && c.open <= first_own->line && first_own->line <= c.close &&
          (braces == nullptr || c.open > braces->open || (c.open == braces->open && c.depth > braces->depth)))
        braces = &c;
    if (braces == nullptr) {
      why = "declared again in a block without braces of its own";
      return std::nullopt;
    }
    // A line inside the braces is the block's, whatever block its record
    // names; so is the closing line when it holds a statement before the
    // '}' and nothing after it (a do loop's condition is the enclosing
    // block's). The opening line is the enclosing block's when it holds the
    // head of a for, while or if before the '{' (sdcc may record the loop's
    // start with the inner block), the block's when it holds code after the
    // '{' only; holding both, it says nothing of whose its code is.
    bool unclear = false;
    u32 unclear_line = 0;
    const auto inside = [&](const LineRecord* l) {
      if (l->file == first_own->file && l->line == braces->open && braces->open != braces->close) {
        if (braces->code_before_open && braces->code_after_open && unclear_line == 0) unclear_line = l->line;
        if (braces->code_before_open) return false;
        if (braces->code_after_open) return true;
      }
      if (numbered(l)) return true;
      if (l->file != first_own->file) return false;
      if (braces->open < l->line && l->line < braces->close) return true;
      if (l->line != braces->close || braces->close == braces->open) return false;
      unclear = unclear || (braces->code_before_close && braces->code_after_close);
      return braces->code_before_close && !braces->code_after_close;
    };
    // Where two records stand at one address, the debugger shows the larger
    // line there: that record says whose the code is.
    std::vector<const LineRecord*> shown;  // one per address, in address order
    for (const LineRecord* l : lines_) {
      if (!shown.empty() && shown.back()->address == l->address) {
        if (l->line >= shown.back()->line) shown.back() = l;
      } else {
        shown.push_back(l);
      }
    }
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (!inside(shown[i])) continue;
      if (!first) first = i;
      last = i;
    }
    if (unclear) {
      why = "declared again in a block whose closing line " + std::to_string(braces->close) + " holds code of two blocks";
      return std::nullopt;
    }
    if (unclear_line != 0) {
      why = "declared again in a block whose opening line " + std::to_string(unclear_line) + " holds code of two blocks";
      return std::nullopt;
    }
    if (!first) return Range{};  // its lines share their code with lines outside it
    // code of a block outside it within its range: the range is no one piece
    for (std::size_t i = *first; i <= *last; ++i)
      if (!inside(shown[i])) {
        why = "declared again in an inner block whose code is not in one piece (line " + std::to_string(shown[i]->line) +
              " lies inside it)";
        return std::nullopt;
      }
    Range r{shown[*first]->address, *last + 1 < shown.size() ? shown[*last + 1]->address : f_.last + 1};
    // A head with no code of its own stands at the address of a line inside
    // the block (a `while (1) {`): a stop there is at both.
    for (const LineRecord* l : lines_)
      if (l->file == first_own->file && l->line == braces->open && braces->open != braces->close &&
          braces->code_before_open && l->address >= r.start && l->address < r.end) {
        why = "declared again in a block whose opening line " + std::to_string(l->line) +
              " shares its code with a line inside it";
        return std::nullopt;
      }
    return r;
  }

 private:
  const std::vector<Compound>& compounds(const std::string& file, const std::string& text) const {
    const auto [it, fresh] = compounds_.try_emplace(file);
    if (fresh) it->second = compound_statements(text);
    return it->second;
  }

  const Program& program_;
  const Function& f_;
  std::vector<const LineRecord*> lines_;  // of the function, in address order
  std::map<u32, u32> levels_;             // block number -> its level
  mutable std::map<std::string, std::vector<Compound>> compounds_;  // of each source read
};

}  // namespace

std::vector<Compound> compound_statements(std::string_view text) {
  std::vector<Compound> out;
  struct Open {
    u32 line;
    bool statement;
    u32 depth;
    bool code_before;  // on its line, before the '{'
    u32 code_at;       // code_on_line at the '{'
    bool code_after = false;  // on its line, after the '{' (known at the line's end or its '}')
  };
  std::vector<Open> open;
  u32 statements_open = 0;
  u32 line = 1;
  // the token before a '{': a ')' (if, while, for, switch, a function), ';',
  // '{', '}', ':' (a label) or the words else and do open a compound
  // statement; any other ('=', ',', a struct's tag) an initialiser or a type
  char last = ';';
  std::string word;  // the identifier being read, or the last one
  bool in_word = false;
  u32 code_on_line = 0;  // tokens of the line other than braces, so far
  struct Closed {
    std::size_t pair;
    u32 code_before;
  };
  std::vector<Closed> closed_on_line;
  const auto end_line = [&] {
    for (const Closed& c : closed_on_line) out[c.pair].code_after_close = code_on_line > c.code_before;
    closed_on_line.clear();
    for (Open& o : open)
      if (o.line == line) o.code_after = code_on_line > o.code_at;
    code_on_line = 0;
    ++line;
  };
  bool line_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') {
      in_word = false;
      end_line();
      line_start = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      in_word = false;
      continue;
    }
    if (c == '\\' && (next == '\n' || (next == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
      i += next == '\n' ? 1 : 2;  // a line continued
      end_line();
      continue;
    }
    if (line_start && c == '#') {
      // a preprocessor line, with its continuations
      i = past_preprocessor_line(text, i, end_line);
      continue;
    }
    line_start = false;
    if (c == '/' && next == '/') {
      i = past_line_comment(text, i);
      continue;
    }
    if (c == '/' && next == '*') {
      i = past_block_comment(text, i, end_line);
      in_word = false;
      continue;
    }
    if (c == '"' || c == '\'') {
      i = past_quoted(text, i);  // an unterminated one ends at its line's end
      last = c;
      in_word = false;
      ++code_on_line;
      continue;
    }
    const bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (word_char) {
      if (!in_word) word.clear();
      word += c;
      in_word = true;
      last = 'w';
      ++code_on_line;
      continue;
    }
    in_word = false;
    if (c == '{') {
      const bool statement = last == ')' || last == ';' || last == '{' || last == '}' || last == ':' ||
                             (last == 'w' && (word == "else" || word == "do"));
      if (statement) ++statements_open;
      // the words else and do before it are no head of their own
      const u32 keyword = last == 'w' && (word == "else" || word == "do") ? u32(word.size()) : 0;
      open.push_back({line, statement, statements_open, code_on_line > keyword, code_on_line});
    } else if (c == '}') {
      if (!open.empty()) {
        const Open o = open.back();
        open.pop_back();
        if (o.statement) {
          --statements_open;
          closed_on_line.push_back({out.size(), code_on_line});
          const bool after_open = o.line == line ? code_on_line > o.code_at : o.code_after;
          out.push_back({o.line, line, code_on_line > 0, false, o.depth, o.code_before, after_open});
        }
      }
    } else {
      ++code_on_line;
    }
    last = c;
  }
  end_line();
  return out;
}

std::set<std::string> outer_names(const Program& program, std::size_t module) {
  std::set<std::string> out;
  for (const Module& m : program.modules)
    for (const Variable& v : m.globals) out.insert(v.name);
  if (module < program.modules.size())
    for (const Variable& v : program.modules[module].statics) out.insert(v.name);
  return out;
}

std::set<std::string> hidden_outer_names(const Program& program, const Function& f) {
  const std::set<std::string> outer = outer_names(program, f.module);
  std::set<std::string> out;
  for (const Block& b : f.blocks)
    for (const Variable& v : b.variables)
      if (outer.count(v.name) != 0) out.insert(v.name);
  for (const auto& [name, why] : f.unscoped)
    if (outer.count(name) != 0) out.insert(name);
  return out;
}

OuterLeftOut outer_left_out(const Program& program,
                            const std::function<bool(const Function& f, const std::string& name)>& cannot_say,
                            std::string_view why, std::vector<std::string>* notes) {
  OuterLeftOut out;
  for (const Function& f : program.functions)
    for (const std::string& name : hidden_outer_names(program, f)) {
      if (!cannot_say(f, name)) continue;
      bool is_static = false;
      for (const Variable& v : program.modules[f.module].statics) is_static = is_static || v.name == name;
      const bool fresh = is_static ? out.statics.insert({f.module, name}).second : out.globals.insert(name).second;
      if (fresh && notes != nullptr)
        notes->push_back(std::string(is_static ? "static " : "global ") + name + ": left out (a block of function " +
                         f.name + " " + std::string(why) + ")");
    }
  return out;
}

void scope_blocks(Program& program) {
  std::map<std::size_t, std::set<std::string>> outer_of;  // module -> its globals' and statics' names
  for (Function& f : program.functions) {
    // A global or a file static is a name in scope in the whole function:
    // a block that declares it again hides it there.
    const auto [outer, fresh] = outer_of.try_emplace(f.module);
    if (fresh) outer->second = outer_names(program, f.module);
    std::map<std::string, int> declared;
    for (const auto* list : {&f.parameters, &f.locals})
      for (const Variable& v : *list) ++declared[v.name];
    for (auto& [name, count] : declared)
      if (outer->second.count(name) != 0) ++count;
    std::vector<std::string> again;
    for (const auto& [name, count] : declared)
      if (count > 1) again.push_back(name);
    if (again.empty()) continue;

    const FunctionBlocks blocks(program, f);
    std::map<u32, Range> ranges;                  // block number -> its range, for the blocks kept
    std::set<std::string> scoped;                 // names whose inner declarations move to their blocks
    std::set<std::pair<std::string, u32>> unseen;  // (name, block) declared in a block of no line
    std::map<std::string, std::string> left_out;  // name -> why
    for (const std::string& name : again) {
      int outer = 0;
      std::set<u32> inner;
      bool twice_in_a_block = false;
      for (const auto* list : {&f.parameters, &f.locals})
        for (const Variable& v : *list) {
          if (v.name != name) continue;
          if (v.level <= kBodyLevel) ++outer;
          else twice_in_a_block = twice_in_a_block || !inner.insert(v.block).second;
        }
      std::string why;
      bool placed = true;
      if (outer > 1 || twice_in_a_block) {
        why = "declared twice in one block";
        placed = false;
      }
      std::map<u32, Range> found;
      for (u32 b : inner) {
        if (!placed) break;
        const std::optional<Range> r = blocks.range(b, why);
        // A block without a line record of its own (the body of a loop
        // written on the line of its head, a function sdcc inlined) holds no
        // statement the program stops at by source line: at every such stop
        // the name means the outer variable, and the block's is dropped.
        if (!r) placed = false;
        else if (r->empty()) unseen.emplace(name, b);
        else found.emplace(b, *r);
      }
      if (!placed) left_out[name] = why;
      else if (!found.empty()) {
        ranges.insert(found.begin(), found.end());
        scoped.insert(name);
      }
    }

    // the blocks kept, outer ones first; each inside the nearest kept block whose inner blocks it is among
    std::map<u32, std::size_t> index_of;  // block number -> index in f.blocks
    for (const auto& [number, r] : ranges) {
      Block b;
      b.start = r.start;
      b.end = r.end;
      for (auto it = index_of.rbegin(); it != index_of.rend(); ++it)
        if (number < blocks.end_of(it->first)) {
          b.parent = it->second + 1;
          break;
        }
      index_of.emplace(number, f.blocks.size());
      f.blocks.push_back(std::move(b));
    }
    // The formats nest blocks so far, and each inside the one that holds it,
    // in the order they open; else the names are left out.
    std::string unsound;
    std::vector<std::size_t> depth(f.blocks.size(), 1);
    for (std::size_t i = 0; i < f.blocks.size() && unsound.empty(); ++i) {
      const Block& b = f.blocks[i];
      if (b.parent != 0) {
        const Block& outer = f.blocks[b.parent - 1];
        depth[i] = depth[b.parent - 1] + 1;
        if (b.start < outer.start || b.end > outer.end) unsound = "declared again in a block that reaches out of its own";
      }
      if (depth[i] > kBlockDepthMax)
        unsound = "declared again in blocks nested more than " + std::to_string(kBlockDepthMax) + " deep";
      for (std::size_t j = i + 1; j < f.blocks.size() && unsound.empty(); ++j) {
        bool inside = false;
        for (std::size_t p = f.blocks[j].parent; p != 0 && !inside; p = f.blocks[p - 1].parent) inside = p == i + 1;
        if (f.blocks[j].start < b.start || (!inside && f.blocks[j].start < b.end))
          unsound = "declared again in blocks whose code overlaps";
      }
    }
    if (!unsound.empty()) {
      for (const std::string& name : scoped) left_out[name] = unsound;
      scoped.clear();
      f.blocks.clear();
    }
    f.unscoped = left_out;
    std::vector<Variable> kept;
    for (Variable& v : f.locals) {
      const bool inner = v.level > kBodyLevel;
      if (inner && left_out.count(v.name) == 0 && unseen.count({v.name, v.block}) != 0) continue;
      if (inner && scoped.count(v.name) != 0) f.blocks[index_of.at(v.block)].variables.push_back(std::move(v));
      else kept.push_back(std::move(v));
    }
    f.locals = std::move(kept);
  }
}

std::map<std::string, std::string> left_out_names(const Function& f, bool has_blocks, const SaysVariable& says) {
  std::map<std::string, std::string> out;
  // the names its blocks declare again, and those it could not place
  std::set<std::string> names;
  for (const Block& b : f.blocks)
    for (const Variable& v : b.variables) names.insert(v.name);
  for (const auto& [name, why] : f.unscoped) names.insert(name);
  for (const std::string& name : names) {
    bool any = false, inner_unsaid = false;
    for (const auto* list : {&f.parameters, &f.locals})
      for (const Variable& v : *list)
        if (v.name == name) any = any || says(v, false);
    for (const Block& b : f.blocks)
      for (const Variable& v : b.variables)
        if (v.name == name) {
          const bool said = says(v, true);
          any = any || said;
          inner_unsaid = inner_unsaid || !said;
        }
    if (!any) continue;  // the format holds none of it anyway
    if (const auto it = f.unscoped.find(name); it != f.unscoped.end()) out[name] = it->second;
    else if (!has_blocks) out[name] = "declared again in an inner block, and the format has no blocks";
    else if (inner_unsaid) out[name] = "declared again in an inner block in a place or of a type that the format has not";
  }
  return out;
}

void note(WriterNotes& notes, const Function& f, const std::map<std::string, std::string>& names) {
  std::string list;
  for (const auto& [name, why] : names)
    if (!why.empty()) list += (list.empty() ? "" : ", ") + name + " (" + why + ")";
  if (!list.empty()) notes.push_back("function " + f.name + ": left out " + list);
}

}  // namespace sdcc2dbg
