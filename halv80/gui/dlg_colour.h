// The colour dialog: the background and text colours of each character-cell
// window, and the code window's line-number colour, set with three red, green
// and blue scroll bars over a live sample. It edits a copy of the windows'
// layout records and writes it back only on OK.
#pragma once

#include <array>

#include "halv80/gui/dlg_controls.h"
#include "halv80/gui/dlg_frame.h"
#include "halv80/gui/win_frame.h"

// The records the dialog edits: windows 0 to 12 and the frame's.
constexpr u16 kColourRecords = 14;
// The list's entries: window i's colour at 2i, its text colour at 2i + 1, for
// windows 0 to 11 (title and text of a window side by side), and the code
// window's line-number colour last.
constexpr int kColourEntries = 25;
constexpr int kColourLineNoEntry = 24;

// Entry n of the list as (window, part): part 0 background, 1 text, 2 line number.
struct ColourChoice {
  u16 window;
  u16 part;
};
ColourChoice dlg_colour_choice(int entry);
// A component (0..255) after scroll-bar code `code` (thumb position `thumb`).
int dlg_colour_step(int component, u32 code, int thumb);


class SetupColorDialog : public TQNDialog {
 public:
  explicit SetupColorDialog(TWindow* parent);
  const ResponseEntry* Find(u32 message, u32 id) override;
  void SetupWindow() override;
  i64 DefWindowProc(OwlMessage& msg) override;
  void CmOk() override;
  void CmList();
  // A scroll-bar action on bar 100 (red), 101 (green) or 102 (blue).
  void Scroll(u32 bar, u32 code, int thumb);

  // The colour selected now, and the working copy.
  i32& Selected();
  const std::array<WindowLayoutRecord, kColourRecords>& Copy() const { return copy_; }
  u16 window = 0;
  u16 part = 0;
  QNListBox* list = nullptr;
  std::array<TScrollBar*, 3> bars{};
  std::array<TStatic*, 3> values{};  // each bar's value in numbers, under it
  TWindow* sample = nullptr;  // the sample area, 104

 private:
  void SetBars();
  void ShowValues();
  std::array<WindowLayoutRecord, kColourRecords> copy_{};
};

// Runs the colour dialog over `parent`; true on OK (the new colours in force).
bool dlg_colour_show(TWindow* parent);
