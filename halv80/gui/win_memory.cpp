// The memory window.
#include "halv80/gui/win_memory.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>

#include "halv80/engine/mem_commands.h"
#include "halv80/engine/mem_dump.h"
#include "halv80/gui/dlg_memadr.h"
#include "halv80/gui/dlg_mementer.h"
#include "halv80/gui/gui_engine.h"
#include "platform/owl/owl_dc.h"

namespace {

// The command id minus this base is the format value, so 430 + kMemWord (1) = 431 selects words;
// the table and the menu rely on the formats being numbered 0 to 6.
constexpr u32 kCmFormatBase = 430;  // 430..436: the formats in order
constexpr u32 kCmHex = 437;
constexpr u32 kCmDecimal = 438;
constexpr u32 kCmSetAddress = 439;
constexpr u32 kCmEnterData = 440;
constexpr u16 kAddressError = 0;    // message 0, the address-specification error (kind 0)
// Written into the shared row attributes for the cursor item's cells when a row is copied, in
// GetCopyRow.
constexpr u8 kCursorAttribute = 0x70;

// Each command id has a handler and an enabler. Find searches this table before the base's, so
// these ids are answered here first.
constexpr ResponseEntry kMemoryTable[] = {
    EvCommand<&TMemoryWindow::CmFormatOf<kMemByte>>(kCmFormatBase + kMemByte),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemByte>>(kCmFormatBase + kMemByte),
    EvCommand<&TMemoryWindow::CmFormatOf<kMemWord>>(kCmFormatBase + kMemWord),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemWord>>(kCmFormatBase + kMemWord),
    EvCommand<&TMemoryWindow::CmFormatOf<kMemDoubleWord>>(kCmFormatBase + kMemDoubleWord),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemDoubleWord>>(kCmFormatBase + kMemDoubleWord),
    EvCommand<&TMemoryWindow::CmFormatOf<kMemShortFloat>>(kCmFormatBase + kMemShortFloat),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemShortFloat>>(kCmFormatBase + kMemShortFloat),
    EvCommand<&TMemoryWindow::CmFormatOf<kMemLongFloat>>(kCmFormatBase + kMemLongFloat),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemLongFloat>>(kCmFormatBase + kMemLongFloat),
    EvCommand<&TMemoryWindow::CmFormatOf<kMemTempFloat>>(kCmFormatBase + kMemTempFloat),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemTempFloat>>(kCmFormatBase + kMemTempFloat),
    EvCommand<&TMemoryWindow::CmFormatOf<kMemAscii>>(kCmFormatBase + kMemAscii),
    EvCommandEnable<&TMemoryWindow::CeFormatOf<kMemAscii>>(kCmFormatBase + kMemAscii),
    EvCommand<&TMemoryWindow::CmRadixOf<kMemHex>>(kCmHex),
    EvCommandEnable<&TMemoryWindow::CeRadixOf<kMemHex>>(kCmHex),
    EvCommand<&TMemoryWindow::CmRadixOf<kMemDecimal>>(kCmDecimal),
    EvCommandEnable<&TMemoryWindow::CeRadixOf<kMemDecimal>>(kCmDecimal),
    EvCommand<&TMemoryWindow::CmSetAddress>(kCmSetAddress),
    EvCommandEnable<&TMemoryWindow::CeSetAddress>(kCmSetAddress),
    EvCommand<&TMemoryWindow::CmEnterData>(kCmEnterData),
    EvCommandEnable<&TMemoryWindow::CeEnterData>(kCmEnterData),
};

// Inverts the 24 colour bits and clears the top byte, so 0x00FFFFFF gives 0 and the cursor item is
// drawn in the opposite colours.
COLORREF complement(COLORREF c) { return ~c & 0x00FFFFFF; }

// Strips leading and trailing spaces only. An empty or all-blank view gives an empty string, and "
// 12 " gives "12"; b is never below a because a found a non-blank.
std::string trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

}  // namespace

// Any format out of range falls back to 'B', the byte letter.
char mem_format_letter(u32 format) {
  constexpr char kLetters[kMemFormatCount] = {'B', 'W', 'D', 'S', 'L', 'T', 'A'};
  return format < kMemFormatCount ? kLetters[format] : 'B';
}

u32 mem_items_max(u32 format) {
  if (format == kMemAscii) return kMemAsciiItemsMax;
  return format <= kMemDoubleWord ? kMemIntegerItemsMax : kMemFloatItemsMax;
}

// With baseOffset 0 the space divides evenly; 16 one-byte items per line give 65536 / 16 = 4096
// lines.
TMemoryWindow::TMemoryWindow(TMDIClient& client, std::string_view title) : TSubWindow(client, title, kChildMemory) {
  view.layoutFlag = 2;
  Relayout();
  lineCount = kMemSpace / BytesPerLine();
}

TMemoryWindow::~TMemoryWindow() = default;

const ResponseEntry* TMemoryWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kMemoryTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

// True while the engine's execution state lacks the running bit. Every enabler and the Cm handlers
// depend on it.
bool TMemoryWindow::Stopped() { return (Run.ExecutionState & kExecRunning) == 0; }

// The engine call with an empty span produces no rows, only the layout (Mem.WindowKind,
// WindowItems, WindowFieldWidth).
void TMemoryWindow::Relayout() {
  const char kind = mem_format_letter(view.format);
  // the layout is the engine's even while an error waits to be shown
  const u16 waiting = Co.PendingError;
  // Cleared so that only an error raised by this layout call replaces the one already waiting. The
  // waiting error is put back otherwise.
  Co.PendingError = 0;
  mem_dump_window_lines(0, u16(kind), view.radix, u16(view.itemsPerLine), std::span<std::string>());
  if (Co.PendingError == 0) Co.PendingError = waiting;
  // The engine's layout is taken only when it is for this format's letter and names a nonzero
  // count; otherwise the view keeps its own values.
  if (Mem.WindowKind == u16(kind) && Mem.WindowItems != 0) {
    view.itemsPerLine = Mem.WindowItems;
    view.itemWidth = Mem.WindowFieldWidth;
  }
  // At least one item and one byte, so BytesPerLine is never 0 in the divisions that follow.
  if (view.itemsPerLine == 0) view.itemsPerLine = 1;
  const u16 size = mem_edit_element_size(u16(kind));
  view.itemSize = size != 0 ? size : 1;
  itemsPerLine = u16(view.itemsPerLine);
  const bool ascii = view.format == kMemAscii;
  itemGap = ascii ? 0 : 1;
  // With an even count, one extra blank stands before the middle item; 16 items put it before item
  // 8. Odd counts and ASCII have none.
  middleGap = !ascii && view.itemsPerLine % 2 == 0 ? u16(view.itemsPerLine / 2) : 0;
}

bool TMemoryWindow::FullRow(u32 line, std::string& row) const {
  const u32 address = (view.baseOffset + line * BytesPerLine()) & (kMemSpace - 1);
  std::string rows[1];
  const std::size_t made = mem_dump_window_lines(address, u16(mem_format_letter(view.format)), view.radix,
                                                 u16(view.itemsPerLine), std::span<std::string>(rows));
  if (made != 1) return false;
  row = std::move(rows[0]);
  return true;
}

u16 TMemoryWindow::ItemTextColumn(u16 item) const {
  // The column is relative to the shown row, which starts at firstVisibleItem. An item left of it
  // gets the first item's column, addressWidth.
  const u16 first = std::min(firstVisibleItem, item);
  u32 column = u32(item - first) * (itemGap + view.itemWidth) + addressWidth;
  // The middle blank counts only when it lies between the first shown item and this one. Item 9 of
  // 16 with width 2, gap 1 and first 0: 9*3 + 6 + 1 = 34.
  if (middleGap != 0 && item >= middleGap && first < middleGap) ++column;
  return u16(std::min<u32>(column, 0xFFFF));
}

u16 TMemoryWindow::ItemAtColumn(u16 column) const {
  // Returns the last item whose start column is at or left of `column`. A column inside the
  // address area yields firstVisibleItem.
  u16 item = firstVisibleItem;
  for (u16 i = firstVisibleItem; i < itemsPerLine; ++i)
    if (ItemTextColumn(i) <= column) item = i;
  return item;
}

u16 TMemoryWindow::LineText(u16, u32 line, std::string& buffer) {
  std::string row;
  if (!FullRow(line, row)) return kRowNormal;  // the base shows the read error
  if (firstVisibleItem == 0) {
    buffer = std::move(row);
  } else {
    // the address column, then the line from the first visible item on
    u32 from = addressWidth + u32(firstVisibleItem) * (itemGap + view.itemWidth);
    if (middleGap != 0 && firstVisibleItem >= middleGap) ++from;
    buffer = row.substr(0, std::min<std::size_t>(addressWidth, row.size()));
    if (from < row.size()) buffer += row.substr(from);
  }
  return kRowNormal;
}

void TMemoryWindow::Paint(TDC& dc, bool erase, TRect& rect) {
  TSubWindow::Paint(dc, erase, rect);
  // nothing over a selection being dragged or scrolled
  if ((mouseState & (kMouseSelecting | kMouseBelow | kMouseAbove)) != 0) return;
  // No cursor is drawn when the window is minimized or empty, or when the cursor line or row lies
  // outside it.
  if (IsIconic() || lineCount == 0 || CursorLine() >= lineCount || cursorRow >= rows) return;
  // only the cursor item carries the cursor, in inverted colours
  std::string text;
  GetRowText(cursorRow, i32(CursorLine()), text);
  paintedCursorRow = u16(cursorRow + 1);
  const u16 column = ItemTextColumn(itemColumn);
  // An item starting beyond the row's text or the window's width is not drawn. An item reaching
  // past the right edge is cut there.
  if (column >= text.size() || column >= columns) return;
  std::string item = text.substr(column, std::min<std::size_t>(view.itemWidth, columns - column));
  // Recorded even while inactive; only the inverted drawing waits for the active state.
  cursorItemText = item;
  if (!isActive) return;
  const WindowLayoutRecord& r = Layout();
  if (font) dc.SelectObject(*font);
  dc.SetTextColor(complement(COLORREF(r.textColour)));
  dc.SetBkColor(complement(COLORREF(r.backgroundColour)));
  dc.SetBkMode(OPAQUE);
  dc.TextOut(column * CellWidth(), cursorRow * CellHeight(), item);
}

u16 TMemoryWindow::GetCopyRow(u16 row) {
  const u16 n = TSubWindow::GetCopyRow(row);
  // Only the cursor row is marked, and only when the shared attribute buffer holds at least n
  // cells. The marking stops at n.
  if (row != cursorRow || Frame.SharedRowAttributes.size() < n) return n;
  const u16 column = ItemTextColumn(itemColumn);
  for (u32 i = column; i < u32(column) + view.itemWidth && i < n; ++i) Frame.SharedRowAttributes[i] = kCursorAttribute;
  return n;
}

bool TMemoryWindow::OnColumnMove(u16 flag) {
  if (flag == 1) {
    // Flag 1 works out how many items fit the width. For example, 40 columns, addressWidth 6 and 3
    // columns an item give room 33, so 11 items, clamped to 1..itemsPerLine.
    const int room = int(columns) - int(addressWidth) - 1;
    const int each = int(itemGap + view.itemWidth);
    visibleItems = u16(std::clamp<int>(room > 0 ? room / each : 0, 1, int(std::max<u32>(view.itemsPerLine, 1))));
  }
  // The shown items shift by a third of the visible count, at least 1, until itemColumn is inside.
  // With 11 visible and itemColumn 12, first goes from 0 to 3.
  const u16 step = std::max<u16>(u16(visibleItems / 3), 1);
  const u16 before = firstVisibleItem;
  while (itemColumn >= firstVisibleItem + visibleItems) firstVisibleItem = u16(firstVisibleItem + step);
  while (itemColumn < firstVisibleItem) firstVisibleItem = firstVisibleItem > step ? u16(firstVisibleItem - step) : 0;
  // Nothing is redrawn when no shift was needed. With flag 1, the callers scroll themselves.
  if (firstVisibleItem == before) return false;
  if (flag == 0) {
    // the item cursor may have moved onto another line: the redraw starts from there
    committedRow = cursorRow;
    committedTop = topLine;
    ScrollToLine(0);
  }
  return true;
}

void TMemoryWindow::ShowFoundLine() {
  // the match's item, or the first item for a match in the address column
  itemColumn = foundColumn < addressWidth ? 0 : ItemAtColumn(foundColumn);
  OnColumnMove(0);
  TSubWindow::ShowFoundLine();
}

void TMemoryWindow::SelectAt(const TPoint& point) {
  if (CellWidth() > 0 && CellHeight() > 0) {
    // A click left of the window gives column 0, and the item is limited to the line's last item.
    const u16 column = u16(std::clamp(point.x / CellWidth(), 0, 0xFFFF));
    itemColumn = std::min<u16>(ItemAtColumn(column), u16(itemsPerLine != 0 ? itemsPerLine - 1 : 0));
    // A click on the cursor's row repaints that row so the inverted item moves to the clicked
    // item.
    if (point.y / CellHeight() == cursorRow) RepaintRow(cursorRow);
  }
  TSubWindow::SelectAt(point);
}

void TMemoryWindow::ItemAction(u32 keys, const TPoint& point) {
  // Nothing happens while the target runs. The keyboard keeps the item cursor where it is; a
  // pointer action moves it under the pointer before the dialog opens.
  if (!sup_check_not_running()) return;
  // a double click changes the item under the pointer
  if (keys != kItemActionKeyboard && CellWidth() > 0 && itemsPerLine != 0)
    itemColumn = std::min<u16>(ItemAtColumn(u16(std::clamp(point.x / CellWidth(), 0, 0xFFFF))), u16(itemsPerLine - 1));
  TSubWindow::ItemAction(keys, point);
  CmEnterData();
}

bool TMemoryWindow::OnChar(u32 character) {
  // Lower-case letters are folded to upper case. 'A' opens the address dialog, while 'C' selects
  // ASCII; any other key returns false and is left to the base.
  const char c = char(character >= 'a' && character <= 'z' ? character - 0x20 : character);
  switch (c) {
    case 'B': CmFormat(kMemByte); return true;
    case 'W': CmFormat(kMemWord); return true;
    case 'D': CmFormat(kMemDoubleWord); return true;
    case 'S': case 'F': CmFormat(kMemShortFloat); return true;
    case 'L': CmFormat(kMemLongFloat); return true;
    case 'T': CmFormat(kMemTempFloat); return true;
    case 'C': CmFormat(kMemAscii); return true;
    case '6': case 'H': CmRadix(kMemHex); return true;
    case '1': CmRadix(kMemDecimal); return true;
    case 'A': CmSetAddress(); return true;
    case 'E': CmEnterData(); return true;
    default: return false;
  }
}

void TMemoryWindow::SetFormat(u32 format) {
  // An out-of-range format or the current one changes nothing, so the top and the cursor stay.
  if (format >= kMemFormatCount || format == view.format) return;
  RelayoutKeepingTop([&] { view.format = format; });
}

void TMemoryWindow::RelayoutKeepingTop(const std::function<void()>& change) {
  // the address shown at the top stays there
  const u32 kept = u32((u64(topLine) * BytesPerLine() + view.baseOffset) & (kMemSpace - 1));
  change();
  // A zero count asks the engine for the new format's default number of items.
  view.itemsPerLine = 0;
  view.layoutFlag = 2;
  Relayout();
  const u32 b = BytesPerLine();
  // The kept address starts a line at topLine. For example, 0x1234 with 8 bytes a line gives
  // baseOffset 4 and topLine 0x246, and the line count (65536 - 4 + 7) / 8 = 8192.
  view.baseOffset = kept % b;
  // every address stays reachable: the lines run to the end of the space
  lineCount = (kMemSpace - view.baseOffset + b - 1) / b;
  topLine = kept / b;
  committedTop = topLine;
  committedRow = cursorRow;
  itemColumn = 0;
  firstVisibleItem = 0;
  OnColumnMove(1);
  ScrollToLine(0);
}

void TMemoryWindow::SetRadix(u8 radix) {
  // Only hex or decimal is accepted, and only for the integer formats. The current radix changes
  // nothing.
  if ((radix != kMemHex && radix != kMemDecimal) || radix == view.radix || view.format > kMemDoubleWord) return;
  RelayoutKeepingTop([&] { view.radix = radix; });
}

bool TMemoryWindow::SetAddress(u32 address, u32 count) {
  address &= kMemSpace - 1;
  if (count != 0) {
    // The limit is checked before anything changes, so a refused count leaves the view as it was.
    if (count > mem_items_max(view.format)) {
      sup_record_error(kAddressError, 0);
      return false;
    }
    view.itemsPerLine = count;
    Relayout();
  }
  const u32 b = BytesPerLine();
  view.baseOffset = address % b;
  lineCount = (kMemSpace - view.baseOffset + b - 1) / b;
  u32 top = address / b;
  u32 row = 0;
  // near the end of the space the window stays full: the cursor row moves down instead
  const u32 fit = std::max<u32>(rows, 1);
  // For example, 20 rows, 16 bytes a line and address 0xFFF0 give 4096 lines and last_top 4076.
  // The top becomes 4076 and the cursor row 19; the row never reaches `fit`.
  const u32 last_top = lineCount > fit ? lineCount - fit : 0;
  if (top > last_top) {
    row = top - last_top;
    top = last_top;
  }
  topLine = committedTop = top;
  cursorRow = committedRow = u16(row);
  itemColumn = 0;
  firstVisibleItem = 0;
  view.layoutFlag = 1;
  OnColumnMove(1);
  ScrollToLine(0);
  return true;
}

void TMemoryWindow::CursorRight() {
  // On the last line's last item, CursorDown does not reset the column, so the cursor stays there.
  if (itemColumn + 1u < itemsPerLine) {
    ++itemColumn;
    return;
  }
  if (CursorDown()) itemColumn = 0;  // the first item of the next line
}

u16 TMemoryWindow::EnterData(u32 address, std::string_view data) {
  address &= kMemSpace - 1;
  // p2 carries the number base (10 or 16), p3 the format letter. After the request, p4 holds the
  // bytes written, so it is zeroed first.
  RequestBlock& r = Co.Request;
  r.p1 = address;
  r.p2 = view.radix == kMemDecimal ? 10 : 16;
  r.p3 = u8(mem_format_letter(view.format));
  r.p4 = 0;
  if (sup_run_core_request(data, CoreRequest::WriteMemory) != 0) return 1;
  const u32 written = r.p4;
  if (written == 0) return 1;
  // The window moves only when the data went somewhere other than the item CmEnterData or the
  // previous entry left as lastEnteredAddress.
  if (address != lastEnteredAddress && !SetAddress(address, 0)) return 1;
  // The cursor moves one item for each itemSize bytes written, at least one. Six bytes in word
  // format move it three items.
  for (u32 i = 0; i < std::max<u32>(written / view.itemSize, 1); ++i) CursorRight();
  committedRow = cursorRow;
  committedTop = topLine;
  OnColumnMove(0);
  ScrollToLine(0);
  // The next entry then continues at the new cursor item without moving the window.
  lastEnteredAddress = CursorItemAddress();
  return 0;
}

u32 TMemoryWindow::CursorItemAddress() const {
  const u64 at = u64(view.baseOffset) + u64(CursorLine()) * BytesPerLine() + u64(itemColumn) * view.itemSize;
  return u32(at & (kMemSpace - 1));
}

std::string TMemoryWindow::CursorItemText() {
  std::string row;
  // The full row is used, so the column counts from item 0 whatever is scrolled. No lines, a
  // failed row, or a column past its end all give an empty string.
  if (lineCount == 0 || !FullRow(CursorLine(), row)) return {};
  u32 column = addressWidth + u32(itemColumn) * (itemGap + view.itemWidth);
  if (middleGap != 0 && itemColumn >= middleGap) ++column;
  if (column >= row.size()) return {};
  return trimmed(std::string_view(row).substr(column, view.itemWidth));
}

void TMemoryWindow::CmFormat(u32 format) {
  if (sup_check_not_running()) SetFormat(format);
}

void TMemoryWindow::CmRadix(u8 radix) {
  if (sup_check_not_running()) SetRadix(radix);
}

void TMemoryWindow::CmSetAddress() {
  if (!sup_check_not_running()) return;
  MemAdrDialog dialog(*this);
  dialog.RunModal();
}

void TMemoryWindow::CmEnterData() {
  // The ASCII format has no data dialog.
  if (!sup_check_not_running() || view.format == kMemAscii) return;
  // the dialog opens on the cursor item: its address and its data
  lastEnteredAddress = CursorItemAddress();
  char address[24];
  // At least four upper-case hex digits; 0x2A becomes "002A". Both history lists are filled before
  // the dialog opens on them.
  std::snprintf(address, sizeof address, "%04lX", static_cast<unsigned long>(lastEnteredAddress));
  win_push_history(addressHistory, address);
  const std::string data = CursorItemText();
  if (!data.empty()) win_push_history(dataHistory, data);
  MemEnterDialog dialog(*this);
  dialog.RunModal();
}

// The index argument is not read; the window's table index comes from the constructor's
// kChildMemory.
TMDIChild* make_memory_window(TMDICltNEW& client, u16, std::string_view title) {
  return new TMemoryWindow(client, title);
}
