// The register window: the target's registers one per row, with the optional
// decimal, memory-at-register and symbol columns and the memory-management
// rows, and the commands that set, clear, increment and decrement the
// register under the cursor. Every change goes to the engine as a core
// request (the engine runs "_name=value" as R does); the window only redraws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "halv80/gui/win_sub.h"

class TRegWindow : public TSubWindow {
 public:
  TRegWindow(TMDIClient& client, std::string_view title);
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "RegWindow"; }

  // The line count from the engine (the MMU option cleared when the target
  // has no memory-management unit).
  void RebuildLines() override;
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // Enter and a double click: change the value.
  void ItemAction(u32 keys, const TPoint& point) override;
  void OnF3() override { CmInitialise(); }
  void OnF6() override { CmSymbolColumn(); }
  void OnF7() override { CmMemoryColumn(); }
  void OnF9() override { CmDecimalColumn(); }

  // The register on the cursor line: its name ("F" for the flags line) and
  // its value as the engine formats it ("0x%02x" or "0x%04x"); false (both
  // empty) on a line without a register (the empty line, the MMU rows).
  bool GetCursorRegister(std::string& name, std::string& value) const;
  // Core request 6 with `name` and `value`: 0 done, 1 failed (the engine's
  // error waits in PendingError). The register views redraw after it.
  u16 SetRegister(std::string_view name, std::string_view value);

  // 454: the flag dialog on the flags line, else the register dialog.
  void CmChangeValue();
  // 455: F, F' and the interrupt state to 0 on the flags line, else the register to 0.
  void CmInitialise();
  // 456, 457: the register's value + 1, - 1.
  void CmIncrement() { Step("+1"); }
  void CmDecrement() { Step("-1"); }
  // 458, 459, 460: the decimal, memory and symbol columns; 490 the MMU rows.
  void CmDecimalColumn() { ToggleOption(0x0001); }
  void CmMemoryColumn() { ToggleOption(0x0002); }
  void CmSymbolColumn() { ToggleOption(0x0004); }
  void CmMmuRows();
  void CeChangeValue(TCommandEnabler& ce);
  void CeInitialise(TCommandEnabler& ce);
  void CeStep(TCommandEnabler& ce);
  void CeDecimalColumn(TCommandEnabler& ce) { CeOption(ce, 0x0001); }
  void CeMemoryColumn(TCommandEnabler& ce) { CeOption(ce, 0x0002); }
  void CeSymbolColumn(TCommandEnabler& ce) { CeOption(ce, 0x0004); }
  void CeMmuRows(TCommandEnabler& ce);

  // The values typed into the register dialog in this run, newest first.
  std::vector<std::string> valueHistory;

 private:
  void Step(std::string_view delta);
  void ToggleOption(u16 bit);
  void CeOption(TCommandEnabler& ce, u16 bit);
};

TMDIChild* make_register_window(TMDICltNEW& client, u16 index, std::string_view title);
