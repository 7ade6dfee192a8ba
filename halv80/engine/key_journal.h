// The key journal: a playback script that types keys for the user (start-up
// switch -KEY) and a record file that keeps every live key (-LOG). The two
// formats differ: the record holds three bytes a key (flags, key code,
// character) with no separators; the playback file is text, one line each:
//   *TM_MAX n    ticks to wait before each line or code (decimal by default)
//   *TM_KEY n    ticks charged per typed character (decimal by default)
//   *CODE a b c  one key: flags, key code, character (current radix)
//   any other    text typed character by character, then CR
// Lines of the playback file end with CR, LF or CR LF alike. -KEY plays a
// record file too (recognised by its first key, which holds a zero byte
// that no text holds). Either gives its keys to the key waits, one by one,
// as they were taken when recorded or typed; polls of busy commands take
// none of them.
// A recorded key code is one byte, so pseudo-keys (PseudoKey, win_codes.h) cannot
// be recorded. The record is kept whole and written as a new file that takes
// the name only when complete (after a pause of the keys, and at the end), so
// that a full disk leaves an old file of the name whole. Owns Journal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/host/host_types.h"

constexpr std::size_t kJournalLineSize = 130;  // a playback line holds at most 129 characters

struct KeyJournal {
  int Playback = -1;         // the playback file, -1 none
  u16 Recording = 0;         // 1 while live keys are recorded (-LOG)
  std::string RecordName;    // the record file's name
  std::vector<u8> Recorded;  // the keys recorded, three bytes each: the record file's bytes
  u16 RecordFailure = 0;     // the message of a save that failed (recording stopped): 39 or 40
  i16 Ticks = 0;             // ticks counted since the last key or line
  i16 TmMax = 0;             // *TM_MAX: ticks before each line or code
  i16 TmKey = 0;             // *TM_KEY: ticks per typed character
  u16 LastKeyInput = 0;      // the window side's key-input word at the last look
  char Line[kJournalLineSize]{};  // the line read; also the 3-byte record
  u16 TypedAt = 0;           // next character of the line being typed
  u16 Typing = 0;            // 1 while a text line is being typed
  u16 Written = 0;           // 1: a key was recorded since the last save
  u16 AfterCr = 0;           // the playback line ended at a CR: a LF next is that line end's
  u16 RecordPlayback = 0;    // 1: the playback file is a record (three bytes a key)
  u16 EndPending = 0;        // the playback file has ended: the next live key tells what it left open
};
extern KeyJournal Journal;

// Opens the journal files the start-up switches name; an empty name leaves
// its side off. Returns 0, or why the named file cannot be used:
// kMsgCannotCreate (the record file of -LOG cannot be made in its folder) or
// kMsgNoFile (the playback file of -KEY); that side is off then.
u16 key_journal_open();
// Closes both files (the record file is saved first).
void key_journal_close();
// Ends the recording, as the exit does: the record file is saved. 0, or why
// the record file is not complete: the message of the save that failed now or
// earlier (39, 40), when an old file of the name stays as it was.
u16 key_journal_close_record();
bool key_journal_playing();
// Counts the changes of the window side's key-input word into Ticks.
void key_journal_count_ticks();
// One journal step: 1 when a key stands in the key fields (Keys), else 0.
// With playback it yields to the window side while it waits its ticks; with
// live keys it waits once for the window side's key and records it.
u16 key_journal();
