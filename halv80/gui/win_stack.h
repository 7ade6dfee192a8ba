// The stack and backtrace windows: two read-only views over the target's
// stack. The stack window shows the words from the stack pointer upward, one
// a row; the backtrace window shows the call chain the engine's backtrace
// builds (the lines of the K command) and jumps to a frame's source in the
// code window.
#pragma once

#include <string>
#include <string_view>

#include "halv80/gui/win_sub.h"

class TStackWindow : public TSubWindow {
 public:
  static constexpr u32 kLines = 128;
  TStackWindow(TMDIClient& client, std::string_view title);
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "StackWindow"; }
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  void OnF6() override { CmSymbolColumn(); }
  void OnF7() override { CmAddressColumn(); }

  // 470, 471: the symbol and the address columns.
  void CmSymbolColumn() { Toggle(0x0001); }
  void CmAddressColumn() { Toggle(0x0002); }
  void CeSymbolColumn(TCommandEnabler& ce) { CeOption(ce, 0x0001); }
  void CeAddressColumn(TCommandEnabler& ce) { CeOption(ce, 0x0002); }

 private:
  void Toggle(u16 bit);
  static void CeOption(TCommandEnabler& ce, u16 bit);
};

class TBtraceWindow : public TSubWindow {
 public:
  TBtraceWindow(TMDIClient& client, std::string_view title);
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "BtraceWindow"; }
  // The backtrace built afresh: its line count (0 while the target runs,
  // without debug information or in the engine's -! mode).
  void RebuildLines() override;
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  void ItemAction(u32 keys, const TPoint& point) override;
  bool OnChar(u32 character) override;
  void OnF6() override { SourceJump(); }
  void OnF7() override { CmAddressColumn(); }
  void OnF9() override { CmSourceColumn(); }

  // 423, F6, Tab, Enter, double click: the cursor line's frame in the code
  // window that shows the engine's code pane.
  void SourceJump();
  void CeSourceJump(TCommandEnabler& ce);
  // 468, 469: the source and the address columns.
  void CmSourceColumn() { Toggle(0x0001); }
  void CmAddressColumn() { Toggle(0x0002); }
  void CeSourceColumn(TCommandEnabler& ce) { CeOption(ce, 0x0001); }
  void CeAddressColumn(TCommandEnabler& ce) { CeOption(ce, 0x0002); }
  // Activation rebuilds the backtrace (the count; rows are read at paint).
  void EvMDIActivate(TWindow* activated, TWindow* deactivated);

 private:
  void Toggle(u16 bit);
  static void CeOption(TCommandEnabler& ce, u16 bit);
};

// The backtrace line as the window shows it: the 20 characters of the source
// position only with the source option (bit 0), the separator after them
// always, the address word up to its first blank only with the address
// option (bit 1), the rest always.
std::string win_backtrace_row(std::string_view line, u16 options);

TMDIChild* make_stack_window(TMDICltNEW& client, u16 index, std::string_view title);
TMDIChild* make_backtrace_window(TMDICltNEW& client, u16 index, std::string_view title);
