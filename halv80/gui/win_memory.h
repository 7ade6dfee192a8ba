// The memory window: a dump of the target's 64 KiB logical address space,
// one line per row, in one of seven formats and two radixes, with an item
// cursor across the items of a line, horizontal scrolling of long lines, and
// the dialogs that set the address and change the data at the cursor. The
// engine formats each line when it is painted (mem_dump_window_lines); the
// window owns the view record, lays the items out and paints the cursor item.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "halv80/gui/win_sub.h"

// MemoryViewState::format.
constexpr u32 kMemByte = 0;
constexpr u32 kMemWord = 1;
constexpr u32 kMemDoubleWord = 2;
constexpr u32 kMemShortFloat = 3;
constexpr u32 kMemLongFloat = 4;
constexpr u32 kMemTempFloat = 5;
constexpr u32 kMemAscii = 6;
constexpr u32 kMemFormatCount = 7;
// MemoryViewState::radix (the engine's table rows).
constexpr u8 kMemHex = 0;
constexpr u8 kMemDecimal = 3;
// Items a line may hold, by kind of format.
constexpr u32 kMemAsciiItemsMax = 128;
constexpr u32 kMemIntegerItemsMax = 32;
constexpr u32 kMemFloatItemsMax = 1;
// Characters before the first item: "%04x", a blank, and the blank the line
// starts with.
constexpr u16 kMemAddressWidth = 6;
constexpr u32 kMemSpace = 0x10000;

// The view the window owns and the engine lays out.
struct MemoryViewState {
  u32 baseOffset = 0;     // address of line 0 (the chosen address modulo the bytes per line)
  u8 radix = kMemHex;     // kMemHex, kMemDecimal (integer formats only)
  u32 itemsPerLine = 16;  // 0 asks the engine for the format's default
  u32 itemSize = 1;       // bytes of an item
  u32 format = kMemByte;  // kMem...
  u32 itemWidth = 2;      // characters of one item's text
  u32 layoutFlag = 0;     // 2 after a format or radix change, 1 after a new address or item count
};

// The engine's unit letter of a format: B W D S L T A.
char mem_format_letter(u32 format);
// The most items a line of `format` may hold.
u32 mem_items_max(u32 format);

class TMemoryWindow : public TSubWindow {
 public:
  TMemoryWindow(TMDIClient& client, std::string_view title);
  ~TMemoryWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "MemoryWindow"; }

  // Line `line` from the engine: the address column, then the items from the
  // first visible one on.
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // The rows, then the cursor item inverted while the window is active.
  void Paint(TDC& dc, bool erase, TRect& rect) override;
  // As the base, with only the cursor item's cells in the cursor colour.
  u16 GetCopyRow(u16 row) override;
  // Keeps the item cursor within the visible items (flag 1: after a new
  // layout, the visible item count worked out again); true when it redrew.
  bool OnColumnMove(u16 flag) override;
  // The item cursor on the found text's item, then the base's move.
  void ShowFoundLine() override;
  // Enter, double click: change the data at the cursor.
  void ItemAction(u32 keys, const TPoint& point) override;
  // The format, radix and dialog letters.
  bool OnChar(u32 character) override;
  void OnF6() override { CmEnterData(); }
  void OnF7() override { CmSetAddress(); }
  // A click: the item cursor to the item under it, then the base's row.
  void SelectAt(const TPoint& point) override;

  // A new format or radix; the address at the top stays there.
  void SetFormat(u32 format);
  void SetRadix(u8 radix);
  // From the address dialog: line 0 at `address`, `count` items a line (0
  // keeps them). A count beyond the format's limit is the address error and
  // false, with nothing changed.
  bool SetAddress(u32 address, u32 count);
  // From the data dialog: `data` written at `address` in the view's format
  // and radix (the engine's write request); the window moves there when the
  // address is not the cursor item's, and the item cursor advances one item
  // per item written. 0 when something was written, 1 when nothing was.
  u16 EnterData(u32 address, std::string_view data);
  // The address of the cursor item.
  u32 CursorItemAddress() const;
  // The characters of the cursor item as the cursor line shows them (blanks
  // trimmed).
  std::string CursorItemText();
  // The text column of `item` in a shown row.
  u16 ItemTextColumn(u16 item) const;
  u32 BytesPerLine() const { return view.itemsPerLine * view.itemSize; }

  // 430-436 formats, 437-438 radixes, 439 address dialog, 440 data dialog.
  void CmFormat(u32 format);
  void CmRadix(u8 radix);
  template <u32 Format>
  void CmFormatOf() { CmFormat(Format); }
  template <u32 Format>
  void CeFormatOf(TCommandEnabler& ce) {
    ce.Enable(Stopped());
    ce.SetCheck(view.format == Format ? 1 : 0);
  }
  template <u8 Radix>
  void CmRadixOf() { CmRadix(Radix); }
  template <u8 Radix>
  void CeRadixOf(TCommandEnabler& ce) {
    ce.Enable(Stopped() && view.format <= kMemDoubleWord);
    ce.SetCheck(view.radix == Radix ? 1 : 0);
  }
  void CmSetAddress();
  void CmEnterData();
  void CeSetAddress(TCommandEnabler& ce) { ce.Enable(Stopped()); }
  void CeEnterData(TCommandEnabler& ce) { ce.Enable(Stopped() && view.format != kMemAscii); }

  MemoryViewState view;
  u16 addressWidth = kMemAddressWidth;
  u16 visibleItems = 1;       // items that fit the width
  u16 itemGap = 1;            // blanks between items (0 for ASCII)
  u16 middleGap = 0;          // the item before which one more blank stands; 0 none
  u16 firstVisibleItem = 0;
  std::string cursorItemText;  // the cursor item's characters as last painted
  u32 lastEnteredAddress = 0;  // the cursor item's address when the data dialog was last filled
  std::vector<std::string> addressHistory;  // the address and data dialogs' lists
  std::vector<std::string> dataHistory;

 private:
  static bool Stopped();
  // Asks the engine for the layout of the view's format, radix and item
  // count and takes the items per line, item size and width from it.
  void Relayout();
  // Runs change (a new format or radix), lays the lines out again and keeps
  // the address at the top of the window there.
  void RelayoutKeepingTop(const std::function<void()>& change);
  // The engine's whole row of line `line`; false when it could not be made.
  bool FullRow(u32 line, std::string& row) const;
  // The item under text column `column` of a shown row.
  u16 ItemAtColumn(u16 column) const;
  // One item right, onto the next line after the last.
  void CursorRight();
};

TMDIChild* make_memory_window(TMDICltNEW& client, u16 index, std::string_view title);
