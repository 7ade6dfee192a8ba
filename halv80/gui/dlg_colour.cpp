// The colour dialog.
#include "halv80/gui/dlg_colour.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_cells.h"
#include "platform/host/host_text.h"
#include "platform/owl/owl_dc.h"

namespace {

constexpr u32 kIdRed = 100;
constexpr u32 kIdList = 103;
constexpr u32 kIdSample = 104;
constexpr u32 kHelpColour = 651;
constexpr u16 kStrProductName = 550;
constexpr u16 kStrTextEntryBase = 551;  // + window: "Watch Text" ... "Code Text"
constexpr u16 kStrCodeLineNo = 563;
constexpr u16 kListedWindows = 12;      // windows 0 (Watch) to 11 (Code)
constexpr COLORREF kCaptionColour = owl_rgb(0, 0, 128);
constexpr COLORREF kCaptionTextColour = owl_rgb(255, 255, 255);
constexpr int kLineNoChars = 5;         // "%04d|"

// Sends the list's command to CmList. Find checks this table before the base dialog's.
constexpr ResponseEntry kColourTable[] = {
    EvCommand<&SetupColorDialog::CmList>(kIdList),
};

// Part 0 selects the background, 1 the text, and any other value the highlight field, which holds
// the line-number colour for part 2.
i32& colour_of(WindowLayoutRecord& r, u16 part) {
  return part == 0 ? r.backgroundColour : part == 1 ? r.textColour : r.highlightColour;
}

// Flips all 24 colour bits, so for example 0x000080 becomes 0xFFFF7F. The unused top byte stays
// zero.
COLORREF inverse(COLORREF c) { return ~c & 0xFFFFFF; }

}  // namespace

// Each window owns two consecutive entries, so entry 5 gives window 2, part 1 (text). Entries 24
// and above give the code window's line-number part. Negative entries are treated as 0.
ColourChoice dlg_colour_choice(int entry) {
  if (entry >= kColourLineNoEntry) return {kChildCode, 2};
  entry = std::max(entry, 0);
  return {u16(entry / 2), u16(entry % 2)};
}

// Line steps move by 1 and page steps by 16, clamped to 0..255, so 250 after a page-down gives
// 255. Thumb positions are clamped too, and unknown codes leave the component unchanged.
int dlg_colour_step(int component, u32 code, int thumb) {
  switch (code) {
    case SB_LINEUP: return std::max(component - 1, 0);
    case SB_LINEDOWN: return std::min(component + 1, 255);
    case SB_PAGEUP: return std::max(component - 16, 0);
    case SB_PAGEDOWN: return std::min(component + 16, 255);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return std::clamp(thumb, 0, 255);
    case SB_TOP: return 0;
    case SB_BOTTOM: return 255;
    default: return component;
  }
}

// The sample: a caption band with the product name, then rows of the name in
// the selected window's colours, the third row inverted; the code window's
// rows begin with their line numbers.
class TColourSample : public TWindow {
 public:
  // Builds a fixed-pitch font 14 pixels high from kOwlFixedFace, so the sample draws in cells like
  // the real windows.
  TColourSample(SetupColorDialog* dialog, const TRect& rect) : TWindow(dialog), dialog_(dialog), rect_(rect) {
    SetId(kIdSample);
    TLogFont lf;
    lf.height = -14;
    lf.pitchAndFamily = FIXED_PITCH;
    std::snprintf(lf.faceName, sizeof lf.faceName, "%s", kOwlFixedFace);
    font_ = std::make_unique<TFont>(lf);
  }
  // Places the sample at its dialog rectangle without a repaint.
  void SetupWindow() override { MoveWindow(rect_, false); }
  void Paint(TDC& dc, bool, TRect&) override {
    const TRect client = GetClientRect();
    const TTextMetrics& m = font_->Metrics();
    // Both cell sizes are held at 1 or more: a zero width would divide by zero in the column count
    // and a zero height would never end the row loop.
    const int ch = std::max(1, m.tmHeight), cw = std::max(1, m.tmAveCharWidth);
    dc.SelectObject(*font_);
    const std::string name(res_string(kStrProductName));
    // the caption band, outlined, the name centred one sixth down
    const int band = ch * 15 / 10;
    dc.FillRect(TRect{0, 0, client.right, band}, kCaptionColour);
    dc.Line(0, 0, client.right, 0, 0);
    dc.Line(0, band - 1, client.right, band - 1, 0);
    dc.Line(0, 0, 0, band, 0);
    dc.Line(client.right - 1, 0, client.right - 1, band, 0);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kCaptionTextColour);
    // Centring counts one cell width per byte of the name.
    dc.TextOut((client.right - int(name.size()) * cw) / 2, band / 6, name);
    // the rows, inside the client area less a pixel on the left, right and bottom
    const std::array<WindowLayoutRecord, kColourRecords>& copy = dialog_->Copy();
    // Clamps the selection to windows 0..11. The colours below come from the dialog's working
    // copy, so edits show before OK.
    const u16 w = std::min<u16>(dialog_->window, kListedWindows - 1);
    // Only the low 24 bits of a stored colour are used.
    const COLORREF back = COLORREF(copy[w].backgroundColour) & 0xFFFFFF;
    const COLORREF text = COLORREF(copy[w].textColour) & 0xFFFFFF;
    const COLORREF lineNo = COLORREF(copy[w].highlightColour) & 0xFFFFFF;
    const bool code = w == kChildCode;
    const int left = 1, right = client.right - 1, bottom = client.bottom - 1;
    // With a client right edge of 170 and 8-pixel cells, the usable width is 168 pixels, giving 21
    // columns.
    const int columns = std::max(0, (right - left) / cw);
    dc.SetBkMode(OPAQUE);
    int y = band;
    int r = 0;
    // Draws only whole rows; the leftover strip is filled after the loop.
    for (; y + ch <= bottom; y += ch, ++r) {
      const bool inverted = r == 2;
      const COLORREF b = inverted ? inverse(back) : back;
      const COLORREF t = inverted ? inverse(text) : text;
      int x = left;
      int room = columns;
      if (code) {
        char number[16];
        std::snprintf(number, sizeof number, "%04d|", (r + 1) % 10000);
        dc.SetBkColor(b);
        // In the inverted third row the number takes the inverted text colour rather than the
        // line-number colour.
        dc.SetTextColor(inverted ? t : lineNo);
        // Cuts the "%04d|" prefix to the room left, so a narrow sample never draws past its
        // columns.
        Put(dc, x, y, std::string(number, std::min(room, kLineNoChars)), cw);
        x += kLineNoChars * cw;
        room = std::max(0, room - kLineNoChars);
      }
      // Each row is indented by its own index, at most the room left. It is then padded or cut to
      // exactly the room, so the background covers the full width. With room 16 and r 3, the row
      // is three spaces, the name, then spaces up to 16 bytes.
      std::string row(std::size_t(std::min(r, room)), ' ');
      row += name;
      row.resize(std::size_t(room), ' ');
      dc.SetBkColor(b);
      dc.SetTextColor(t);
      Put(dc, x, y, row, cw);
    }
    // the partial row under the last one
    if (y < bottom) dc.FillRect(TRect{left, y, right, bottom}, back);
  }

 private:
  // Gives every byte an advance of one cell width, so text stays on the cell grid whatever the
  // font reports. Empty strings draw nothing.
  static void Put(TDC& dc, int x, int y, const std::string& s, int cw) {
    if (s.empty()) return;
    std::vector<int> advances(s.size(), cw);
    dc.TextOut(x, y, s, advances.data(), advances.size());
  }
  SetupColorDialog* dialog_;
  TRect rect_;
  std::unique_ptr<TFont> font_;
};

SetupColorDialog::SetupColorDialog(TWindow* parent) : TQNDialog(parent, "色設定", kHelpColour, TSize{520, 340}) {
  list = new QNListBox(this, kIdList, TRect{10, 30, 210, 280});
  AddLabel("ｳｲﾝﾄﾞｳ(&W)", TRect{10, 8, 210, 26}, list);
  static constexpr const char* kBarLabels[] = {"(&R)", "(&G)", "(&B)"};
  for (u32 i = 0; i < 3; ++i) {
    const int x = 225 + int(i) * 36;
    // Bars take identifiers 100, 101 and 102 in red, green, blue order, which Scroll relies on.
    bars[i] = new TScrollBar(this, kIdRed + i, TRect{x + 4, 48, x + 22, 242});
    AddLabel(kBarLabels[i], TRect{x, 8, x + 34, 26}, bars[i]);
    AddLabel("0", TRect{x + 4, 30, x + 34, 46});
    AddLabel("255", TRect{x, 244, x + 34, 262});
    // under the scale, the component's value now
    values[i] = AddLabel("", TRect{x - 2, 264, x + 28, 282});
    values[i]->SetCentred(true);
    values[i]->SetSunken(true);
  }
  AddLabel("表示例", TRect{340, 8, 510, 26});
  sample = new TColourSample(this, TRect{340, 30, 510, 280});
  // the working copy; the active window, Code1 taken as Code
  for (u16 i = 0; i < kColourRecords; ++i) copy_[i] = Frame.Children.layout[i];
  window = win_active_index();
  // The second code window shares the code window's entries. Any index past the listed windows
  // also falls back to the code window.
  if (window == kChildCode1) window = kChildCode;
  if (window >= kListedWindows) window = kChildCode;
  part = 0;
}

const ResponseEntry* SetupColorDialog::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kColourTable, message, id)) return e;
  return TQNDialog::Find(message, id);
}

void SetupColorDialog::SetupWindow() {
  TQNDialog::SetupWindow();
  for (u16 i = 0; i < kListedWindows; ++i) {
    // Adds two entries per window, then the line-number entry, giving the 25 entries that
    // dlg_colour_choice maps.
    list->AddString(res_string(u16(kStrLayoutKeyBase + i)));
    list->AddString(res_string(u16(kStrTextEntryBase + i)));
  }
  list->AddString(res_string(kStrCodeLineNo));
  // The call before this one stays within the list, since the window is at most 11. This call
  // leaves the window's background entry selected, matching part 0.
  list->SetSelIndex(2 * window + 2);
  list->SetSelIndex(2 * window);
  SetBars();
}

// A reference into the working copy, so writes through it never reach the frame before OK.
i32& SetupColorDialog::Selected() { return colour_of(copy_[window], part); }

void SetupColorDialog::SetBars() {
  const COLORREF c = COLORREF(Selected());
  const u8 components[3] = {owl_red(c), owl_green(c), owl_blue(c)};
  for (int i = 0; i < 3; ++i) {
    bars[i]->SetRange(0, 255);
    bars[i]->SetPosition(components[i]);
  }
  ShowValues();
}

void SetupColorDialog::ShowValues() {
  for (std::size_t i = 0; i < bars.size(); ++i) values[i]->SetText(std::to_string(bars[i]->GetPosition()));
}

void SetupColorDialog::CmList() {
  // With no selection, nothing changes.
  const int n = list->GetSelIndex();
  if (n < 0) return;
  const ColourChoice c = dlg_colour_choice(n);
  window = c.window;
  part = c.part;
  SetBars();
  sample->Invalidate();
}

void SetupColorDialog::Scroll(u32 bar, u32 code, int thumb) {
  // Ignores scroll messages from anything but the three bars.
  if (bar < kIdRed || bar > kIdRed + 2) return;
  const u32 i = bar - kIdRed;
  bars[i]->SetPosition(dlg_colour_step(bars[i]->GetPosition(), code, thumb));
  // Rebuilds the colour from all three bars' positions, not only the one that moved.
  Selected() = i32(owl_rgb(u8(bars[0]->GetPosition()), u8(bars[1]->GetPosition()), u8(bars[2]->GetPosition())));
  ShowValues();
  sample->Invalidate();
}

i64 SetupColorDialog::DefWindowProc(OwlMessage& msg) {
  if (msg.message == WM_VSCROLL) {
    // Here lParam carries the bar's identifier, the low word of wParam the scroll code, and the
    // high word the thumb position.
    Scroll(u32(msg.lParam), u32(msg.wParam & 0xFFFF), int((msg.wParam >> 16) & 0xFFFF));
    return 0;
  }
  return TQNDialog::DefWindowProc(msg);
}

void SetupColorDialog::CmOk() {
  // the code window's colours serve its second window, and its line-number
  // colour the history and command windows
  if (window == kChildCode) {
    // Runs only when the code window is the selection at OK time. Its background and text then
    // also go to the second code window, and its line-number colour to the second code, history
    // and command windows.
    copy_[kChildCode1].backgroundColour = copy_[kChildCode].backgroundColour;
    copy_[kChildCode1].textColour = copy_[kChildCode].textColour;
    for (u16 i : {kChildCode1, kChildHistory, kChildCommand}) copy_[i].highlightColour = copy_[kChildCode].highlightColour;
  }
  // Only the three colour fields are written back; the rest of each layout record is left as the
  // frame holds it.
  for (u16 i = 0; i < kColourRecords; ++i) {
    Frame.Children.layout[i].backgroundColour = copy_[i].backgroundColour;
    Frame.Children.layout[i].textColour = copy_[i].textColour;
    Frame.Children.layout[i].highlightColour = copy_[i].highlightColour;
  }
  // Windows not open are skipped. Character-cell windows are fully repainted and any other window
  // is only invalidated.
  const auto repaint = [](u16 i) {
    TMDIChild* w = Frame.Children.windows[i];
    if (!w) return;
    if (auto* cells = dynamic_cast<TQNWindow*>(w)) cells->RepaintAll();
    else w->Invalidate();
  };
  // Repaints the selected window, plus the windows that share the code window's colours when it is
  // the code window.
  repaint(window);
  if (window == kChildCode)
    for (u16 i : {kChildCode1, kChildCommand, kChildHistory}) repaint(i);
  CloseWindow(kIdOk);
}

bool dlg_colour_show(TWindow* parent) {
  SetupColorDialog dialog(parent);
  return dialog.RunModal() == kIdOk;
}
