// The event-setting dialog: the three hardware event conditions, one a tab,
// edited on a copy of the user event records and applied by one EV line per
// event through the engine.
#pragma once

#include <array>
#include <string>

#include "halv80/engine/brk_events.h"
#include "halv80/gui/dlg_controls.h"
#include "halv80/gui/dlg_frame.h"

// The EV line (request 20) of event n (1..3) for record `e`:
// "n A =start[,end],D =data,S =kind,U =status,C=pass" with "!" for a negated part.
std::string dlg_event_line(u16 n, const EventRecord& e);

class TTrgDlg : public TQNDialog {
 public:
  // event: the event shown first, 0..2.
  TTrgDlg(TWindow* parent, u16 event);
  const ResponseEntry* Find(u32 message, u32 id) override;
  void SetupWindow() override;
  void CmOk() override;
  void CmTab();
  void CmAddress();
  void CmData();
  void CmStatus();
  template <int I>
  void CmComparison() { Compare(I); }
  template <int I>
  void CmKind() { Kind(I); }

  // The working copy and what the dialog shows.
  std::array<EventRecord, 3> records{};
  u16 current = 0;
  int lastShown = -1;
  u16 error = 0;

  TTabControl* tab = nullptr;
  TCheckBox* addressCheck = nullptr;
  TEditx* start = nullptr;
  TEditx* end = nullptr;
  std::array<TRadioButton*, 4> comparison{};
  TCheckBox* dataCheck = nullptr;
  TEditx* data = nullptr;
  TCheckBox* dataNot = nullptr;
  TCheckBox* statusCheck = nullptr;
  std::array<TRadioButton*, 9> kind{};  // kinds 1..8 at 0..7, "ignore" at 8
  TEditx* status = nullptr;
  TEditx* pass = nullptr;

 private:
  void Load(u16 n);
  // Stores the controls into record n: 0, or 1 (address) or 2 (data, status, pass count).
  u16 Store(u16 n);
  void ShowError(u16 code);
  void EnableAddress();
  void EnableData();
  void EnableStatus();
  void StatusGroupChanged(bool click);
  void Compare(int c);
  void Kind(int k);
  int CheckedComparison() const;
  int CheckedKind() const;
  u16 initial_;
};

// Runs the event dialog over `parent` showing event `event` (0..2) first;
// true when all three EV lines ran.
bool dlg_event_show(TWindow* parent, u16 event = 0);
