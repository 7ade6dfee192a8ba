// The trace history window over the demo board: a known loop in emulation
// memory runs under the real-time trace until a hardware break stops it; the
// window's dump and instruction rows are the frames TD shows for the same
// trace, scrolling up gives back the rows scrolling down gave, the jump
// puts the chosen frame under the heading, and the exit after all of it is
// clean.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "halv80/engine/run_state.h"
#include "halv80/engine/tgt_memory.h"
#include "halv80/gui/dlg_histfadr.h"
#include "halv80/gui/res_menus.h"
#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/win_command.h"
#include "halv80/gui/win_history.h"
#include "platform/owl/owl_system.h"

namespace {

// Words of a line, blanks and tabs alike: the command window and the history
// window expand the engine's tabs in their own ways.
std::string words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string word, out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The frame number a frame line begins with (-1 for other lines).
long frame_of(const std::string& line) {
  long n = -1;
  char rest = 0;
  return std::sscanf(line.c_str(), "%ld%c", &n, &rest) == 2 && rest == ' ' ? n : -1;
}

class HistoryWindowTest : public GuiBoardTest {
 protected:
  void InstallChildren() override {
    GuiBoardTest::InstallChildren();
    win_register_data_windows();
  }
  static TCMDWindow& CommandWindow() { return *static_cast<TCMDWindow*>(Frame.Children.commandWindow); }
  static THistoryWindow& History() { return *dynamic_cast<THistoryWindow*>(Frame.Children.windows[kChildHistory]); }
  static void Activate(u16 index) {
    if (win_active_index() != index) win_activate_child(index);
    ASSERT_FALSE(Frame.Children.windows[index]->IsIconic());
  }
  // Rows 1.. of the history window as it paints them.
  static std::vector<std::string> Shown(THistoryWindow& w) {
    std::vector<std::string> rows;
    for (u16 r = 1; r < w.rows; ++r) {
      std::string text;
      w.GetRowText(r, i32(w.topLine + r), text);
      rows.push_back(text);
    }
    return rows;
  }
  // The text TD writes for `command` typed at its prompt, from the command
  // window's rows below the prompt line once the prompt is back.
  static std::vector<std::string> Typed(TMDIApp& app, std::string_view command) {
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, std::string(command) + "\r");
    EXPECT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    std::vector<std::string> lines;
    for (u16 r = 0; r < cmd.rows; ++r) lines.push_back(Row(cmd, r));
    return lines;
  }

  // The demo loaded, then a loop at 0100h that writes 0, 1, 2, ... to 9000h
  // on under the free-running trace, stopped by a hardware break on the
  // write of `last`.
  void TraceTheLoop(TMDIApp& app, int last) {
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    const std::vector<u8> code = {0x21, 0x00, 0x90,  // 0100 LD HL,9000h
                                  0x7D,              // 0103 LD A,L
                                  0x77,              // 0104 LD (HL),A
                                  0x23,              // 0105 INC HL
                                  0x18, 0xFB};       // 0106 JR 0103h
    tgt_write_block(code, 0x0100);
    char ev[40];
    std::snprintf(ev, sizeof ev, "EV 1,D=%02X,S=MW\r", last);
    for (const char* line : {static_cast<const char*>(ev), "BH 1\r", "RTM F\r"}) {
      Type(cmd, line);
      ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    }
    Type(cmd, "G =100\r");
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) == 0; }));
    // shown again after the stop: the window reads the trace of the run
    Activate(kChildHistory);
    History().ScrollToLine(0);
    // the stop's history update reaches the window
    ASSERT_TRUE(TickUntil(app, [] { return History().Readable() && History().Frames() > 4; }));
    ASSERT_EQ(::Run.Regs.hl, 0x9000u + u32(last));
  }
};

TEST_F(HistoryWindowTest, BothViewsShowTheFramesTdShowsForTheSameTrace) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TraceTheLoop(app, 5);
    THistoryWindow& h = History();
    Activate(kChildHistory);
    const u32 frames = h.Frames();
    // every recorded frame has its line under the heading, the last included
    EXPECT_EQ(h.lineCount, frames + 1);
    std::string heading;
    h.GetRowText(0, i32(h.topLine), heading);
    EXPECT_NE(heading.find("Adr"), std::string::npos) << heading;
    // the heading's colour goes by its first character as every row's: a
    // blank, so normal, in either view
    for (int view = 0; view < 2; ++view) {
      SCOPED_TRACE(view);
      EXPECT_EQ(h.GetRowText(0, i32(h.topLine), heading), kRowNormal) << heading;
      EXPECT_EQ(heading.rfind(" ", 0), 0u) << heading;
      h.CmToggleView();
    }
    ASSERT_FALSE(h.InstructionView());

    // the dump view against TD's D: frame by frame, the same words
    Typed(app, "TD");
    const std::string range = "D 0," + std::to_string(std::min<u32>(frames, 8) - 1);
    const std::vector<std::string> td = Typed(app, range);
    std::map<long, std::string> td_dump;
    for (const std::string& line : td)
      if (frame_of(line) >= 0) td_dump[frame_of(line)] = words(line);
    ASSERT_GE(td_dump.size(), 8u);
    for (long f = 0; f < long(td_dump.size()); ++f) {
      SCOPED_TRACE(f);
      std::string text;
      h.GetRowText(kRowNotPainted, i32(f + 1), text);
      EXPECT_EQ(frame_of(text), f);
      EXPECT_EQ(words(text), td_dump[f]);
    }
    // the last frame is there too
    std::string last;
    h.GetRowText(kRowNotPainted, i32(frames), last);
    EXPECT_EQ(frame_of(last), long(frames) - 1) << last;

    // the instruction view against TD's L: the loop's instructions at their
    // fetches, the other cycles as frame lines, in TD's order
    h.CmToggleView();
    ASSERT_TRUE(h.InstructionView());
    const std::vector<std::string> listing = Typed(app, "L 0," + std::to_string(std::min<u32>(frames, 8) - 1));
    Typed(app, "Q");
    std::vector<std::string> td_lines;
    bool started = false;
    for (const std::string& line : listing) {
      if (frame_of(line) == 0) started = true;
      if (started && !words(line).empty() && line.find('*') == std::string::npos) td_lines.push_back(words(line));
    }
    ASSERT_GE(td_lines.size(), 8u);
    h.topLine = h.committedTop = 0;
    h.ScrollToLine(1);
    const std::vector<std::string> rows = Shown(h);
    ASSERT_GE(rows.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(words(rows[i]), td_lines[i]);
    }
    const std::string all = [&] {
      std::string s;
      for (const std::string& r : rows) s += words(r) + "\n";
      return s;
    }();
    EXPECT_NE(all.find("0100 21 CF LD HL,9000"), std::string::npos) << all;
    EXPECT_NE(all.find("LD A,L"), std::string::npos) << all;
    EXPECT_NE(all.find("LD (HL),A"), std::string::npos) << all;
    EXPECT_NE(all.find("MW"), std::string::npos) << all;

    // back to the dump view: the frame at the top stays
    h.topLine = h.committedTop = 3;
    h.ScrollToLine(1);
    const i32 top = h.RowFrame(1);
    h.CmToggleView();
    EXPECT_FALSE(h.InstructionView());
    EXPECT_EQ(h.RowFrame(1), top);
  });
}

TEST_F(HistoryWindowTest, RowsScrollingUpAreTheRowsScrollingDownGave) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TraceTheLoop(app, 0x40);
    THistoryWindow& h = History();
    Activate(kChildHistory);
    h.CmToggleView();
    ASSERT_TRUE(h.InstructionView());
    ASSERT_GT(h.rows, 3);
    // from the first line, and from a jump into the middle (where the decoder
    // starts without a known instruction before it)
    for (i32 start : {-1, i32(h.Frames() / 2)}) {
      SCOPED_TRACE(start);
      if (start < 0) {
        h.topLine = h.committedTop = 0;
        h.ScrollToLine(1);
      } else {
        h.JumpToFrame(start);
      }
      std::vector<std::pair<u32, std::vector<std::string>>> down;
      for (int i = 0; i < 3 * h.rows; ++i) {
        down.emplace_back(h.topLine, Shown(h));
        h.EvVScroll(SB_LINEDOWN, 0);
      }
      for (int i = 3 * h.rows - 1; i >= 0; --i) {
        h.EvVScroll(SB_LINEUP, 0);
        SCOPED_TRACE(i);
        EXPECT_EQ(h.topLine, down[std::size_t(i)].first);
        EXPECT_EQ(Shown(h), down[std::size_t(i)].second);
      }
      for (const std::string& r : Shown(h)) EXPECT_EQ(r.find(kHistoryAnchorError), std::string::npos);
      // a page down and back up gives the same rows again
      const std::vector<std::string> before = Shown(h);
      h.PageDown();
      h.PageUp();
      EXPECT_EQ(Shown(h), before);
    }
    // a search in the instruction view finds a frame far below and shows
    // its row a third down the window, with the rows around it in order
    h.topLine = h.committedTop = 0;
    h.committedRow = 1;
    h.ScrollToLine(1);
    win_set_search_text("   300 ");
    h.SearchLines(true);
    EXPECT_EQ(h.RowFrame(h.cursorRow), 300);
    std::string found;
    h.GetRowText(h.cursorRow, i32(h.CursorLine()), found);
    EXPECT_EQ(found.rfind("   300 ", 0), 0u) << found;
    EXPECT_EQ(h.cursorRow, h.rows / 3 + 1);
    // the frames under the heading run on without a gap: each row is the
    // frame of the row above, or the next one
    h.topLine = h.committedTop = 0;
    h.ScrollToLine(1);
    for (int i = 0; i < 2 * h.rows; ++i) h.EvVScroll(SB_LINEDOWN, 0);
    for (u16 r = 2; r < h.rows; ++r) {
      const i32 above = h.RowFrame(u16(r - 1)), here = h.RowFrame(r);
      EXPECT_TRUE(here == above || here == above + 1) << r << ": " << above << " " << here;
    }
  });
}

TEST_F(HistoryWindowTest, JumpPutsTheFrameUnderTheHeading) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TraceTheLoop(app, 0x20);
    THistoryWindow& h = History();
    Activate(kChildHistory);
    const i32 last = i32(h.Frames()) - 1;
    struct Case {
      i32 asked;
      i32 shown;
    };
    // below the first frame: the first; past the last: the last
    const Case cases[] = {{17, 17}, {-5, 0}, {0, 0}, {last + 100, last}, {last / 2, last / 2}};
    for (bool instructions : {false, true}) {
      if (h.InstructionView() != instructions) h.CmToggleView();
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + (instructions ? " instructions" : " dump"));
        h.JumpToFrame(c.asked);
        std::string text;
        h.GetRowText(h.cursorRow, i32(h.CursorLine()), text);
        if (!instructions) {
          EXPECT_EQ(h.cursorRow, 1);
          EXPECT_EQ(h.RowFrame(1), c.shown);
          EXPECT_EQ(frame_of(text), c.shown) << text;
        } else {
          // the instruction the frame belongs to: at most a few frames before it
          const i32 at = h.RowFrame(h.cursorRow);
          EXPECT_LE(at, c.shown);
          EXPECT_GE(at, c.shown - 4);
        }
      }
    }
    // through the dialog: the number typed, read in radix 10
    h.CmToggleView();
    ASSERT_FALSE(h.InstructionView());
    QTimer::singleShot(0, [] {
      if (auto* d = dynamic_cast<HistFadrDialog*>(TQNDialog::Running)) {
        d->number->SetText("12");
        d->CmOk();
      }
    });
    h.CmJump();
    EXPECT_EQ(h.RowFrame(1), 12);
  });
}

TEST_F(HistoryWindowTest, TheTraceCommandsFollowTheTraceAndTheFrameAsksTheWindow) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    const auto enabled = [&](u32 id) {
      app.frame->EnableCommands();
      return (app.frame->GetMenu().GetMenuState(id) & MF_GRAYED) == 0;
    };
    TraceTheLoop(app, 3);
    Activate(kChildHistory);
    // stopped with a trace: the jump, the view and the trace mode are live,
    // the history stop only while the target runs
    EXPECT_TRUE(enabled(481));
    EXPECT_TRUE(enabled(478));
    EXPECT_TRUE(enabled(479));
    EXPECT_FALSE(enabled(480));
    // the view toggle names the other view; the history stop offers the run
    // of a stopped capture
    const auto text = [&](u32 id) { return host_cp932_to_utf8(app.frame->GetMenu().GetMenuString(id)); };
    EXPECT_EQ(text(478), "逆ｱｾﾝﾌﾞﾙ表示(&A)\tF3");
    EXPECT_EQ(text(480), "ﾋｽﾄﾘ実行(&G)\tF7");
    History().CmToggleView();
    enabled(478);
    EXPECT_EQ(text(478), "ﾀﾞﾝﾌﾟ表示(&D)\tF3");
    // with another window active the Run menu's 481 asks the history window
    Activate(kChildCommand);
    EXPECT_TRUE(enabled(481));
    // and without the history window it is grey
    TMDIChild* saved = Frame.Children.windows[kChildHistory];
    Frame.Children.windows[kChildHistory] = nullptr;
    EXPECT_FALSE(enabled(481));
    Frame.Children.windows[kChildHistory] = saved;
  });
}

// A repaint while the target runs again reads nothing of the trace: the
// frames and anchors of the last stop are gone, and the rows say that the
// capture samples; the stop brings the new trace.
TEST_F(HistoryWindowTest, ARepaintWhileTheCaptureSamplesShowsNoFramesOfTheLastStop) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TraceTheLoop(app, 3);
    THistoryWindow& h = History();
    h.CmToggleView();
    ASSERT_TRUE(h.InstructionView());
    ASSERT_GT(h.lineCount, 2u);
    // a loop that writes nothing: the event does not stop it
    tgt_write_block(std::vector<u8>{0x00, 0x18, 0xFD}, 0x0100);  // 0100 NOP; JR 0100h
    Type(CommandWindow(), "G =100\r");
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) != 0; }));
    ASSERT_EQ(hist_trace_state(), 0);
    std::string text;
    h.GetRowText(0, i32(h.topLine), text);
    EXPECT_EQ(host_cp932_to_utf8(text), "ヒストリトレースサンプル中です");
    EXPECT_FALSE(h.Readable());
    EXPECT_EQ(h.lineCount, 1u);
    EXPECT_EQ(run_get_run_flags(), 1);  // the engine hears the trace is unreadable
    for (u16 r = 1; r < h.rows; ++r) {
      h.GetRowText(r, i32(h.topLine + r), text);
      EXPECT_EQ(text, "") << r;
    }
    ui_post_run_action(RunAction::ForceBreak);
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) == 0; }));
    ASSERT_TRUE(TickUntil(app, [] { return History().Readable() && History().Frames() > 2; }));
    h.GetRowText(1, i32(h.topLine + 1), text);
    EXPECT_NE(text, "");
    EXPECT_EQ(text.find(kHistoryAnchorError), std::string::npos) << text;
  });
}

TEST_F(HistoryWindowTest, WhileTheCaptureSamplesTheRowsSaySoAndTheHistoryStopShowsTheFrames) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    const auto enabled = [&](u32 id) {
      app.frame->EnableCommands();
      return (app.frame->GetMenu().GetMenuState(id) & MF_GRAYED) == 0;
    };
    TCMDWindow& cmd = CommandWindow();
    Type(cmd, "L demo.hex\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    const std::vector<u8> code = {0x00, 0x18, 0xFD};  // 0100 NOP; JR 0100h
    tgt_write_block(code, 0x0100);
    Type(cmd, "RTM F\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    Type(cmd, "G =100\r");
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) != 0; }));
    THistoryWindow& h = History();
    Activate(kChildHistory);
    h.Refresh();
    ASSERT_EQ(hist_trace_state(), 0);
    EXPECT_FALSE(h.Readable());
    EXPECT_EQ(h.lineCount, 1u);
    std::string text;
    h.GetRowText(0, 0, text);
    EXPECT_EQ(host_cp932_to_utf8(text), "ヒストリトレースサンプル中です");
    EXPECT_TRUE(enabled(480));
    EXPECT_FALSE(enabled(478));
    EXPECT_FALSE(enabled(481));
    // F7: the capture stops, the target runs on, the frames are there
    h.OnF7();
    EXPECT_NE(::Run.ExecutionState & kExecRunning, 0u);
    ASSERT_TRUE(h.Readable());
    ASSERT_GT(h.Frames(), 2u);
    h.GetRowText(kRowNotPainted, 1, text);
    EXPECT_NE(text.find("0100 00  CF"), std::string::npos) << text;
    ui_post_run_action(RunAction::ForceBreak);
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) == 0; }));
  });
}

// The exit after a trace, a history jump and a reload, with G waiting for a
// loop's stop: the command side's exit path runs while the emulator's driver
// is open (the code window closes it when it goes), so the library reports
// nothing, and the state is saved.
TEST_F(HistoryWindowTest, TheExitAfterATraceAJumpAndAReloadShowsNoErrorBox) {
  run_app([&](TMDIApp& app) {
    ASSERT_EQ(Sup.StartupFailure, 0);
    TraceTheLoop(app, 0x20);
    TCMDWindow& cmd = CommandWindow();
    History().JumpToFrame(7);
    Type(cmd, "T\r");
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    app.frame->SendMessage(WM_COMMAND, 407);  // reload
    Tick(app, 2);
    ASSERT_TRUE(TickUntilPrompt(app)) << Cells(cmd);
    tgt_write_block(std::vector<u8>{0x18, 0xFE}, 0x0300);  // 0300 JR 0300h
    Type(cmd, "G =300,/W\r");
    ASSERT_TRUE(TickUntil(app, [] { return (::Run.ExecutionState & kExecRunning) != 0; }));
    ASSERT_TRUE(Boxes.empty()) << Boxes.front();
    app.frame->SendMessage(WM_COMMAND, kCmExit);
    EXPECT_FALSE(app.frame->IsCreated());
    EXPECT_EQ(Boxes, (std::vector<std::string>{"Exit QUENDAR|ＱＵＥＤＮＡＲを終了します"}));
    EXPECT_TRUE(std::filesystem::exists(folder.dir() / "ZER80.DAT"));
    EXPECT_EQ(Frame.ExitStatus, 0);
  });
}

}  // namespace
