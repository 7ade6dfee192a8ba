// The memo window's file Memo.QN on any bytes, read by the memo's editor as
// the window program makes it (a Qt application on the offscreen platform;
// no display). The input is
//   byte 0          bits 0-3: the number n of caret moves
//   bytes 1..3n     the moves: a WordStar caret key (Ctrl+E, X, R, C, D, S,
//                   by the first byte) from a position (the next two, little
//                   endian, taken modulo the text's end + 1)
//   the rest        the file
// The text is read up to its first NUL. Every caret move stays inside the
// text. Then a key is typed, the memo saved, and the file read by a second
// editor: it must read back as the first editor saved it.
#include <QApplication>
#include <QKeyEvent>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "halv80/engine/engine_state.h"
#include "halv80/gui/win_memo.h"
#include "halv80/symbols/sym_state_file.h"
#include "platform/host/host_ui.h"
#include "platform/owl/owl_qt.h"
#include "platform/owl/tests/owl_test_app.h"

namespace {

constexpr u8 kCaretKeys[] = {0x05, 0x18, 0x12, 0x03, 0x04, 0x13};

int silent_box(std::string_view, std::string_view, unsigned) { return kBoxAnswerOk; }

// The process's scratch folder, also its current folder, and the Qt
// application.
struct Folder {
  FuzzScratch dir;
  Folder() {
    dir.enter();
    host_set_message_box_sink(silent_box);
    owl_test_app();
    reset_engine_state();
    Saved.MemoAvailable = 1;  // the engine's start-up found the file
  }
};

// The system's position of the text's end.
int text_end(const TEditMemo& editor) {
  const int last = editor.GetNumLines() - 1;
  return editor.GetLineIndex(last) + editor.GetLineLength(last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Folder folder;
  if (size == 0) return 0;
  const std::size_t moves = data[0] & 15;
  if (size < 1 + 3 * moves) return 0;
  const std::span<const u8> file(data + 1 + 3 * moves, size - 1 - 3 * moves);
  if (!folder.dir.write(kMemoFileName, file)) return 0;

  std::string saved;
  {
    TEditMemo editor(kMemoFileName);
    editor.Create();  // reads the file
    const int end = text_end(editor);
    if (end < 0) std::abort();
    for (std::size_t m = 0; m < moves; ++m) {
      const u8* move = data + 1 + 3 * m;
      const int from = (move[1] | move[2] << 8) % (end + 1);
      editor.SetSelection(from, from);
      editor.SendMessage(WM_CHAR, kCaretKeys[move[0] % std::size(kCaretKeys)]);
      int start = -1, stop = -1;
      editor.GetSelection(start, stop);
      if (start < 0 || stop < start || stop > end) std::abort();
    }
    // a key typed where the caret stands changes the memo; closing saves it
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(owl_outer_widget(editor), &press);
    if (!editor.IsModified()) std::abort();
    saved = editor.GetText();
    editor.CanClose();
  }
  TEditMemo again(kMemoFileName);
  again.Create();
  if (again.GetText() != saved) std::abort();
  return 0;
}
