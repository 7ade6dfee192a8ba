// The hardware-break dialog and the real-time trace dialog (one template):
// which events stop the target, and how and on which events the trace
// records. The emulator has one set of three events and two setups using
// them; a condition the other setup takes is shown checked and locked. From
// opening until OK or Cancel the dialog's own setup has no conditions: OK
// replaces it by a BH (RTM) line through the engine, Cancel puts it back.
#pragma once

#include <array>
#include <string>

#include "halv80/engine/brk_hardware.h"
#include "halv80/gui/dlg_controls.h"
#include "halv80/gui/dlg_frame.h"

// The name the external-clock choice shows for a configured clock value:
// "EXT", "INT", "SEQ", or "@" and bits 4..0 as "1" and "X".
std::string dlg_clock_name(u16 clock);
// A time-out text's microseconds: its digits up to the first "u".
std::string dlg_timeout_digits(std::string_view text);

class TBHDlg : public TQNDialog {
 public:
  explicit TBHDlg(TWindow* parent);
  const ResponseEntry* Find(u32 message, u32 id) override;
  void SetupWindow() override;
  void CmOk() override;
  void CmCancel() override;
  virtual void SaveSetup();
  virtual void RestoreSetup();

  void CmEvent() { EventRule(); }
  void CmTimeOut() { TimeOutRule(); }
  template <int I>
  void CmCombination() { CombinationRule(I); }
  template <int I>
  void CmSetEvent() { SetEvent(u16(I)); }
  template <int I>
  void CmClock() { Clock(I); }
  void CmTab() { Summary(); }

  // The event items of a BH line: "1", "2", "3", "E1", "E2", "T=", "A=",
  // "S=" for what is checked and not locked, comma-separated.
  std::string EventItems() const;

  std::array<TButton*, 3> setButtons{};
  std::array<TCheckBox2*, 6> conditions{};  // 103..108: events 1-3, external 1-2, time-out
  TEdit2* timeOut = nullptr;                 // 109
  std::array<TCheckBox2*, 2> combination{};  // 111 And, 112 Seq
  std::array<TEdit2*, 2> counts{};           // 113, 114
  std::array<TRadioButton*, 3> modes{};      // 116..118
  std::array<TRadioButton*, 2> clocks{};     // 120 ROM OE, 121 external
  std::array<TRadioButton*, 3> fullOptions{};  // 123..125
  TEditx* delay = nullptr;                   // 126
  TStatic* delayLabel = nullptr;             // 127
  TTabControl* tab = nullptr;
  std::array<TEditx*, 4> summary{};          // 129..132

 protected:
  TBHDlg(TWindow* parent, u32 helpContext);
  // Shows setup `s`; `other` locks what it sets.
  void ShowSetup(const u8* s, bool other);
  void EventRule();
  void TimeOutRule();
  void CombinationRule(int box);
  void SetEvent(u16 event);
  void Clock(int c);
  void Summary();
  bool Checked(const TCheckBox* b) const { return b->GetCheck() == BF_CHECKED; }
  // Own setup first: index 0 the hardware break's, 1 the trace's.
  u16 own_ = 0;
  TraceSettings saved_{};
  bool inRule_ = false;
};

class TRTMDlg : public TBHDlg {
 public:
  explicit TRTMDlg(TWindow* parent);
  const ResponseEntry* Find(u32 message, u32 id) override;
  void SetupWindow() override;
  void CmOk() override;
  void SaveSetup() override;
  void RestoreSetup() override;
  template <int I>
  void CmMode() { Mode(I); }
  template <int I>
  void CmFull() { Full(I); }
  // The RTM line for what the dialog shows.
  std::string Argument() const;

 private:
  void Mode(int m);
  void Full(int f);
  int CheckedMode() const;
};

// Run the dialogs over `parent`; true on OK (the engine took the line).
bool dlg_hardware_break_show(TWindow* parent);
bool dlg_trace_mode_show(TWindow* parent);
