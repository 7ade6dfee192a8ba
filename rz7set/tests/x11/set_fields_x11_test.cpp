// The setup program's text fields under X, whose middle button pastes the
// primary selection: the program lives, a field's text stays and takes the
// selection's text where the button was released, with nothing selected
// anywhere it keeps its text, and a read-only memo takes nothing.
// Runs through run_under_x (an Xvfb with openbox).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "rz7set/set_mainform.h"
#include "rz7set/set_newprj.h"
#include "rz7set/set_smalldlg.h"
#include "platform/owl/testing/owl_mouse.h"
#include "rz7set/tests/set_forms_env.h"

namespace {

// Handles the X server's events until `done` holds; the deadline only ends a hang.
bool wait_for(const std::function<bool()>& done) {
  const QDeadlineTimer deadline(60000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

class FieldsX11Test : public FormsEnvTest {
 protected:
  void SetUp() override {
    if (const char* missing = std::getenv("HALV80_X11_MISSING"))
      GTEST_SKIP() << "needs an X server with a window manager; missing: " << missing;
    FormsEnvTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "xcb")
        << "this binary runs under X through run_under_x (ctest -L x11)";
    start(100);
  }
  // The primary selection made `text` (nullptr: nothing selected anywhere),
  // once the X server has it.
  static void select(const char* text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    if (text) {
      clipboard->setText(QString::fromUtf8(text), QClipboard::Selection);
    } else {
      clipboard->clear(QClipboard::Selection);
    }
    const QString wanted = text ? QString::fromUtf8(text) : QString();
    ASSERT_TRUE(wait_for([&] { return clipboard->text(QClipboard::Selection) == wanted; }))
        << "the X server never took the selection";
  }
  // The form shown, its window made on the X server. The clicks go to the
  // field itself, so its exposure is not waited for: on a loaded machine the
  // first form's exposure has been seen not to come within a minute.
  static void shown(vcl::TForm& form, QWidget* field) {
    form.Show();
    ASSERT_TRUE(wait_for([field] {
      const QWindow* w = field->window()->windowHandle();
      return field->isVisible() && w && w->handle() && field->width() > 8;
    })) << "the form never showed: " << window_state(field->window());
  }
  // What Qt knows of a top-level window, for a failure's message.
  static std::string window_state(const QWidget* top) {
    const QWindow* w = top->windowHandle();
    const QRect g = top->geometry(), f = top->frameGeometry();
    std::ostringstream out;
    out << "visible " << top->isVisible() << ", native window " << (w != nullptr) << ", exposed "
        << (w && w->isExposed()) << ", state " << int(top->windowState()) << ", geometry " << g.x() << ","
        << g.y() << " " << g.width() << "x" << g.height() << ", frame " << f.x() << "," << f.y() << " "
        << f.width() << "x" << f.height() << ", active window " << (QGuiApplication::focusWindow() != nullptr);
    return out.str();
  }
};

TEST_F(FieldsX11Test, AFieldTakesThePrimarySelectionAtItsEnd) {
  const struct {
    const char* name;
    vcl::TForm* form;
    vcl::TEdit* field;
  } fields[] = {
      {"the editor's name", Forms.UseEdit.get(), Forms.UseEdit->Edit},
      {"the new project's name", Forms.NewPrj.get(), Forms.NewPrj->PrjNameE},
      {"the new project's folder", Forms.NewPrj.get(), Forms.NewPrj->PrjDirE},
  };
  const struct {
    const char* selection;
    const char* expected;
  } cases[] = {{nullptr, "kept"}, {"/opt/x", "kept/opt/x"}, {"", "kept"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    auto* edit = qobject_cast<QLineEdit*>(f.field->Widget());
    ASSERT_NE(edit, nullptr);
    shown(*f.form, edit);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.selection ? c.selection : "nothing selected");
      f.field->SetText("kept");
      select(c.selection);
      // past the text's end
      owl_middle_click(edit, QPoint(edit->width() - 4, edit->height() / 2));
      EXPECT_EQ(f.field->Text(), c.expected);
    }
    f.form->Close();
  }
}

TEST_F(FieldsX11Test, AReadOnlyMemoTakesNothing) {
  const struct {
    const char* name;
    vcl::TForm* form;
    vcl::TMemo* memo;
  } memos[] = {
      {"the read-me", Forms.Rdme.get(), Forms.Rdme->RdmeTxt},
  };
  for (const auto& m : memos) {
    SCOPED_TRACE(m.name);
    auto* edit = qobject_cast<QPlainTextEdit*>(m.memo->Widget());
    ASSERT_NE(edit, nullptr);
    shown(*m.form, edit);
    for (const char* selection : {static_cast<const char*>(nullptr), "pasted"}) {
      SCOPED_TRACE(selection ? selection : "nothing selected");
      m.memo->SetText("first\r\nsecond");
      select(selection);
      owl_middle_click(edit->viewport(), QPoint(edit->viewport()->width() - 4, 4));
      EXPECT_EQ(edit->toPlainText().toStdString(), "first\nsecond");
    }
    m.form->Close();
  }
}

}  // namespace
