// The stack and backtrace windows: two read-only views over the target's
// stack. The stack window shows the words from the stack pointer upward, one
// a row; the backtrace window shows the call chain the engine's backtrace
// builds (the lines of the K command) and jumps to a frame's source in the
// code window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "halv80/gui/win_sub.h"

// One frame of the backtrace: the engine's line (a blank, the function and
// its arguments), the frame's code address, and its source position
// ("file:line", empty when no line of the debug information holds it).
struct BacktraceFrame {
  std::string line;
  u16 address = 0;
  std::string position;
};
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
  // Activation rebuilds the backtrace.
  void EvMDIActivate(TWindow* activated, TWindow* deactivated);

  // The frames as last built, newest call first.
  std::vector<BacktraceFrame> frames;

 private:
  void Toggle(u16 bit);
  static void CeOption(TCommandEnabler& ce, u16 bit);
};

// The row of a frame: the source position in a 20-character field with the
// source option (bit 0), the address in four hex digits and a blank with the
// address option (bit 1), then the engine's line.
std::string win_backtrace_row(const BacktraceFrame& frame, u16 options);
// The text the engine's jump to a position reads for a frame: in the source
// view (`source`) a blank and "file:line" when the frame has a source
// position; else its address after the ':' at column 19.
std::string win_backtrace_jump_text(const BacktraceFrame& frame, bool source);

TMDIChild* make_stack_window(TMDICltNEW& client, u16 index, std::string_view title);
TMDIChild* make_backtrace_window(TMDICltNEW& client, u16 index, std::string_view title);
