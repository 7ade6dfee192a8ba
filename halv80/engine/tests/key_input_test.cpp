// Key input: the key index, the bindings of special and control keys, the
// function-key texts, init.mcr, and the key journal's playback and record.
#include "halv80/engine/key_input.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "halv80/engine/cmd_core.h"
#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/engine/co_coroutine.h"
#include "halv80/engine/con_scanner.h"
#include "halv80/engine/key_bindings.h"
#include "halv80/engine/key_journal.h"
#include "halv80/engine/mac_lines.h"
#include "halv80/engine/testing/scripted_window_side.h"
#include "halv80/engine/tests/engine_fixture.h"
#include "halv80/symbols/sym_state_file.h"
#include "halv80/symbols/sym_store.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_file.h"
#include "platform/host/tests/file_size_limit.h"

namespace {

// Each test works in a folder of its own (journals, init.mcr).
class KeyInputTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = std::filesystem::temp_directory_path() /
              ("halv80_keys_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    Links.symbol_store_setup = sym_reset;
  }
  void TearDown() override {
    side.reset();
    EngineTest::TearDown();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(folder_);
  }
  void Write(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  std::string Read(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ScriptedWindowSide& Start(std::string_view line = {}) {
    side = std::make_unique<ScriptedWindowSide>();
    side->Start(line);
    return *side;
  }
  // One tick of the window side's timer: the key-input word changes.
  void Tick() {
    ++Co.Request.key_input;
    side->Pump();
  }
  // A fresh engine that plays `journal` with -KEY to its end.
  ScriptedWindowSide& Play(const std::string& journal) {
    Write("play.jnl", journal);
    side.reset();
    reset_engine_state();
    Links.symbol_store_setup = sym_reset;
    ScriptedWindowSide& ws = Start(" -KEY play.jnl ");
    for (int i = 0; i < 1000 && key_journal_playing(); ++i) Tick();
    EXPECT_FALSE(key_journal_playing());
    return ws;
  }
  std::unique_ptr<ScriptedWindowSide> side;
  std::filesystem::path folder_, previous_;
};

TEST_F(KeyInputTest, KeyIndexOfEveryKeyCode) {
  const struct {
    u16 code, index;
  } cases[] = {{0x35, 0}, {0x36, 1}, {0x3F, 10}, {0x40, 0},  {0x61, 0},  {0x62, 11}, {0x6B, 20},
               {0x6C, 0}, {0x82, 11}, {0x8B, 20}, {0x92, 11}, {0x9B, 20}, {0xAE, 9},  {0xFF, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(key_map_function_key(c.code), c.index);
  }
}

TEST_F(KeyInputTest, MapsChooseTheSlotByModifier) {
  const struct {
    u16 index;
    u8 flags;
    u8 slot;
  } cases[] = {
      {1, 0, 17},  {1, 0x01, 68}, {1, 0x10, 0},  {5, 0x01, 3}, {5, 0x10, 35}, {15, 0, 42},
      {15, 0x11, 5},  // Shift wins over Ctrl
      {20, 0x10, 33}, {0, 0, 0},   {21, 0, 0},   // out of the table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(key_map_slot(c.index, c.flags), c.slot);
  }
  EXPECT_EQ(key_ctrl_slot(5), 18);
  key_bindings_use_tsuka();
  EXPECT_EQ(key_ctrl_slot(5), 62);
  EXPECT_EQ(key_ctrl_slot(24), 61);
  EXPECT_EQ(key_ctrl_digit_slot('4'), 39);
  EXPECT_EQ(key_ctrl_digit_slot('9'), 0);
}

TEST_F(KeyInputTest, FunctionKeyTextsAreTypedWithShiftCtrl) {
  ScriptedWindowSide& ws = Start();
  Saved.FunctionKeyTexts[2] = sym_intern_name("PRMPT #\r");
  ws.Key(0, kKeyF1 + 2, kKeyShift | kKeyCtrl);  // Shift+Ctrl+F3
  ws.Settle();
  EXPECT_EQ(Cmd.PromptChar, '#');
  // an empty text does nothing
  const std::size_t before = ws.Transcript().size();
  ws.Key(0, kKeyF1 + 3, kKeyShift | kKeyCtrl);  // Shift+Ctrl+F4
  EXPECT_EQ(ws.Transcript().size(), before);
  EXPECT_EQ(Sup.TypedText, nullptr);
}

TEST_F(KeyInputTest, InitMacroIsTheFirstLineWhenItExists) {
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present);
    side.reset();
    reset_engine_state();
    Links.symbol_store_setup = sym_reset;
    if (present) Write("init.mcr", "PRMPT #\r\n");
    Keys.InitMacroAllowed = 1;
    ScriptedWindowSide& ws = Start();
    ws.Settle();
    // the file's line ran: the prompt it set stands
    EXPECT_EQ(Cmd.PromptChar, present ? '#' : '>');
    EXPECT_EQ(ws.Transcript().find("<init.mcr") != std::string::npos, present);
  }
}

TEST_F(KeyInputTest, QuotePrefixHoldsForExactlyOneKey) {
  ScriptedWindowSide& ws = Start();
  ws.Key(10, 0, kKeyCtrl);  // ^J alone: nothing
  EXPECT_TRUE(ws.RequestsOf(RequestCode::ProjectLayout).empty());
  ws.Key(17, 0, kKeyCtrl);  // ^Q
  ws.Key(10, 0, kKeyCtrl);  // ^J: request 24
  EXPECT_EQ(ws.RequestsOf(RequestCode::ProjectLayout).size(), 1u);
  ws.Key(10, 0, kKeyCtrl);  // the prefix is gone
  EXPECT_EQ(ws.RequestsOf(RequestCode::ProjectLayout).size(), 1u);
}

TEST_F(KeyInputTest, WindowRequestsOfKeys) {
  const struct {
    u16 character, code;
    u8 flags;
    RequestCode request;
    u32 p1;
  } cases[] = {
      {0, kKeyF2, 0, RequestCode::Focus, kFocusNext},
      {2, 0, kKeyCtrl, RequestCode::Focus, kFocusPrevious},  // ^B
      {0, kKeyInsert, kKeyShift, RequestCode::Paste, 0},
      {0, kKeyInsert, kKeyCtrl, RequestCode::PageCopy, 0},
      {0, kKeyF10, kKeyShift, RequestCode::OptionsDialog, 0},
      {0, kKeyF1, kKeyCtrl, RequestCode::ZoomChild, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character + c.code);
    side.reset();
    reset_engine_state();
    ScriptedWindowSide& ws = Start();
    ws.Key(c.character, c.code, c.flags);
    const auto served = ws.RequestsOf(c.request);
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].p1, c.p1);
  }
}

TEST_F(KeyInputTest, OutsideTheEditorControlKeysArePlainCharacters) {
  Keys.BindingMode = 0;
  Co.Request.key_wait_depth = 1;
  Co.Key = KeyEvent{5, 0, kKeyCtrl};
  // on the window side the wait takes the key at once
  EXPECT_EQ(key_next(), 5);
  // in the editor but at a nested wait: the character as well
  Keys.BindingMode = 1;
  Co.Request.key_wait_depth = 2;
  Co.Key = KeyEvent{5, 0, kKeyCtrl};
  EXPECT_EQ(key_next(), 5);
  // a key without a character at a nested wait is dropped
  Co.Key = KeyEvent{0, kKeyUp, 0};
  EXPECT_EQ(key_next(), 0);
}

TEST_F(KeyInputTest, MenuKeysClassifyTheKey) {
  const struct {
    u16 character, code;
    u16 result;
    u8 out;
  } cases[] = {{0, kKeyPageDown, 1, 0}, {3, 0, 1, 0}, {18, 0, 2, 0}, {5, 0, 5, 0}, {19, 0, 6, 0},
               {4, 0, 7, 0},    {24, 0, 8, 0}, {'x', 0, 0, 'x'}, {0, kKeyF1 + 2, 13, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character + c.code);
    Co.Key = KeyEvent{c.character, c.code, 0};
    u8 out = 0xEE;
    EXPECT_EQ(key_read_menu_key(out), c.result);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(KeyInputTest, PlaybackWaitsItsTicksAndChargesEachCharacter) {
  Write("keys.jnl", "*TM_MAX 10\r\n*TM_KEY 2\r\nPRMPT #\r\n");
  ScriptedWindowSide& ws = Start(" -KEY keys.jnl ");
  ASSERT_TRUE(key_journal_playing());
  // 10 ticks before the line, then 2 a character for its 7 characters
  int ticks = 0;
  while (Cmd.PromptChar != '#' && ticks < 100) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 10 + 2 * 7);
  EXPECT_STREQ(Mac.LineBuffer, "PRMPT #");
  (void)ws;
}

TEST_F(KeyInputTest, PlaybackLinesAndCodes) {
  Write("keys.jnl", std::string("*code 10 3a 0\r\n") + std::string(300, 'x') + "\r\n*CODE 0 0 41");
  Sw.KeyPlayback = 1;
  Sw.KeyPlaybackFile = "keys.jnl";
  key_journal_open();
  ASSERT_EQ(key_journal(), 1);  // Ctrl+Up, hexadecimal operands
  EXPECT_EQ(Keys.flags, 0x10);
  EXPECT_EQ(Keys.code, kKeyUp);
  EXPECT_EQ(Keys.character, 0);
  // a line longer than the buffer is typed up to the buffer and no further
  std::string typed;
  while (key_journal() == 1 && Keys.character != 13) typed += char(Keys.character);
  EXPECT_EQ(typed, std::string(kJournalLineSize - 1, 'x'));
  ASSERT_EQ(key_journal(), 1);
  EXPECT_EQ(Keys.character, 0x41);
  EXPECT_FALSE(key_journal_playing());  // the last line had no line end: the file ended
  key_journal_close();
}

TEST_F(KeyInputTest, PauseAtAPagePromptGoesOnAfter15Ticks) {
  Write("keys.jnl", "*TM_MAX 1000\r\nX\r\n");
  Sw.KeyPlayback = 1;
  Sw.KeyPlaybackFile = "keys.jnl";
  key_journal_open();
  Journal.TmMax = 1000;
  int polls = 0;
  u8 key = 0;
  while ((key = key_poll()) == 0 && polls < 100) {
    ++Co.Request.key_input;
    ++polls;
  }
  EXPECT_EQ(key, 13);
  EXPECT_EQ(polls, 15);
  key_journal_close();
}

// A session recorded with -LOG, turned into a playback script of *CODE lines,
// plays back to the same screen.
TEST_F(KeyInputTest, ARecordedSessionPlaysBackToTheSameScreen) {
  std::string screen;
  {
    ScriptedWindowSide& ws = Start(" -LOG rec.jnl ");
    ws.Type("PRMPT $");
    ws.Key('Z');
    ws.Key(0, kKeyLeft, 0);
    ws.Key('Y');
    ws.Key(13);
    ws.Key(0, kKeyUp, kKeyShift);  // recall
    ws.Key(13);
    screen = ws.Transcript();
    key_journal_close();
  }
  const std::string record = Read("rec.jnl");
  ASSERT_EQ(record.size() % 3, 0u);
  ASSERT_EQ(record.size() / 3, 7u + 1 + 4 + 2);
  std::string script;
  for (std::size_t i = 0; i < record.size(); i += 3) {
    char line[40];
    std::snprintf(line, sizeof line, "*CODE %x %x %x\r\n", u8(record[i]), u8(record[i + 1]), u8(record[i + 2]));
    script += line;
  }
  EXPECT_EQ(Play(script).Transcript(), screen);
}

// A playback script's lines end with LF, CR LF or CR alike, and -KEY plays
// -LOG's record as it is: each gives the session that typing the lines gave.
TEST_F(KeyInputTest, JournalsOfEachLineEndAndTheRecordPlayAsTheLinesWereTyped) {
  // (WAIT polls for a key at every round: the lines after it lose none)
  const std::vector<std::string> lines = {"PRMPT #", "H 9200+11", "WAIT 3", "PF 'two\\nlines'"};
  std::string screen;
  {
    ScriptedWindowSide& ws = Start(" -LOG rec.jnl ");
    for (const std::string& line : lines) {
      ws.Type(line);
      ws.Settle();
    }
    screen = ws.Transcript();
    key_journal_close();
  }
  const auto joined = [&](std::string_view end) {
    std::string text;
    for (const std::string& line : lines) text += line + std::string(end);
    return text;
  };
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"LF", joined("\n")},
      {"CR LF", joined("\r\n")},
      {"CR", joined("\r")},
      {"the record of -LOG", Read("rec.jnl")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Play(c.file).Transcript(), screen);
  }
}

// A block or definition that a journal leaves open is told when the journal
// ends (message 10) and closed: the keys that follow start a new line.
TEST_F(KeyInputTest, ABlockLeftOpenByAJournalIsToldAtItsEnd) {
  ScriptedWindowSide& ws = Play("{FOO\nPF '#foo'\n");
  ws.Type("PF '#next'");
  const std::string out = ws.Transcript();
  EXPECT_NE(out.find(sjis("\n マクロ定義が正しく終了していません　｛　｝")), std::string::npos) << out;
  EXPECT_NE(out.find("\n#next"), std::string::npos) << out;
  EXPECT_EQ(Mac.BlockReader, 0);
}

// The record of -LOG is written whole under its name after a pause of the
// keys and at the end; until then an old file of the name stays. On a full
// disk the save is told in the error box with the file's name, the old file
// stays whole, and the end reports it too.
TEST_F(KeyInputTest, TheKeyRecordKeepsAnOldFileUntilItIsSavedWholeAndToldWhenTheDiskIsFull) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "room");
    Write("rec.jnl", "the old record");
    ScriptedWindowSide& ws = Start(" -LOG rec.jnl ");
    ws.Type("H 1");
    EXPECT_EQ(Read("rec.jnl"), "the old record");  // nothing saved yet
    std::optional<FileSizeLimit> disk;
    if (full) disk.emplace(0);
    // a pause of the keys: the keys so far are saved
    for (int i = 0; i < 120; ++i) Tick();
    if (full) {
      ASSERT_EQ(ws.boxes.size(), 1u);
      EXPECT_EQ(ws.boxes[0].text, sjis("ディスクがいっぱいです ") + (folder_ / "rec.jnl").string());
      EXPECT_EQ(Read("rec.jnl"), "the old record");
      ws.Type("H 2");  // no longer recorded
      EXPECT_EQ(key_journal_close_record(), kMsgDiskFull);
      EXPECT_EQ(Read("rec.jnl"), "the old record");
    } else {
      EXPECT_TRUE(ws.boxes.empty());
      EXPECT_EQ(Read("rec.jnl").size(), 3u * 4);  // H, blank, 1, CR
      ws.Type("H 2");
      EXPECT_EQ(key_journal_close_record(), 0);
      EXPECT_EQ(Read("rec.jnl").size(), 3u * 8);
    }
    disk.reset();
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();  // no temporary file left
    side.reset();
    reset_engine_state();
    Links.symbol_store_setup = sym_reset;
  }
}

}  // namespace

namespace {

// The key wait after a processed stop asks the history window to reload.
TEST_F(KeyInputTest, AKeyWaitAfterAStopPostsTheHistoryUpdate) {
  ScriptedWindowSide& ws = Start();
  Co.Request.run_flags = 2;
  ws.Key('x');
  EXPECT_EQ(ws.RequestsOf(RequestCode::HistoryUpdate).size(), 1u);
  EXPECT_EQ(Co.Request.run_flags, 1);  // the trace still records (no board here)
  ws.Key('y');
  EXPECT_EQ(ws.RequestsOf(RequestCode::HistoryUpdate).size(), 1u);
}

}  // namespace

// Characters kept while the target ran are typed into the next key wait
// before any new key; the buffer takes at most a line's worth, the rest is
// refused (with a beep), never written past its end.
// A key typed while a command's output runs (a listing into a file polls
// for the keys that stop it) is the next line's, kept for it; only ^C and
// ESC stop the output and go.
TEST_F(KeyInputTest, KeysTypedDuringOutputAreKeptUnlessTheyStopIt) {
  Co.KeepAliveLast = host_tick_ms();
  Co.KeepAliveInterval = ~u32{0};  // the polls give the windows no turn here
  for (const u8 c : {u8('>'), u8('\r')}) {
    Keys.character = c;
    EXPECT_EQ(con_check_abort(), 0);
  }
  EXPECT_EQ(std::string(Keys.TypeAhead, Keys.TypeAheadLength), ">\r");
  for (const u8 c : {u8(27), u8(3)}) {
    Keys.character = c;
    EXPECT_EQ(con_check_abort(), 1);
  }
  EXPECT_EQ(Keys.TypeAheadLength, 2);
  Keys.TypeAheadLength = 0;
}

TEST_F(KeyInputTest, CharactersKeptWhileTheTargetRanComeBeforeTheNextKey) {
  ScriptedWindowSide& ws = Start();
  // a kept start of a line, then the keys typed after it
  key_keep_typed("PRMPT ");
  ws.Type("");  // an empty line; the next key wait takes the kept ones
  ws.Type("#");
  EXPECT_EQ(Cmd.PromptChar, '#');
  // a kept whole line runs
  key_keep_typed("PRMPT $\r");
  ws.Type("");
  EXPECT_EQ(Cmd.PromptChar, '$');
  EXPECT_EQ(Keys.TypeAheadLength, 0);
  key_keep_typed(std::string(2 * kKeyTextSize, 'x'));
  EXPECT_EQ(Keys.TypeAheadLength, kKeyTextSize - 1);
  key_keep_typed("y");
  EXPECT_EQ(Keys.TypeAheadLength, kKeyTextSize - 1);
  EXPECT_EQ(Keys.TypeAhead[kKeyTextSize - 2], 'x');
  Keys.TypeAheadLength = 0;
}
