// The data sub-window base over a list of lines the test sets: the row
// cursor and the scroll bar, the keys, the search and where it puts the found
// line, the copy, the mouse, and the rows an engine read failure leaves.
#include "halv80/gui/win_sub.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "halv80/engine/run_state.h"
#include "halv80/engine/sup_messages.h"
#include "halv80/gui/dlg_find.h"
#include "halv80/gui/tests/gui_app_fixture.h"
#include "halv80/gui/tests/gui_test_folder.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_system.h"

namespace {

// A data window whose lines are the test's.
class ListWindow : public TSubWindow {
 public:
  ListWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildWatch) {}
  void RebuildLines() override { lineCount = u32(lines.size()); }
  u16 LineText(u16 row, u32 line, std::string& buffer) override {
    if (line == failingLine) sup_raise_error(1, 3);  // as a failed target read under the error trap
    buffer = lines[line];
    return row != kRowNotPainted && row == cursorRow ? kRowCursor : kRowNormal;
  }
  void ItemAction(u32 keys, const TPoint& point) override {
    TSubWindow::ItemAction(keys, point);
    actions.push_back(CursorLine());
  }
  std::vector<std::string> lines;
  std::vector<u32> actions;  // the cursor line of each item action
  u32 failingLine = 0xFFFFFFFF;
};

ListWindow* List() { return dynamic_cast<ListWindow*>(Frame.Children.windows[kChildWatch]); }

std::vector<std::string> numbered_lines(int n, const char* format = "line %03d") {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, format, i);
    lines.push_back(text);
  }
  return lines;
}

class SubWindowTest : public GuiAppTest {
 protected:
  void SetUp() override {
    GuiAppTest::SetUp();
    UseScriptedCommandSide();
    folder.Write("qqn80.qpj", project_text());
    win_set_child_factory(kChildWatch, [](TMDICltNEW& client, u16, std::string_view title) -> TMDIChild* {
      return new ListWindow(client, title);
    });
  }
  void TearDown() override {
    win_set_search_text({});
    ::Run.ExecutionState = kExecStopped;
    GuiAppTest::TearDown();
  }
  // The window with `lines`, ten rows high, active, cursor on line 0.
  static ListWindow& Show(std::vector<std::string> lines) {
    ListWindow& w = *List();
    if (win_active_index() != kChildWatch) win_activate_child(kChildWatch);  // activating the active one minimizes it
    EXPECT_FALSE(w.IsIconic());
    w.lines = std::move(lines);
    // ten rows of forty cells: the outer rectangle is the client's and the frame's
    const TRect outer = w.GetWindowRect(), client = w.GetClientRect();
    const int dw = outer.Width() - client.Width(), dh = outer.Height() - client.Height();
    w.MoveWindow(TRect{0, 0, 40 * w.CellWidth() + dw, 10 * w.CellHeight() + dh});
    QApplication::processEvents();
    EXPECT_EQ(w.rows, 10);
    EXPECT_GE(w.columns, 30);  // less the scroll bar while it shows
    w.mouseState = kMouseIdle;
    w.committedRow = 0;
    w.committedTop = 0;
    w.ScrollToLine(1);
    return w;
  }
  static void Char(TWindow& w, u8 c) { w.SendMessage(WM_CHAR, c); }
  static void Key(TWindow& w, u32 vk) { w.SendMessage(WM_KEYDOWN, vk); }
};

TEST_F(SubWindowTest, TheCursorAndTheScrollBarMoveThroughALongList) {
  RunApp([&](TMDIApp&) {
    ASSERT_EQ(Frame.ChildrenCreated, 1);
    ASSERT_NE(Frame.Children.windows[kChildWatch], nullptr);
    ASSERT_NE(List(), nullptr);
    ListWindow& w = Show(numbered_lines(100));
    ASSERT_EQ(w.rows, 10);
    EXPECT_EQ(w.lineCount, 100u);
    EXPECT_EQ(w.scrollBarState, 3);
    EXPECT_EQ(w.GetScrollPos(), 0);
    // down past the last row: the view follows one line at a time
    for (int i = 0; i < 12; ++i) Key(w, VK_DOWN);
    EXPECT_EQ(w.cursorRow, 9);
    EXPECT_EQ(w.topLine, 3u);
    EXPECT_EQ(w.CursorLine(), 12u);
    // a page down moves the view a page and keeps the cursor's row
    Key(w, VK_NEXT);
    EXPECT_EQ(w.topLine, 13u);
    EXPECT_EQ(w.cursorRow, 9);
    Key(w, VK_PRIOR);
    EXPECT_EQ(w.topLine, 3u);
    // up within the rows, then up past the top
    for (int i = 0; i < 12; ++i) Key(w, VK_UP);
    EXPECT_EQ(w.CursorLine(), 0u);
    EXPECT_EQ(w.topLine, 0u);
    Key(w, VK_UP);
    EXPECT_EQ(w.CursorLine(), 0u);
    // the thumb: 1000 shows the last page, 0 the first
    w.SendMessage(WM_VSCROLL, SB_THUMBPOSITION | (1000u << 16));
    EXPECT_EQ(w.topLine, 90u);
    EXPECT_EQ(w.GetScrollPos(), 1000);
    w.SendMessage(WM_VSCROLL, SB_THUMBPOSITION | (500u << 16));
    EXPECT_EQ(w.topLine, 45u);
    EXPECT_EQ(w.GetScrollPos(), 500);
    w.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_EQ(w.GetScrollPos(), 0);
    w.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(w.topLine, 1u);
    // WordStar keys: Ctrl+X down, Ctrl+E up; Ctrl+Q Ctrl+C the last line, Ctrl+Q Ctrl+R the first
    Char(w, 0x18);
    EXPECT_EQ(w.CursorLine(), 2u);
    Char(w, 0x05);
    EXPECT_EQ(w.CursorLine(), 1u);
    Char(w, 0x11);
    Char(w, 0x03);
    EXPECT_EQ(w.CursorLine(), 99u);
    EXPECT_EQ(w.topLine, 90u);
    Char(w, 0x11);
    Char(w, 'r');  // a letter after Ctrl+Q counts as its control key
    EXPECT_EQ(w.CursorLine(), 0u);
    EXPECT_EQ(w.topLine, 0u);
    // Ctrl+C without the prefix is a page down again
    Char(w, 0x03);
    EXPECT_EQ(w.topLine, 10u);
    // a window grown so that every line fits shows from line 0, the cursor on its line
    w.lines.resize(20);
    w.Refresh();
    w.SendMessage(WM_VSCROLL, SB_BOTTOM);
    ASSERT_EQ(w.topLine, 10u);
    const u32 line = w.CursorLine();
    w.UpdateLayout(kSizeRelayout, TSize{40 * w.CellWidth(), 25 * w.CellHeight()});
    ASSERT_EQ(w.rows, 25);
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_EQ(w.CursorLine(), line);
    EXPECT_EQ(w.scrollBarState, 0);
    // shrunk again: the cursor stays on its line, on the last row
    w.UpdateLayout(kSizeRelayout, TSize{40 * w.CellWidth(), 10 * w.CellHeight()});
    ASSERT_EQ(w.rows, 10);
    EXPECT_EQ(w.CursorLine(), line);
    EXPECT_EQ(w.cursorRow, line >= 10 ? 9 : line);
    EXPECT_EQ(w.scrollBarState, 3);
    // the list shrinks under the cursor: it goes to the last line
    w.lines.resize(5);
    w.Refresh();
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_EQ(w.CursorLine(), 4u);
    EXPECT_EQ(w.scrollBarState, 0);
  });
}

TEST_F(SubWindowTest, ShortAndEmptyListsKeepTheCursorAtOrAboveTheirLastLine) {
  RunApp([&](TMDIApp&) {
    ListWindow& w = Show(numbered_lines(3));
    EXPECT_EQ(w.scrollBarState, 0);
    Char(w, 0x11);
    Char(w, 0x03);  // to the last line: the view stays at line 0 (lineCount - rows would be below it)
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_EQ(w.CursorLine(), 2u);
    Key(w, VK_NEXT);
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_LT(w.CursorLine(), 3u);
    // a list that became short while its view was further down: the found
    // line above the view brings the view to line 0, not above it
    w.lines = numbered_lines(100);
    w.Refresh();
    w.SendMessage(WM_VSCROLL, SB_THUMBPOSITION | (0u << 16));
    for (int i = 0; i < 5; ++i) w.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_EQ(w.topLine, 5u);
    w.lines.resize(8);
    w.Refresh();
    ASSERT_EQ(w.topLine, 5u);
    w.foundLine = 5;  // line 4, above the view
    w.ShowFoundLine();
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_EQ(w.CursorLine(), 4u);
    // empty: nothing to move, the cursor on row 0, no scroll bar
    w.lines.clear();
    w.Refresh();
    EXPECT_EQ(w.cursorRow, 0);
    EXPECT_EQ(w.topLine, 0u);
    EXPECT_EQ(w.scrollBarState, 0);
    for (u32 vk : {VK_DOWN, VK_UP, VK_NEXT, VK_PRIOR}) Key(w, vk);
    Char(w, 0x11);
    Char(w, 0x03);
    EXPECT_EQ(w.cursorRow, 0);
    EXPECT_EQ(w.topLine, 0u);
    std::string text;
    EXPECT_EQ(w.GetRowText(kRowNotPainted, 0, text), 0xFFFF);  // the search's end
  });
}

TEST_F(SubWindowTest, TheSearchMovesTheCursorToTheMatchAndAThirdFromTheTopWhenOutOfView) {
  RunApp([&](TMDIApp&) {
    std::vector<std::string> lines = numbered_lines(100);
    lines[4] = "the needle";
    lines[50] = "another needle";
    lines[98] = "needle at the end";
    ListWindow& w = Show(lines);
    win_set_search_text("needle");
    Char(w, 0x0C);  // Ctrl+L: search again with the kept text
    EXPECT_EQ(w.topLine, 0u);  // within the view: only the cursor moves
    EXPECT_EQ(w.CursorLine(), 4u);
    EXPECT_EQ(w.previousFoundLine, 5);
    EXPECT_EQ(w.foundLine, 0);
    Char(w, 0x0C);
    EXPECT_EQ(w.CursorLine(), 50u);
    EXPECT_EQ(w.topLine, 50u - 10 / 3);
    // the last match: never past the last full page
    Char(w, 0x0C);
    EXPECT_EQ(w.CursorLine(), 98u);
    EXPECT_EQ(w.topLine, 90u);
    // no more: the cursor stays, the engine reports it
    Co.PendingError = 0;
    Char(w, 0x0C);
    EXPECT_EQ(w.CursorLine(), 98u);
    EXPECT_NE(Co.PendingError, 0);
    Co.PendingError = 0;
    // Ctrl+F: a new search asks once through the search dialog, from the cursor's line
    w.SendMessage(WM_VSCROLL, SB_TOP);
    w.GoToLine(2);
    int asked = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* d = dynamic_cast<FindDialog*>(TQNDialog::Running);
      if (!d) return;
      if (++asked == 1) {
        d->combo->SetText("another");
        d->okButton->Click();
      } else {
        d->CmCancel();
      }
    });
    answer.start(0);
    Char(w, 0x06);
    answer.stop();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.CursorLine(), 50u);
    EXPECT_EQ(win_search_text(), "another");
    // the target runs: the search is refused with the busy error
    ::Run.ExecutionState = kExecRunning;
    w.SendMessage(WM_VSCROLL, SB_TOP);
    const u32 before = w.CursorLine();
    Char(w, 0x0C);
    EXPECT_EQ(w.CursorLine(), before);
    EXPECT_NE(Co.PendingError, 0);
    Co.PendingError = 0;
    ::Run.ExecutionState = kExecStopped;
  });
}

TEST_F(SubWindowTest, RowsCopyPaddedAndAFailedReadShowsItsErrorInsteadOfData) {
  RunApp([&](TMDIApp&) {
    ListWindow& w = Show(numbered_lines(20));
    ASSERT_EQ(w.GetCopyRow(2), w.columns);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Frame.SharedRowText.data()), 10), "line 002  ");
    EXPECT_EQ(Frame.SharedRowAttributes[0], 7);
    w.GetCopyRow(0);
    EXPECT_EQ(Frame.SharedRowAttributes[0], kRowCursor);  // the cursor row
    // Ctrl+Insert: the visible rows onto the clipboard, each with its line end
    w.SendMessage(WM_KEYDOWN, VK_INSERT);  // plain Insert is the window's own (nothing here)
    EXPECT_EQ(owl_clipboard_text().find("line"), std::string::npos);
    w.CmPageCopy();
    const std::string copied = owl_clipboard_text();
    EXPECT_NE(copied.find("line 000"), std::string::npos) << copied;
    EXPECT_NE(copied.find("line 009"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("line 010"), std::string::npos) << copied;
    // a line whose read fails shows the failure, and leaves no error behind;
    // an error already waiting stays for the status bar
    Co.PendingError = 0;
    sup_raise_error(1, 3);
    const std::string failure = sup_pending_error_text(Co.PendingError);
    ASSERT_FALSE(failure.empty());
    w.failingLine = 3;
    std::string text;
    Co.PendingError = 0;
    w.GetRowText(3, 3, text);
    EXPECT_EQ(text, failure);
    EXPECT_EQ(Co.PendingError, 0);
    Co.PendingError = 0x2002;
    w.GetRowText(4, 4, text);
    EXPECT_EQ(text, "line 004");
    EXPECT_EQ(Co.PendingError, 0x2002);
    Co.PendingError = 0;
  });
}

// A double-byte character that would reach past the window's last column is
// left out whole: neither painted as a stray glyph nor copied in half.
TEST_F(SubWindowTest, ADoubleByteCharacterAtTheRightEdgeIsLeftOutWhole) {
  RunApp([&](TMDIApp&) {
    ListWindow& w = Show({"cursor"});
    const std::string kanji = host_utf8_to_cp932("漢");
    const std::size_t columns = w.columns;
    w.lines = {"cursor", std::string(columns - 2, 'x') + kanji, std::string(columns - 1, 'x') + kanji};
    w.ScrollToLine(1);
    w.Invalidate(true);
    w.UpdateWindow();
    QApplication::processEvents();
    // ink in the last column: the character that fits, and nothing for the one that does not
    const COLORREF back = COLORREF(Frame.Children.layout[w.windowIndex].backgroundColour) & 0xFFFFFF;
    const auto last_cell_inked = [&](int row) {
      TDC dc(w);
      for (int y = row * w.CellHeight(); y < (row + 1) * w.CellHeight(); ++y)
        for (int x = int(columns - 1) * w.CellWidth(); x < int(columns) * w.CellWidth(); ++x)
          if ((dc.GetPixel(x, y) & 0xFFFFFF) != back) return true;
      return false;
    };
    EXPECT_TRUE(last_cell_inked(1));
    EXPECT_FALSE(last_cell_inked(2));
    const auto copied = [&](u16 row) {
      return std::string(reinterpret_cast<const char*>(Frame.SharedRowText.data()), w.GetCopyRow(row));
    };
    EXPECT_EQ(copied(1), w.lines[1]);
    EXPECT_EQ(copied(2), std::string(columns - 1, 'x') + " ");
  });
}

TEST_F(SubWindowTest, AClickMovesTheCursorAndEnterAndADoubleClickActOnItsLine) {
  RunApp([&](TMDIApp&) {
    ListWindow& w = Show(numbered_lines(30));
    const int ch = w.CellHeight();
    w.mouseState = kMouseArmed;
    w.SendMessage(WM_LBUTTONUP, 0, owl_make_long(20, u16(6 * ch + 2)));
    EXPECT_EQ(w.CursorLine(), 6u);
    w.mouseState = kMouseArmed;
    w.SendMessage(WM_LBUTTONUP, 0, owl_make_long(20, u16(2 * ch + 2)));
    EXPECT_EQ(w.CursorLine(), 2u);
    Char(w, 0x0D);
    EXPECT_EQ(w.actions, (std::vector<u32>{2}));
    w.mouseState = kMouseIdle;
    w.SendMessage(WM_LBUTTONDBLCLK, 0, owl_make_long(20, u16(7 * ch + 2)));
    EXPECT_EQ(w.actions.back(), 7u);
    EXPECT_EQ(w.mouseState, kMouseIdle);
  });
}

}  // namespace
