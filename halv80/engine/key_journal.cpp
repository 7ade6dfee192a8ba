// The key journal: playback of a key script and recording of live keys.
// Every byte of a playback file is untrusted: a line longer than the buffer
// is cut there (the rest of it is read and dropped), numbers are bounded.
#include "halv80/engine/key_journal.h"

#include <cstring>
#include <string>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/key_input.h"
#include "halv80/engine/mac_lines.h"
#include "halv80/engine/sup_host.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/sup_paths.h"
#include "platform/host/host_file.h"
#include "platform/host/host_text.h"

KeyJournal Journal;  // not constinit: the record file's name is a string

namespace {

constexpr i16 kSaveTicks = 100;  // idle ticks after recorded keys, after which the record is saved

// The keyword at the start of the line, compared without regard to case;
// the position after it, or nullptr.
const char* after_keyword(const char* line, const char* word) {
  for (; *word != '\0'; ++word, ++line)
    if (host_ascii_upper(*line) != *word) return nullptr;
  return line;
}

// The next number of the text in `radix` (blanks and commas before it are
// skipped): false when there is none. Values are cut to 16 bits.
bool take_number(const char*& p, u16 radix, u16& out) {
  while (*p == ' ' || *p == '\t' || *p == ',') ++p;
  u32 value = 0;
  const char* start = p;
  for (;; ++p) {
    const char c = host_ascii_upper(*p);
    u32 digit;
    if (c >= '0' && c <= '9') digit = u32(c - '0');
    else if (c >= 'A' && c <= 'F') digit = u32(c - 'A' + 10);
    else break;
    if (digit >= radix) break;
    value = (value * radix + digit) & 0xFFFF;
  }
  if (p == start) return false;
  out = u16(value);
  return true;
}

void close_playback() {
  sup_file_close(Journal.Playback);
  Journal.Playback = kNoFile;
  Journal.EndPending = 1;
}

// Reads the next line of the playback file into Line: CR, LF and CR LF each
// end it, a line longer than the buffer is cut there. False at the end of
// the file or on a read error (the file is then closed).
bool read_playback_line() {
  std::size_t n = 0;
  for (;;) {
    u8 c;
    if (sup_file_read(Journal.Playback, &c, 1) != 1) {
      close_playback();
      if (n == 0) return false;
      break;  // the last line without its line end
    }
    const bool after_cr = Journal.AfterCr != 0;
    Journal.AfterCr = c == '\r' ? 1 : 0;
    if (c == '\n' && after_cr) continue;  // the LF of a CR LF
    if (c == '\r' || c == '\n') break;
    if (n < kJournalLineSize - 1) Journal.Line[n++] = char(c);
  }
  Journal.Line[n] = '\0';
  return true;
}

// The next key of a record file: three bytes, flags, key code and
// character. False at its end (a part of a key is no key).
bool read_record_key() {
  u8 key[3];
  if (sup_file_read(Journal.Playback, key, sizeof key) != i32(sizeof key)) {
    close_playback();
    return false;
  }
  Keys.flags = key[0];
  Keys.code = key[1];
  Keys.character = key[2];
  return true;
}

// The playback file is a record: its first key has modifier bits only
// (Shift 1, Alt 8, Ctrl 16) and a zero key code or character. A text line
// holds no zero byte. The file is read again from its start.
bool is_record_file(int handle) {
  u8 key[3];
  const bool record = sup_file_read(handle, key, sizeof key) == i32(sizeof key) && (key[0] & ~0x19) == 0 &&
                      (key[1] == 0 || key[2] == 0);
  sup_file_seek(handle, 0, kSeekSet);
  return record;
}

// Step 2: the next character of the line being typed, CR at its end.
u16 type_next() {
  Keys.flags = 0;
  Keys.code = 0;
  const u8 c = u8(Journal.Line[Journal.TypedAt]);
  if (c == 0) {
    Journal.Typing = 0;
    Journal.Ticks = 0;
    Keys.character = 13;
    return 1;
  }
  ++Journal.TypedAt;
  Journal.Ticks = i16(Journal.Ticks - Journal.TmKey);
  Keys.character = c;
  return 1;
}

// Writes the record whole under its name. A failure stops the recording and
// is kept for the end; an old file of the name stays as it was. The message
// of the failure, or 0.
u16 save_record() {
  if (!Journal.Recording) return Journal.RecordFailure;
  Journal.Written = 0;
  const u16 failure = sup_file_replace(Journal.RecordName, Journal.Recorded);
  if (failure != 0) {
    Journal.Recording = 0;
    Journal.Recorded = {};
    Journal.RecordFailure = failure;
  }
  return failure;
}

// Step 5: a live key from the window side, recorded when recording.
u16 live_key() {
  if (co_wait_gui(kWaitKey)) {
    const bool pseudo = (Co.Key.key_code & kKeyPseudoMask) != 0;
    // a pseudo-key's code does not fit the record's one byte: not recorded
    if (Journal.Recording && !pseudo) {
      Journal.Recorded.insert(Journal.Recorded.end(), {Keys.flags, Keys.code, Keys.character});
      Journal.Written = 1;
    }
    Journal.Ticks = 0;
    return 1;
  }
  key_journal_count_ticks();
  if (Journal.Recording && Journal.Ticks >= kSaveTicks && Journal.Written) {
    // the keys so far reach the disk, in case the program does not end well;
    // a save that fails is told at once, in the error box, with the file's name
    if (const u16 failure = save_record()) {
      std::string text = sup_load_message(failure);
      text += ' ';
      text += sup_path_for_display(Journal.RecordName);
      sup_show_error_box(0, text);
    }
  }
  return 0;
}

// Live keys, once the playback has ended. At the first key wait after its
// end, a block or IF that its lines left open is told and closed (message
// 10, which unwinds); a busy command's polls leave that to the wait.
u16 after_playback() {
  if (Journal.EndPending && Co.Request.key_wait_depth > 0) {
    Journal.EndPending = 0;
    mac_input_ended(0);
  }
  return live_key();
}

}  // namespace

u16 key_journal_open() {
  key_journal_close();
  Journal.LastKeyInput = Co.Request.key_input;
  if (Sw.KeyRecord && !Sw.KeyRecordFile.empty()) {
    // the file can be made in its folder? (the new file is dropped at once:
    // an old file of the name stays until the record is saved)
    const int probe = sup_file_create_replacement(Sw.KeyRecordFile);
    if (probe == kNoFile) return kMsgCannotCreate;
    sup_file_close(probe);
    // saved where it was named, whichever folder is current then
    const std::string full = sup_full_path(Sw.KeyRecordFile);
    Journal.RecordName = full.empty() ? Sw.KeyRecordFile : full;
    Journal.Recording = 1;
  }
  if (Sw.KeyPlayback && !Sw.KeyPlaybackFile.empty()) {
    Journal.Playback = sup_file_open(Sw.KeyPlaybackFile, kFileModeRead);
    if (Journal.Playback == kNoFile) return sup_open_failure_message(Sw.KeyPlaybackFile);
    Journal.RecordPlayback = is_record_file(Journal.Playback) ? 1 : 0;
    Journal.AfterCr = 0;
  }
  return 0;
}

void key_journal_close() {
  key_journal_close_record();
  if (Journal.Playback != kNoFile) sup_file_close(Journal.Playback);
  Journal.Playback = kNoFile;
  Journal.Typing = 0;
  Journal.RecordPlayback = 0;
  Journal.EndPending = 0;
}

u16 key_journal_close_record() {
  const u16 failure = save_record();
  Journal.Recording = 0;
  Journal.Recorded = {};
  Journal.RecordFailure = 0;
  return failure;
}

bool key_journal_playing() { return Journal.Playback != kNoFile || Journal.Typing != 0; }

void key_journal_count_ticks() {
  if (Co.Request.key_input == Journal.LastKeyInput) return;
  Journal.LastKeyInput = Co.Request.key_input;
  if (Journal.Ticks < 0x7FFF) ++Journal.Ticks;
}

u16 key_journal() {
  if (!key_journal_playing()) return after_playback();
  // 1. The pause before a line, a code or the next character.
  if (Journal.Ticks < Journal.TmMax) {
    co_wait_gui(kWaitKey);
    key_journal_count_ticks();
    return 0;
  }
  // 2. A line being typed.
  if (Journal.Typing) return type_next();
  // A record: its next key.
  if (Journal.RecordPlayback) {
    if (!read_record_key()) return after_playback();
    Journal.Ticks = 0;
    return 1;
  }
  // 3. The next line; at the end of the file the live keys take over.
  if (!read_playback_line()) return after_playback();
  // 4. What the line says.
  const char* line = Journal.Line;
  u16 value = 0;
  if (const char* p = after_keyword(line, "*TM_MAX")) {
    if (take_number(p, 10, value)) Journal.TmMax = i16(value & 0x7FFF);
    return 0;
  }
  if (const char* p = after_keyword(line, "*TM_KEY")) {
    if (take_number(p, 10, value)) Journal.TmKey = i16(value & 0x7FFF);
    return 0;
  }
  if (const char* p = after_keyword(line, "*CODE ")) {
    u16 a = 0, b = 0, c = 0;
    const u16 radix = Cmd.Radix == 10 ? 10 : 16;
    if (!take_number(p, radix, a) || !take_number(p, radix, b) || !take_number(p, radix, c)) return 0;
    Keys.flags = u8(a);
    Keys.code = u8(b);
    Keys.character = u8(c);
    Journal.Ticks = 0;
    return 1;
  }
  // text to be typed
  Journal.Ticks = Journal.TmMax;
  Journal.TypedAt = 0;
  Journal.Typing = 1;
  return type_next();
}
