// The memo window's editor under X, whose middle button pastes the primary
// selection: the program lives, what was typed stays, and the selection's
// text goes in where the button was released; with nothing selected
// anywhere, nothing changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "halv80/gui/tests/gui_board_fixture.h"
#include "halv80/gui/tests/x11/x11_fixture.h"
#include "halv80/gui/win_frame.h"
#include "halv80/gui/win_mdi.h"
#include "halv80/gui/win_memo.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/testing/owl_mouse.h"

namespace {

class MemoX11Test : public X11Fixture<GuiBoardTest> {};

// A point past the end of line `line` of the text: a click there puts the
// caret at that line's end.
QPoint past_line_end(QPlainTextEdit& edit, int line) {
  QTextCursor c(edit.document()->findBlockByNumber(line));
  c.movePosition(QTextCursor::EndOfBlock);
  const QRect r = edit.cursorRect(c);
  return {std::min(r.right() + 40, edit.viewport()->width() - 2), r.center().y()};
}

TEST_F(MemoX11Test, TheMiddleButtonPastesThePrimarySelectionWhereItIsReleased) {
  RunApp([&](TMDIApp&) {
    auto* memo = dynamic_cast<TMemoWindow*>(Frame.Children.windows[kChildMemo]);
    ASSERT_NE(memo, nullptr);
    win_activate_child(kChildMemo);
    TEditMemo& editor = *memo->editor;
    auto* edit = qobject_cast<QPlainTextEdit*>(owl_outer_widget(editor));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(x11_wait([edit] { return edit->isVisible() && edit->viewport()->height() > 40; }))
        << "the memo never showed";
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());

    const struct {
      const char* name;
      const char* selection;  // nullptr: nothing selected anywhere
      int line;               // released past this line's end
      const char* expected;
    } cases[] = {
        {"nothing selected", nullptr, 0, "first line\r\nsecond"},
        {"nothing selected, on the last line", nullptr, 1, "first line\r\nsecond"},
        {"a word, at the first line's end", "word", 0, "first lineword\r\nsecond"},
        {"a word, at the text's end", "word", 1, "first line\r\nsecondword"},
        {"two lines", "one\ntwo", 1, "first line\r\nsecondone\r\ntwo"},
        {"an empty selection", "", 1, "first line\r\nsecond"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      editor.SetText("first line\r\nsecond");
      editor.ClearModify();
      if (c.selection) {
        clipboard->setText(QString::fromUtf8(c.selection), QClipboard::Selection);
      } else {
        clipboard->clear(QClipboard::Selection);
      }
      const QString wanted = c.selection ? QString::fromUtf8(c.selection) : QString();
      ASSERT_TRUE(x11_wait([&] { return clipboard->text(QClipboard::Selection) == wanted; }))
          << "the X server never took the selection";
      owl_middle_click(edit->viewport(), past_line_end(*edit, c.line));
      EXPECT_EQ(editor.GetText(), c.expected);
      // a paste is an edit the memo saves; a click that took nothing is not
      EXPECT_EQ(editor.IsModified(), std::string(c.expected) != "first line\r\nsecond");
    }
  });
}

}  // namespace
