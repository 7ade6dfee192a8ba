// The project file's debugger sections. The file is read whole (any size) and
// rewritten through a temporary file and a rename, so a crash leaves the old
// file or the new one; a section is replaced in place and every other byte is
// written back as it was read.
#include "halv80/gui/prj_layout.h"

#include <cstdio>
#include <cstring>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/sup_core_request.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/gui/app_main.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/prj_default.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_cells.h"
#include "halv80/gui/win_frame.h"
#include "platform/host/host_dir.h"
#include "platform/host/host_path.h"
#include "platform/host/host_project.h"
#include "platform/host/host_text.h"
#include "platform/host/host_ui.h"

namespace {

// This byte is appended after the text that was read, so the layout scan stops at it even when the
// file does not end with a line break.
constexpr char kEof = 0x1A;
constexpr std::size_t kProjectDirectoryMax = 255;
// The button list needs one slot for kToolBarEnd, so a read keeps at most one entry fewer than
// kToolBarButtonMax.
constexpr std::size_t kToolBarEntryMax = kToolBarButtonMax - 1;  // the end marker takes one
// The bar lines (tool bar, status bar, resize and view options) use key indices 24 to 27, after
// the window records. match_key finds them only when asked to.
constexpr u16 kFirstBarKey = 24;
constexpr u16 kLastBarKey = 27;

// The message is `what` followed by the project file's name, for example "Can't Open " and the
// name.
void file_box(std::string_view what) {
  host_message_box("QUENDAR ERROR", std::string(what) + std::string(kProjectFileName), kBoxIconError | 0x2000);
}

// Where section n's body ends: the first later section name, in table order,
// found after `from`; npos when none is.
std::size_t section_end(std::string_view text, u16 n, std::size_t from) {
  // Later names are tried in table order, and the first one found anywhere after `from` wins, even
  // if another later section stands nearer in the text.
  for (u16 k = u16(n + 1); k < kSectionCount; ++k) {
    const std::size_t at = project_find(text, kSectionNames[k], from);
    if (at != std::string_view::npos) return at;
  }
  return std::string_view::npos;
}

void copy_face_name(char (&face)[kFaceNameSize], std::string_view name) {
  // The name is cut to the buffer size less one, and the buffer is terminated in every case.
  const std::size_t n = std::min(name.size(), kFaceNameSize - 1);
  std::memcpy(face, name.data(), n);
  face[n] = '\0';
}

// Puts the project's start options in front of StartupArgs, keeping what fits.
void prefix_startup_args(std::string_view options) {
  // The options come first, then a space, then the old arguments. When the whole does not fit in
  // kStartupArgsSize - 1 bytes, the end of the old arguments is what gets cut.
  std::string args(options);
  args += ' ';
  args += Cmd.StartupArgs;
  const std::size_t n = std::min(args.size(), kStartupArgsSize - 1);
  std::memcpy(Cmd.StartupArgs, args.data(), n);
  Cmd.StartupArgs[n] = '\0';
}

void apply_setup_section(u16 n, std::string_view body) {
  switch (n) {
    case kSectionBreak:
      // the engine keeps the saved breakpoints (an empty text would ask it to save)
      if (!body.empty()) sup_project_break_text(body);
      break;
    case kSectionOption: {
      if (body.empty()) break;
      std::string_view options = body;
      // The trailing CRLF is removed so that the options join the arguments on one line. The kept
      // text gets exactly one CRLF back for writing.
      if (options.ends_with("\r\n")) options.remove_suffix(2);
      Frame.KeptOptionText = std::string(options) + "\r\n";
      prefix_startup_args(options);
      break;
    }
    case kSectionDirectory:
      // read with either separator; kept, and written back, in the host's form
      if (body.empty() || body == "@Current\r\n") {
        Frame.ProjectDirectory = host_path_native(host_current_dir());
      } else {
        // The body's last two bytes (the line's CRLF) are dropped. A body shorter than two bytes
        // gives an empty path.
        Frame.ProjectDirectory = host_path_native(body.substr(0, body.size() >= 2 ? body.size() - 2 : 0));
      }
      // The kept directory is cut to 255 bytes.
      if (Frame.ProjectDirectory.size() > kProjectDirectoryMax) Frame.ProjectDirectory.resize(kProjectDirectoryMax);
      break;
    case kSectionProject:
      if (!body.empty()) Frame.KeptProjectText = std::string(body);
      break;
    default:  // %CPU: read and ignored
      break;
  }
}

// The key index a layout line starts with, or -1.
int match_key(std::string_view line, bool with_bar_keys) {
  // Keys are the strings from kStrLayoutKeyBase on, and the first key the line starts with wins.
  // An empty string ends the window keys. When bar keys are wanted, the search resumes at index
  // 24, and the next empty string ends it with -1.
  for (u16 i = 0;; ++i) {
    const std::string_view key = res_string(u16(kStrLayoutKeyBase + i));
    if (key.empty()) {
      if (!with_bar_keys || i > kFirstBarKey) return -1;
      i = kFirstBarKey - 1;
      continue;
    }
    if (line.starts_with(key)) return i;
  }
}

// The layout records of the windows in rank order (the first index of each
// rank 1..12).
std::vector<u16> windows_by_rank() {
  // Each rank 1 to kHighestRank gives the first record holding it. Ranks that no record holds are
  // skipped, and records with rank 0 are never placed.
  std::vector<u16> order;
  for (u16 rank = 1; rank <= kHighestRank; ++rank)
    for (u16 i = 0; i < kChildCount; ++i)
      if (Frame.Children.layout[i].activationRank == rank) {
        order.push_back(i);
        break;
      }
  return order;
}

// Places a created window from its record: mode 1 the rectangle, mode 2 the
// saved minimized or maximized state.
void apply_placement(u16 i, int mode) {
  TMDIChild* w = Frame.Children.windows[i];
  if (!w) return;
  // Text windows place themselves with the same mode. Other windows are placed here from their
  // record.
  if (auto* cells = dynamic_cast<TQNWindow*>(w)) {  // a text window places itself
    cells->ApplyPlacement(mode);
    return;
  }
  const WindowLayoutRecord& r = Frame.Children.layout[i];
  if (mode == 1) {
    // A minimized or maximized window is restored first so that MoveWindow sets its normal
    // rectangle.
    if (w->IsIconic() || w->IsZoomed()) w->ShowWindow(SW_RESTORE);
    w->MoveWindow(TRect{r.left, r.top, r.right, r.bottom});
    w->BringWindowToTop();
  } else if (r.showState == kShowMinimized) {
    w->ShowWindow(SW_MINIMIZE);
  } else if (r.showState == kShowMaximized) {
    w->ShowWindow(SW_SHOWMAXIMIZED);
  }
}

bool read_layout_section(u32 argument, bool placed) {
  // Inspect windows are closed before any reading, and on a failed read as well.
  win_close_inspect_windows();
  std::string text;
  // When the file cannot be read, the message box is shown and the start is marked as failed.
  if (project_read(kProjectFileName, text) != ProjectReadStatus::ok) {
    file_box("Can't Open ");
    Sup.StartupFailure = 1;
    return false;
  }
  text.push_back(kEof);  // the end of the text, whatever the file ended with
  // The low byte of the argument is the section number. An argument of 0 reads section 0 with the
  // bar keys and skips placing the windows.
  const u16 n = u16(argument & 0xFF);
  if (n >= kSectionCount) return true;
  const std::size_t at = project_find(text, kSectionNames[n]);
  if (at == std::string::npos) return true;

  if (n >= kSectionBreak && n <= kSectionCpu) {
    const std::size_t end = section_end(text, n, at + kSectionNames[n].size());
    if (end == std::string::npos) return true;
    // The body starts two bytes after the name, past its CRLF, but not beyond the next section.
    // For example, with a 4-byte name at 0 and the next name at 11, the body is bytes 6 to 10.
    const std::size_t body = std::min(at + kSectionNames[n].size() + 2, end);
    apply_setup_section(n, std::string_view(text).substr(body, end - body));
    return true;
  }

  // a layout section: one line per key, up to the next line that starts with "%"
  std::size_t pos = text.find('\n', at);
  pos = pos == std::string::npos ? text.size() : pos + 1;
  for (;;) {
    // A layout section that runs to the end of the text returns here, before any window is placed.
    if (pos >= text.size() || text[pos] == kEof) return true;  // the end of the text
    if (text[pos] == '%') break;
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view line = std::string_view(text).substr(pos, eol - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only an argument of exactly 0 matches the bar keys. Lines that match no key are passed over.
    const int key = match_key(line, argument == 0);
    // What follows the key, starting with its '=', is handed on as the line's values.
    if (key >= 0) prj_apply_layout_line(u16(key), line.substr(res_string(u16(kStrLayoutKeyBase + key)).size()));
    pos = eol + 1;
  }
  // An argument of 0, or the second pass, reads the values only.
  if (argument == 0 || placed) return true;

  const std::vector<u16> order = windows_by_rank();
  // First every rectangle is set in rank order, and then the minimized or maximized states, so
  // restoring one window does not undo the state of another.
  for (u16 i : order) apply_placement(i, 1);
  for (u16 i : order) apply_placement(i, 2);
  // placing the windows recorded where they went: the file's values again
  const bool ok = read_layout_section(argument, true);
  if (Frame.Children.mainFrame) Frame.Children.mainFrame->Client().FitChildrenToClient();
  return ok;
}

void put_number(std::string& out, long v) { out += std::to_string(v); }

}  // namespace

// An optional '-' is followed by at least one digit of `radix`, with letters read in either case
// above radix 10. For example, "-12,3" in radix 10 gives -12 and leaves ",3", and "ff" in radix 16
// gives 255. The cursor moves only on success.
bool prj_parse_number(std::string_view& cursor, u32 radix, i32& value) {
  std::string_view c = cursor;
  const bool negative = !c.empty() && c.front() == '-';
  if (negative) c.remove_prefix(1);
  u32 v = 0;
  std::size_t digits = 0;
  while (!c.empty()) {
    const char ch = c.front();
    u32 d;
    if (ch >= '0' && ch <= '9') d = u32(ch - '0');
    else if (radix > 10 && host_ascii_upper(ch) >= 'A' && host_ascii_upper(ch) < char('A' + radix - 10)) d = u32(host_ascii_upper(ch) - 'A' + 10);
    else break;
    // A decimal digit that is too large for the radix ends the number, as '9' does in radix 8.
    if (d >= radix) break;
    v = v * radix + d;  // wraps as the system's unsigned count does
    ++digits;
    c.remove_prefix(1);
  }
  if (digits == 0) return false;
  // The negation is done on the unsigned value, so "-1" gives 0xFFFFFFFF, which becomes -1 as an
  // i32.
  value = i32(negative ? 0u - v : v);
  cursor = c;
  return true;
}

// One leading comma is skipped. A bare number returns 1, and a bracketed list returns its count.
// No spaces are allowed: "[]", a missing ']' or a stray character gives -1, and the cursor is left
// where it was.
int prj_parse_values(i32* out, std::string_view& cursor) {
  std::string_view c = cursor;
  if (!c.empty() && c.front() == ',') c.remove_prefix(1);
  if (c.empty() || c.front() != '[') {
    if (!prj_parse_number(c, 10, out[0])) return -1;
    cursor = c;
    return 1;
  }
  c.remove_prefix(1);
  int count = 0;
  for (;;) {
    if (count == int(kMaxLayoutValues)) return -1;  // an 11th value
    if (!prj_parse_number(c, 10, out[count])) return -1;
    ++count;
    if (c.empty()) return -1;
    if (c.front() == ']') {
      c.remove_prefix(1);
      break;
    }
    if (c.front() != ',') return -1;
    c.remove_prefix(1);
  }
  cursor = c;
  return count;
}

// The groups are read in file order and each must have exactly its expected count. At the first
// mismatch the line stops, leaving the earlier fields set and the later ones as they were.
void prj_apply_layout_line(u16 i, std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  i32 v[kMaxLayoutValues]{};
  const auto take = [&](int want) { return prj_parse_values(v, text) == want; };
  if (i < kLayoutRecordCount) {
    WindowLayoutRecord& r = Frame.Children.layout[i];
    if (!take(4)) return;
    // Left and top are kept at 0 or more. Right and bottom are taken as written.
    r.left = std::max(v[0], 0);
    r.top = std::max(v[1], 0);
    r.right = v[2];
    r.bottom = v[3];
    if (!take(1)) return;
    r.showState = u8(v[0]);
    if (!take(1)) return;
    r.activationRank = u8(v[0]);
    if (!take(3)) return;
    r.backgroundColour = v[0];
    r.textColour = v[1];
    r.highlightColour = v[2];
    if (!take(1)) return;
    r.keepSize = u8(v[0]);
    if (!take(9)) return;
    r.height = v[0];
    r.width = v[1];
    r.weight = v[2];
    r.italic = u8(v[3]);
    r.outPrecision = u8(v[4]);
    r.clipPrecision = u8(v[5]);
    r.quality = u8(v[6]);
    r.pitchAndFamily = u8(v[7]);
    r.charSet = u8(v[8]);
    // The face name is everything after the comma up to a '\r' or the end of the line, so it may
    // contain commas.
    if (text.empty() || text.front() != ',') return;
    text.remove_prefix(1);
    copy_face_name(r.faceName, text.substr(0, text.find('\r')));
    return;
  }
  switch (i) {
    // The first value is the bar flags, then one id per value until a value fails to parse or the
    // limit is reached. The end marker is appended in every case. For example, "=5,406,407" gives
    // flags 5 and two buttons.
    case kFirstBarKey: {
      if (!take(1)) return;
      App.ToolBarFlags = u8(v[0]);
      Frame.ToolBarButtons.clear();
      while (Frame.ToolBarButtons.size() < kToolBarEntryMax && take(1)) Frame.ToolBarButtons.push_back(v[0]);
      Frame.ToolBarButtons.push_back(kToolBarEnd);
      break;
    }
    case kFirstBarKey + 1:
      if (take(1)) App.StatusBarShown = u8(v[0]);
      break;
    case kFirstBarKey + 2:
      // Only an exact pair is taken. A single value leaves both the resize mode and the saved hint
      // value as they were.
      if (take(2)) {
        Frame.WindowResizeMode = u16(v[0]);
        Frame.SavedHintValue = u16(v[1]);
      }
      break;
    case kLastBarKey:
      // Exactly five values are required, and kViewOptionWordCount words are copied from them.
      if (take(5))
        for (std::size_t k = 0; k < kViewOptionWordCount; ++k) Frame.ViewOptionWords[k] = u16(v[k]);
      break;
    default:
      break;
  }
}

// This writes the inverse of prj_apply_layout_line: key=[left,top,right,bottom],show,rank,[3
// colours],keepSize,[9 font values],face followed by CRLF. This is the form of the default
// layout's window lines.
std::string prj_format_layout_line(u16 i) {
  const WindowLayoutRecord& r = Frame.Children.layout[i];
  std::string line(res_string(u16(kStrLayoutKeyBase + i)));
  const auto list = [&](std::initializer_list<long> values) {
    line += '[';
    bool first = true;
    for (long x : values) {
      if (!first) line += ',';
      put_number(line, x);
      first = false;
    }
    line += ']';
  };
  line += '=';
  list({r.left, r.top, r.right, r.bottom});
  line += ',';
  put_number(line, r.showState);
  line += ',';
  put_number(line, r.activationRank);
  line += ',';
  list({r.backgroundColour, r.textColour, r.highlightColour});
  line += ',';
  put_number(line, r.keepSize);
  line += ',';
  list({r.height, r.width, r.weight, r.italic, r.outPrecision, r.clipPrecision, r.quality, r.pitchAndFamily, r.charSet});
  line += ',';
  // strnlen stops at the buffer's end, so a face name without a terminator is still written within
  // its buffer.
  line += std::string_view(r.faceName, strnlen(r.faceName, kFaceNameSize));
  line += "\r\n";
  return line;
}

// Each CRLF line of the default body goes through the same parser with the bar keys on. Lines that
// match no key are skipped, and no window is placed.
void prj_apply_default_layout() {
  std::string_view body = kDefaultSysBody;
  while (!body.empty()) {
    std::size_t eol = body.find("\r\n");
    if (eol == std::string_view::npos) eol = body.size();
    const std::string_view line = body.substr(0, eol);
    const int key = match_key(line, true);
    if (key >= 0) prj_apply_layout_line(u16(key), line.substr(res_string(u16(kStrLayoutKeyBase + key)).size()));
    // The min lets a last line without a CRLF end the loop.
    body.remove_prefix(std::min(body.size(), eol + 2));
  }
}

bool prj_read_section(u32 argument) { return read_layout_section(argument, false); }

void prj_reapply_layout(u32 argument) { prj_read_section(argument); }

// The file is read whole only to learn whether it can be read. On failure the message box is
// shown.
bool prj_project_file_readable() {
  std::string text;
  if (project_read(kProjectFileName, text) == ProjectReadStatus::ok) return true;
  file_box("Can't Open ");
  return false;
}

namespace {

// String `id` with each "%s" replaced by the next of `args`.
std::string filled(u16 id, std::initializer_list<std::string_view> args) {
  // Each argument replaces the next "%s", and the search resumes after the inserted text, so a
  // "%s" inside an argument is left alone. Extra arguments are ignored, and any leftover "%s"
  // stays in the text.
  std::string text(res_string(id));
  std::size_t from = 0;
  for (std::string_view arg : args) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, arg);
    from = at + arg.size();
  }
  return text;
}

void damage_box(const std::string& text) {
  host_message_box("QUENDAR ERROR", text, kBoxIconExclamation | kTaskModal);
}

}  // namespace

// When the file cannot be read, nothing is shown and both flags are left as they were. Otherwise
// the damage flag is set from the check, and the rewrite answer is reset so that
// prj_rewrite_allowed asks again.
void prj_tell_damage() {
  std::string text;
  if (project_read(kProjectFileName, text) != ProjectReadStatus::ok) return;
  const ProjectDamage d = project_damage(text);
  Frame.ProjectDamaged = d.any() ? 1 : 0;
  Frame.ProjectRewrite = 0;
  if (!d.any()) return;
  const std::string path = host_path_native(host_full_path(kProjectFileName));
  // An empty file gets one message only. Otherwise the foreign-bytes message and the
  // missing-options message can both appear.
  if (d.empty) {
    damage_box(filled(kStrProjectEmpty, {path}));
    return;
  }
  if (d.bad_line != 0) {
    std::string where = std::to_string(d.bad_line);
    if (!d.bad_section.empty()) where += " (" + d.bad_section + ")";
    damage_box(filled(kStrProjectForeignBytes, {path, where}));
  }
  if (d.no_options) damage_box(filled(kStrProjectNoOptions, {path}));
}

// ProjectRewrite means 0 not yet asked, 1 refused and 2 allowed. The question is asked once, with
// No as the default, and its answer holds until prj_tell_damage resets it. With the display gone,
// no question is asked and the answer is no.
bool prj_rewrite_allowed() {
  if (Frame.ProjectDamaged == 0 || Frame.ProjectRewrite == 2) return true;
  if (Frame.ProjectRewrite == 1 || Frame.DisplayGone != 0) return false;
  const std::string path = host_path_native(host_full_path(kProjectFileName));
  const int answer = host_message_box("QUENDAR", filled(kStrProjectRewrite, {path}),
                                      kBoxYesNo | kBoxIconExclamation | kBoxDefaultButton2 | kTaskModal);
  Frame.ProjectRewrite = answer == kBoxAnswerYes ? 2 : 1;
  return Frame.ProjectRewrite == 2;
}

namespace {

// The body of section n as the debugger writes it.
std::string section_body(u16 n) {
  std::string body;
  switch (n) {
    // Sections 1 to 3 get the window lines only. %SYS also gets the four bar lines.
    case kSectionSys: case 1: case 2: case 3: {
      for (u16 i = 0; i < kLayoutRecordCount; ++i) body += prj_format_layout_line(i);
      if (n != kSectionSys) break;
      // the bar flags as the bars stand now
      u8 flags = 0;
      bool status_shown = App.StatusBarShown != 0;
      if (const TMDIApp* app = app_current()) {
        for (int b = 0; b < 2; ++b)
          if (app->bars[b] && app->bars[b]->IsWindowVisible())
            flags |= u8((1u | (app->barVertical[b] ? 2u : 0u)) << (2 * b));
        if (App.StatusBar) status_shown = App.StatusBar->IsWindowVisible();
      } else {
        // With no application object, the flags last read are written back unchanged.
        flags = App.ToolBarFlags;
      }
      body += res_string(kStrToolBarKey);
      body += '=' + std::to_string(flags);
      for (i32 id : Frame.ToolBarButtons) {
        if (id == kToolBarEnd) break;
        body += ',' + std::to_string(id);
      }
      body += "\r\n";
      body += std::string(res_string(kStrStatusBarKey)) + "=" + (status_shown ? "1" : "0") + "\r\n";
      // 1 when the hints are off as they stand now
      if (const TMDIApp* app = app_current()) Frame.SavedHintValue = app->hintMode == 1 ? 1 : 0;
      body += std::string(res_string(kStrResizeKey)) + "=[" + std::to_string(Frame.WindowResizeMode) + "," +
              std::to_string(Frame.SavedHintValue) + "]\r\n";
      // Bit 0 of the fifth view option word is set from the radix (1 for decimal) before the words
      // are written, and the change stays in the frame.
      Frame.ViewOptionWords[4] = u16((Frame.ViewOptionWords[4] & ~1u) | (Cmd.Radix == 10 ? 1u : 0u));
      body += std::string(res_string(kStrOptWinKey)) + "=[";
      for (std::size_t k = 0; k < kViewOptionWordCount; ++k)
        body += (k ? "," : "") + std::to_string(Frame.ViewOptionWords[k]);
      body += "]\r\n";
      break;
    }
    // Called with an empty text, sup_project_break_text returns the engine's current break table
    // as text.
    case kSectionBreak: body = sup_project_break_text({}); break;  // the break table as it stands
    case kSectionOption: body = Frame.KeptOptionText; break;
    case kSectionDirectory:
      // With no known directory, the section is written with an empty body.
      if (!Frame.ProjectDirectory.empty()) body = Frame.ProjectDirectory + "\r\n";
      break;
    case kSectionProject: body = Frame.KeptProjectText; break;
    case kSectionCpu: body = "(80)\r\n"; break;
    default: break;
  }
  return body;
}

}  // namespace

bool prj_write_section(u16 n) {
  // Inspect windows are closed only while the display is still there.
  if (Frame.DisplayGone == 0) win_close_inspect_windows();
  if (n >= kSectionCount) return false;
  std::string file;
  if (project_read(kProjectFileName, file) != ProjectReadStatus::ok) {
    file_box("Can't Write ");
    return false;
  }
  // The end-of-file byte is left out, so the rewritten file ends with whatever the text ends with.
  const std::string_view text = project_without_eof(file);
  std::size_t at = project_find(text, kSectionNames[n]);
  std::size_t end;
  bool inserted = false;
  // A missing section is inserted in front of %END. Without %END, nothing is written.
  if (at == std::string_view::npos) {
    // a missing section goes in front of %END
    at = project_find(text, kSectionNames[kSectionEnd]);
    if (at == std::string_view::npos) {
      file_box("Can't Write ");
      return false;
    }
    end = at;
    inserted = true;
  } else {
    // The section runs to the next later section name found, or to the end of the text.
    end = section_end(text, n, at + kSectionNames[n].size());
    if (end == std::string_view::npos) end = text.size();
  }
  std::string out;
  // %SYS opens the file: what stands in front of it is dropped
  if (n != kSectionSys || inserted) out.append(text.substr(0, at));
  out.append(kSectionNames[n]);
  out += "\r\n";
  out += section_body(n);
  // Everything from the section's end onward is written back as it was read.
  out.append(text.substr(end));
  if (!project_write(kProjectFileName, out)) {
    file_box("Can't Write ");
    return false;
  }
  return true;
}
