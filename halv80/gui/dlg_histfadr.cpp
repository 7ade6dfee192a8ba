// The frame-jump dialog.
#include "halv80/gui/dlg_histfadr.h"

#include <string>

#include "halv80/engine/emu_control.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/win_console.h"

namespace {

constexpr u32 kIdNumber = 100;
constexpr u32 kHelpJump = 664;
constexpr std::size_t kNumberChars = 29;  // edit limit 30 with its terminating zero

}  // namespace

HistFadrDialog::HistFadrDialog(TWindow* parent, u32& frame)
    : TQNDialog(parent, "ﾌﾚｰﾑ番号へｼﾞｬﾝﾌﾟ", kHelpJump, TSize{380, 100}), frame_(frame) {
  // The edit sits right of its label and is made before it, as AddLabel needs its buddy.
  number = new TEdit(this, kIdNumber, "", 120, 12, 200, 24);
  number->singleLine = true;
  number->textLimit = int(kNumberChars);
  AddLabel("ﾌﾚｰﾑ番号(&F)", TRect{10, 15, 116, 36}, number);
}

void HistFadrDialog::SetupWindow() {
  TQNDialog::SetupWindow();
  // The edit is created here so that SetFocus has a window to focus.
  number->Create();
  number->SetFocus();
}

void HistFadrDialog::CmOk() {
  std::string text = number->GetText();
  // With an empty text the dialog stays open and the caller's frame is left untouched.
  if (text.empty()) return;
  if (text.size() > kNumberChars) text.resize(kNumberChars);
  // "0,n": the count field of an evaluation is read in radix 10
  Co.Request.p2 = 0;
  const u16 failed = sup_run_core_request("0," + text, CoreRequest::Evaluate);
  // The panes are redrawn whether or not the evaluation failed, so any output from the engine
  // shows.
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  // On failure the dialog stays open with its text, so the number can be corrected.
  if (failed != 0) return;
  u32 value = u32(Co.Request.p2);
  // For example, 5 becomes 80 while TraceFrameAdjust is set.
  if (EmuCtl.TraceFrameAdjust) value *= 16;
  frame_ = value;
  CloseWindow(kIdOk);
}

bool dlg_history_frame_show(TWindow* parent, u32& frame) {
  HistFadrDialog dialog(parent, frame);
  return dialog.RunModal() == kIdOk;
}
