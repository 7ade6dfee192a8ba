// Expressions the windows evaluate, and the code window's value display.
#include "halv80/symbols/exp_show.h"

#include <algorithm>
#include <cstring>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/lst_listing.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/win_codes.h"
#include "halv80/symbols/exp_eval.h"
#include "halv80/symbols/exp_operand.h"
#include "halv80/symbols/exp_types.h"
#include "halv80/symbols/fmt_rows.h"
#include "halv80/symbols/fmt_value.h"
#include "halv80/symbols/sym_modules.h"
#include "halv80/symbols/sym_source.h"

// Evaluates expressions for the windows and shows the code window's value. exp_show_value
// evaluates ExpShow.ExpressionBuffer in the given scope. A typed result is printed into
// ExpShow.Request.Text through console capture and recorded by exp_record_inspect_request. It is
// then either posted to the window side or put on the message line; any other text is tried as a
// source-line reference and searched upwards for a function head. The inspect checks evaluate in
// ExpShow.InspectScope under fmt_guarded and clear Exp.AbortWord afterwards. exp_scope_suffix and
// exp_command_scope cut a trailing ", address" off an operand to name the scope.
ExpShowState ExpShow;

namespace {

constexpr u16 kErrorShowFailed = 2;  // error code 2 of kind 1: nothing to show
constexpr u16 kErrorKindBeep = 1;

// Position of the first ',' outside brackets and quotes; npos when none.
std::size_t top_level_comma(std::string_view text) {
  // Depth counts open brackets. A closing bracket with none open is ignored, so depth never goes
  // negative. Example: "a[1,2],b" skips the comma at 3 (depth 1) and returns 6.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      // Inside quotes a backslash skips the next character, so an escaped quote such as '\'' does
      // not end the quoted part.
      if (c == '\\' && i + 1 < text.size()) ++i;
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    else if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == ',' && depth == 0) return i;
  }
  return std::string_view::npos;
}

// The first word of a source line after blanks and '*', followed by '('.
bool line_is_head_of(std::string_view line, std::string_view name) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '*')) ++i;
  line.remove_prefix(i);
  // The name must match byte for byte, and only blanks may stand between it and '('. With name
  // "foo", "  *foo (int)" matches, but "foobar(" does not, because 'b' follows.
  if (line.substr(0, name.size()) != name) return false;
  line.remove_prefix(name.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return !line.empty() && line.front() == '(';
}

}  // namespace

bool exp_scope_suffix(std::string& operand, u32& scope) {
  // The PC is the scope when the operand has no top-level comma.
  scope = Run.Regs.pc;
  const std::size_t comma = top_level_comma(operand);
  if (comma == std::string::npos) return true;
  // The address text is copied before the resize cuts it off the operand. On failure the operand
  // stays cut.
  const std::string address = operand.substr(comma + 1);
  operand.resize(comma);
  while (!operand.empty() && (operand.back() == ' ' || operand.back() == '\t')) operand.pop_back();
  std::size_t used = 0;
  const u32 value = exp_eval_number_at_cursor(address, used);
  // The address must evaluate and be followed only by blanks, so "x, 0x100 junk" fails. The abort
  // word is cleared so the failure does not carry into later evaluation.
  if (Exp.AbortWord != 0 || address.find_first_not_of(" \t", used) != std::string::npos) {
    Exp.AbortWord = 0;
    return false;
  }
  scope = value;
  return true;
}

bool exp_command_scope(std::string& operand, u32& scope) {
  char file[kModuleNameSize];
  // This applies only with toolchain kind 16 while the listing pane shows source. If the line-1
  // lookup fails, the ", address" suffix is used instead.
  if (Sw.ToolchainKind == 16 && Lst.PaneShows == kListingSource && exp_shown_source_file(file)) {
    u16 address = 0;
    if (sym_address_from_line(file, 1, address) == 1) {
      scope = address;
      return true;
    }
  }
  return exp_scope_suffix(operand, scope);
}

u16 exp_is_expandable(std::string_view expression) {
  ExprValue item{};
  u16 result = 0;
  fmt_guarded([&] {
    if (exp_evaluate(item, ExpShow.InspectScope, expression, 0) != 0) return;
    const u32 type_class = exp_value_type(item);
    // Flags 0 means no value was loaded. A non-pointer base code with nibble 8, 9, 12 or 13 is
    // counted as floating and is not expandable.
    if (item.flags == 0) {
      // no value: struct, union or function, but not a float or double
      const u32 nibble = type_class & 0x0F;
      const bool floating = type_class < 256 && (type_class & kBasePointerBits) == 0 &&
                            (nibble == 8 || nibble == 9 || nibble == 12 || nibble == 13);
      result = floating ? 0 : 1;
    } else if (type_class == kClassAggregate) {
      result = 1;  // an array's address
    }
  });
  Exp.AbortWord = 0;
  return result;
}

u16 exp_check_expression(std::string_view expression) {
  ExprValue item{};
  u16 abort = 1;
  // The last argument is 1 here, which allows side effects, unlike the other inspect checks.
  fmt_guarded([&] { abort = exp_evaluate(item, ExpShow.InspectScope, expression, 1); });
  if (abort == 0) return 1;
  Exp.AbortWord = 0;
  sup_record_error(kMsgData, 0);
  return 0;
}

u16 exp_eval_range(std::string_view text, i32& first, i32& last) {
  const std::size_t comma = top_level_comma(text);
  const std::string_view a = text.substr(0, comma);
  const std::string_view b = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  // Evaluation may move Cmd.ScannerCursor, so it is restored after both parts.
  const char* saved_cursor = Cmd.ScannerCursor;
  bool ok = true;
  const auto scalar = [&](std::string_view part, i32& out) {
    ExprValue item{};
    u16 abort = 1;
    fmt_guarded([&] { abort = exp_evaluate(item, ExpShow.InspectScope, part, 0); });
    // The item's flags must be exactly kValueScalar. The output is assigned even when it is
    // rejected.
    if (abort != 0 || item.flags != kValueScalar) ok = false;
    out = i32(item.value.get());
  };
  scalar(a, first);
  last = first;
  if (ok && comma != std::string_view::npos) {
    scalar(b, last);
    // With a second part the bound becomes exclusive. "3,7" gives (3, 8), "5" gives (5, 5), and
    // "7,3" fails.
    if (ok && last < first) ok = false;
    last += 1;
  }
  Cmd.ScannerCursor = saved_cursor;
  Exp.AbortWord = 0;
  if (!ok) {
    sup_record_error(kMsgData, 0);
    return 0;
  }
  return 1;
}

void exp_record_inspect_request(const ExprValue& item, std::string_view expression, const char* text) {
  InspectRequest& r = ExpShow.Request;
  if (text != nullptr) {
    // A null text leaves the existing row; exp_show_value has already filled it through capture.
    const std::size_t n = strnlen(text, sizeof r.Text - 1);
    std::memcpy(r.Text, text, n);
    r.Text[n] = '\0';
  }
  const std::size_t n = std::min(expression.size(), sizeof r.Expression - 1);
  std::memcpy(r.Expression, expression.data(), n);
  r.Expression[n] = '\0';
  // When the print recorded no first item, the request is a plain scalar.
  r.Kind = FmtVal.FirstKind == kFirstNone ? kFirstScalar : FmtVal.FirstKind;
  r.Item = FmtVal.FirstItem;
  r.AreaSize = exp_type_size(item.type.get());
  r.Count = 0;
  r.ElementSize = 0;
  std::fill(std::begin(r.MemberInfo), std::end(r.MemberInfo), 0u);
  if (r.Kind == kFirstStruct) {
    r.Count = FmtVal.FirstMemberCount;
    r.MemberInfo[0] = FmtVal.FirstMemberCount;
    r.MemberInfo[1] = FmtVal.FirstItem.type.get();
    r.MemberInfo[2] = u32(FmtVal.FirstMembers.types);
    r.MemberInfo[3] = u32(FmtVal.FirstMembers.names);
  } else if (r.Kind == kFirstArray) {
    r.Count = FmtVal.FirstElementCount;
    r.ElementSize = FmtVal.FirstElementSize;
  } else if (r.Kind == kFirstPointer) {
    r.Count = FmtVal.FirstStringLength;
    r.ElementSize = exp_type_size(exp_element_type(item.type.get()));
  }
}

u16 exp_show_value(u16 flags, u32 scope) {
  ExpShow.InspectScope = scope;
  // The length is bounded by the buffer even if no terminator is present.
  const std::string text(ExpShow.ExpressionBuffer, strnlen(ExpShow.ExpressionBuffer, sizeof ExpShow.ExpressionBuffer));
  ExprValue item{};
  const u16 abort = exp_evaluate(item, scope, text, 0);
  // a typed result refers to a symbol, a register or a cast; a bare number
  // is taken as a source-line reference
  if (abort == 0 && item.type.get() != kTypeUntyped) {
    InspectRequest& r = ExpShow.Request;
    // The request is reset before capture begins, so the row starts empty.
    r = InspectRequest{};
    fmt_first_item_clear();
    fmt_capture_reset();
    con_capture_begin(r.Text);
    fmt_guarded([&] {
      con_putc(' ');
      fmt_print_type_name(item);
      con_puts(text);
      con_puts(" = ");
      fmt_print_value(item, kPrintFull);
    });
    con_capture_end();
    exp_record_inspect_request(item, text, nullptr);
    if (flags == kShowToWindow) {
      // where the code window's cursor stands, for placing the value beside
      // it; a window that asked through the inspect key gave its place itself
      if (ExpShow.PlaceGiven == 0) {
        // Without a place given by an inspect key, the listing cursor's column and row are used.
        Co.Request.p1 = Lst.CursorColumn;
        Co.Request.p2 = Lst.CursorRow;
      }
      Co.Request.p3_ptr = r.Text;
      Co.Request.p4_ptr = r.Expression;
      co_post_request(RequestCode::ShowValue);
    } else {
      sup_set_message_line(r.Text, 0);
    }
    return kShowResult;
  }
  // The abort left by the failed or untyped evaluation is cleared before the line-spec parse.
  Exp.AbortWord = 0;

  // a source-line reference: a function head at most 20 lines above it
  const char* cursor = text.c_str();
  u16 line = 0;
  if (!text.empty() && exp_parse_line_spec(cursor, line) == 0 && line != 0) {
    char file[kModuleNameSize];
    // strncpy does not terminate on truncation, hence the explicit terminator.
    std::strncpy(file, Exp.LineFile, sizeof file - 1);
    file[sizeof file - 1] = '\0';
    const u16 saved = SymSource.OutputMode;
    // The output mode is switched so each shown line lands in SymSource.Text, and it is restored
    // after the search.
    SymSource.OutputMode = kSourceToText;
    u16 found = 0;
    for (u16 n = 0; n <= kShowHeadLines && n < line && found == 0; ++n) {
      const u16 at = u16(line - n);
      if (sym_show_source_line(file, at) == 0) continue;
      // The whole expression text is the name sought at the head of the line.
      if (line_is_head_of(std::string_view(SymSource.Text, strnlen(SymSource.Text, sizeof SymSource.Text)), text))
        found = at;
    }
    SymSource.OutputMode = saved;
    if (found != 0) {
      lst_show_source_line(file, found);
      return kShowResult;
    }
  }
  // Reached when there is neither a typed value nor a found head. It still returns kShowResult.
  sup_raise_error(kErrorShowFailed, kErrorKindBeep);
  return kShowResult;
}
