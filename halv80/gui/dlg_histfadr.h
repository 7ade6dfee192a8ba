// The history window's frame-jump dialog (resource 118): a frame number,
// read in radix 10.
#pragma once

#include "halv80/gui/dlg_frame.h"
#include "platform/owl/owl_edit.h"

class HistFadrDialog : public TQNDialog {
 public:
  HistFadrDialog(TWindow* parent, u32& frame);
  void SetupWindow() override;
  // An empty text closes nothing and changes nothing; a number the engine
  // reads becomes the frame (times 16 while the trace was started with frame
  // adjustment) and the dialog closes.
  void CmOk() override;

  TEdit* number = nullptr;  // owned as a child window

 private:
  u32& frame_;
};

// Runs the dialog over `parent`; true on OK with a number in `frame`.
bool dlg_history_frame_show(TWindow* parent, u32& frame);
