// The trace history window.
#include "halv80/gui/win_history.h"

#include <algorithm>
#include <string>

#include "halv80/engine/emu_control.h"
#include "halv80/engine/run_state.h"
#include "halv80/engine/trc_display.h"
#include "halv80/gui/app_mdi.h"
#include "halv80/gui/dlg_entries.h"
#include "halv80/gui/dlg_histfadr.h"
#include "halv80/gui/gui_engine.h"
#include "halv80/gui/res_strings.h"
#include "halv80/gui/win_console.h"

namespace {

constexpr u32 kCmToggleView = 478;
constexpr u32 kCmJump = 479;
constexpr u32 kCmHistoryStop = 480;
constexpr u32 kCmTraceMode = 481;
constexpr u16 kStrSampling = 729;    // the capture is still sampling
constexpr u16 kStrNoHistory = 730;   // no trace hardware on this emulator
constexpr u16 kStrToInstructions = 1016;
constexpr u16 kStrToDump = 1017;
constexpr u16 kStrHistoryStop = 1021;
constexpr u16 kStrHistoryRun = 1022;
constexpr u32 kTextSize = 2048;      // one read's text
constexpr u32 kBackSync = 39;        // frames decoded ahead of a frame reached backwards
constexpr u32 kUnalignedMarks = 20;  // marks dropped after an unaligned start
constexpr u32 kBulkLines = 1000;     // a fill at the end walks back at most this far

constexpr ResponseEntry kHistoryTable[] = {
    EvCommand<&THistoryWindow::CmToggleView>(kCmToggleView),
    EvCommandEnable<&THistoryWindow::CeTraceLines>(kCmToggleView),
    EvCommand<&THistoryWindow::CmJump>(kCmJump),
    EvCommandEnable<&THistoryWindow::CeTraceLines>(kCmJump),
    EvCommand<&THistoryWindow::CmHistoryStop>(kCmHistoryStop),
    EvCommandEnable<&THistoryWindow::CeHistoryStop>(kCmHistoryStop),
    EvCommand<&THistoryWindow::CmTraceMode>(kCmTraceMode),
    EvCommandEnable<&THistoryWindow::CeTraceMode>(kCmTraceMode),
};

// The engine's text with its tabs expanded to stops of 8.
std::string expand_tabs(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\t') {
      do out += ' ';
      while (out.size() % 8 != 0);
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

// The lines of a read's text: each begins with a line feed.
std::vector<std::string> split_lines(const char* text) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  else if (rest.empty()) return lines;
  for (;;) {
    const std::size_t at = rest.find('\n');
    lines.emplace_back(expand_tabs(rest.substr(0, at)));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  return lines;
}

bool running() { return (Run.ExecutionState & kExecRunning) != 0; }

// A row's colour by its text, the heading's too: normal when it begins with
// a blank or "-", else highlighted.
u16 text_colour(std::string_view text) {
  return text.empty() || text[0] == ' ' || text[0] == '-' ? kRowNormal : kRowHighlight;
}

}  // namespace

THistoryWindow::THistoryWindow(TMDIClient& client, std::string_view title)
    : TSubWindow(client, title, kChildHistory) {
  firstDataRow = 1;
  cursorRow = 1;
  committedRow = 1;
  lineCount = 1;
  marks_.assign(kFrameMarkCount, 0);
  anchors_.resize(kHistoryRowsMax);
}

THistoryWindow::~THistoryWindow() = default;

const ResponseEntry* THistoryWindow::Find(u32 message, u32 id) {
  if (const ResponseEntry* e = owl_search_table(kHistoryTable, message, id)) return e;
  return TSubWindow::Find(message, id);
}

void THistoryWindow::UpdateLayout(u32 sizeType, const TSize& size) {
  const bool wasMinimized = minimized != 0;
  TSubWindow::UpdateLayout(sizeType, size);
  if (rows > kHistoryRowsMax) rows = kHistoryRowsMax;
  topDecodedLine_ = 0xFFFFFFFF;
  // a minimized window misses the history updates of the stops meanwhile:
  // shown again, it reads the trace afresh
  if (wasMinimized && !minimized) {
    reread_ = true;
    ScrollToLine(1);
  }
}

// ------------------------------------------------------------ the trace

void THistoryWindow::ClearDecode() {
  std::fill(marks_.begin(), marks_.end(), u16(0));
  for (Anchor& a : anchors_) a = Anchor{};
  topDecodedLine_ = 0xFFFFFFFF;
  searchLine_ = 0xFFFFFFFF;
  endKnown_ = false;
}

bool THistoryWindow::RunSinceRead() const {
  return EmuCtl.RunCounter != readAtRun_ || Run.ExecutionState != readAtState_;
}

void win_history_after_refresh() {
  auto* w = dynamic_cast<THistoryWindow*>(Frame.Children.windows[kChildHistory]);
  if (w && !w->IsIconic() && w->RunSinceRead()) w->Refresh();
}

void THistoryWindow::ReadTrace() {
  readAtRun_ = EmuCtl.RunCounter;
  readAtState_ = u16(Run.ExecutionState);
  readable_ = hist_trace_state() != 0;
  hardware_ = Run.TraceHwLevel != 0;
  frames_ = 0;
  if (readable_) {
    HistoryRequest range;
    // the engine counts last - first; the window shows every recorded frame,
    // the last one included
    // one frame and none both answer 1: the viewer's range tells them apart
    if (hist_trace_range(range) > 1 || TrcView.Count > TrcView.First) {
      frames_ = std::min<u32>(range.valid_last - range.valid_first + 1, kFrameMarkCount);
      firstPosition_ = i32(range.valid_first);
    }
  }
  ClearDecode();
  lineCount = readable_ ? frames_ + 1 : 1;
  if (!readable_) run_set_run_flags(1);
}

bool THistoryWindow::StillReadable() {
  if (readable_ && hist_trace_state() == 0) {
    // the capture samples again (a run since the last read): the frames
    // and anchors of that read are gone, and so is the line count
    readable_ = false;
    ClearDecode();
    frames_ = 0;
    lineCount = 1;
    reread_ = true;
  }
  // an unreadable trace tells the engine's run control so
  if (!readable_) run_set_run_flags(1);
  return readable_;
}

void THistoryWindow::RebuildLines() {
  // a run since the last read leaves the rows stale whatever brought the
  // window here; a capture that stopped sampling is read at once
  if (!StillReadable() && hist_trace_state() != 0) reread_ = true;
  if (RunSinceRead() && !running()) reread_ = true;
  if (!reread_ || rereading_) return;
  rereading_ = true;
  reread_ = false;
  ReadTrace();
  rereading_ = false;
}

void THistoryWindow::Refresh() {
  reread_ = true;
  if (committedRow == 0) committedRow = 1;
  ScrollToLine(1);
}

HistoryRequest THistoryWindow::ReadFrame(u32 frame, bool instructions, i32 expected, std::string& text) {
  text.assign(kTextSize, '\0');
  HistoryRequest r;
  r.kind = instructions ? 1 : 0;
  r.has_range = 1;
  r.first = u32(Position(frame));
  r.last = r.first;
  r.count = 1;
  r.text = text.data();
  r.text_size = kTextSize;
  r.resume = 1;
  r.expected = expected;
  hist_read_trace_block(r);
  return r;
}

std::vector<std::string> THistoryWindow::FrameLines(u32 frame, bool instructions, bool start) {
  std::string text;
  // only a frame where the decoder expects an instruction is decoded as one
  ReadFrame(frame, instructions, start ? Position(frame) : Position(frame) + 1, text);
  return split_lines(text.c_str());
}

void THistoryWindow::DecodeFrame(u32 frame, i32 expected) {
  std::string text;
  const HistoryRequest r = ReadFrame(frame, true, expected, text);
  const std::size_t lines = std::max<std::size_t>(split_lines(text.c_str()).size(), 1);
  const i32 ahead = std::clamp<i32>(r.expected - (Position(frame) + 1), 0, kMarkAheadMask);
  u16 mark = kMarkDecoded | u16(ahead << kMarkAheadShift) |
             u16(std::min<std::size_t>(lines - 1, kMarkLinesMask) << kMarkLinesShift);
  if (r.instructions != 0) mark |= kMarkStart;
  marks_[frame] = mark;
  if (frame + 1 == frames_) endKnown_ = true;
}

void THistoryWindow::EnsureDecoded(u32 frame, u32 extra) {
  if (frame >= frames_ || (marks_[frame] & kMarkDecoded)) return;
  const u32 reach = kBackSync + extra;
  const u32 floor = frame > reach ? frame - reach : 0;
  u32 from = frame;
  while (from > floor && !(marks_[from - 1] & kMarkDecoded)) --from;
  i32 expected = Position(from);
  bool unaligned = false;
  if (from > 0 && (marks_[from - 1] & kMarkDecoded)) {
    const u16 m = marks_[from - 1];
    expected = Position(from) + ((m >> kMarkAheadShift) & kMarkAheadMask);
  } else if (from > 0) {
    unaligned = true;  // nothing decoded before: the decoder syncs on the way
  }
  for (u32 f = from; f <= frame; ++f) {
    DecodeFrame(f, expected);
    expected = Position(f) + 1 + ((marks_[f] >> kMarkAheadShift) & kMarkAheadMask);
  }
  if (unaligned) {
    const u32 drop = std::min(from + kUnalignedMarks, frame);
    for (u32 f = from; f < drop; ++f) marks_[f] = 0;
  }
}

bool THistoryWindow::StepBack(Anchor& a, u32 extra) {
  if (!a.valid) return false;
  if (a.line > 0) {
    --a.line;
    return true;
  }
  if (a.frame == 0) return false;
  const u32 previous = a.frame - 1;
  EnsureDecoded(previous, extra);
  a.frame = previous;
  // the frame's last line: its line count from bits 6-11 (the byte-index
  // bits below them are not part of it)
  a.line = u16(LinesOf(previous) - 1);
  return true;
}

bool THistoryWindow::StepForward(Anchor& a) {
  if (!a.valid) return false;
  if (a.line + 1u < LinesOf(a.frame)) {
    ++a.line;
    return true;
  }
  if (a.frame + 1 >= frames_) return false;
  ++a.frame;
  a.line = 0;
  EnsureDecoded(a.frame, 0);
  return true;
}

u32 THistoryWindow::EstimateFrame(u32 line) const {
  if (line <= 1 || lineCount <= 1) return 0;
  const u64 f = u64(frames_) * (line - 1) / (lineCount - 1);
  return u32(std::min<u64>(f, frames_ - 1));
}

THistoryWindow::Anchor THistoryWindow::AlignedAt(u32 frame) {
  EnsureDecoded(frame, 0);
  // on the instruction the frame belongs to, when one began shortly before
  for (u32 back = 0; back < 8 && frame >= back; ++back) {
    if (marks_[frame - back] & kMarkStart) {
      frame -= back;
      break;
    }
    if (frame == back) break;
    EnsureDecoded(frame - back - 1, 0);
  }
  return Anchor{frame, 0, true};
}

void THistoryWindow::FillFrom(Anchor base) {
  for (Anchor& a : anchors_) a = Anchor{};
  if (rows < 2 || frames_ == 0) return;
  const u16 visible = std::min<u16>(rows, kHistoryRowsMax);
  anchors_[1] = base;
  u16 filled = 1;
  Anchor a = base;
  while (filled + 1 < visible && StepForward(a)) anchors_[++filled] = a;
  const u32 lastLine = topLine + filled;
  if (filled + 1 < visible && !StepForward(a)) {
    // the last line is in view: the end is known; the rows are filled from
    // before the top when the trace has more above
    u16 shortfall = u16(visible - 1 - filled);
    Anchor first = base;
    u16 got = 0;
    while (got < shortfall && got < kBulkLines && StepBack(first, shortfall)) ++got;
    if (got > 0) {
      anchors_[1] = first;
      Anchor b = first;
      filled = 1;
      while (filled + 1 < visible && StepForward(b)) anchors_[++filled] = b;
      lineCount = topLine + filled + 1u;
    } else {
      lineCount = lastLine + 1;
    }
    return;
  }
  // reading past the estimate grows it
  if (lastLine + 1 >= lineCount) lineCount = lastLine + 2;
}

void THistoryWindow::SyncAnchors() {
  if (topDecodedLine_ == topLine && anchors_[1].valid) return;
  Anchor base;
  const u32 distance = topLine > topDecodedLine_ ? topLine - topDecodedLine_ : topDecodedLine_ - topLine;
  if (topDecodedLine_ != 0xFFFFFFFF && anchors_[1].valid && distance <= 2u * rows + 2) {
    // a scroll by a few lines: walked from the rows shown before
    base = anchors_[1];
    if (topLine > topDecodedLine_) {
      for (u32 n = distance; n > 0; --n)
        if (!StepForward(base)) break;
    } else {
      u32 done = 0;
      while (done < distance && StepBack(base, distance)) ++done;
      if (done < distance) {
        // the first frame came sooner than the line numbers said
        const u32 shift = topDecodedLine_ - done;
        lineCount = std::max<u32>(lineCount > shift ? lineCount - shift : 0, frames_ + 1);
        topLine = 0;
        committedTop = 0;
      }
    }
  } else if (topLine == 0) {
    base = Anchor{0, 0, true};
    EnsureDecoded(0, 0);
  } else {
    base = AlignedAt(EstimateFrame(topLine + 1));
  }
  if (topLine == 0 && (base.frame != 0 || base.line != 0)) {
    // the top of the numbers but not of the trace: the lines above it are
    // counted in again, one per frame at least
    topLine = std::max<u32>(base.frame, 1);
    committedTop = topLine;
    lineCount += topLine;
  }
  topDecodedLine_ = topLine;
  FillFrom(base);
}

std::string THistoryWindow::AnchorText(const Anchor& a) {
  if (!a.valid || a.frame >= frames_) return std::string(kHistoryAnchorError);
  EnsureDecoded(a.frame, 0);
  const std::vector<std::string> lines = FrameLines(a.frame, true, (marks_[a.frame] & kMarkStart) != 0);
  if (a.line >= lines.size()) return std::string(kHistoryAnchorError);
  return lines[a.line];
}

THistoryWindow::Anchor THistoryWindow::SearchAnchor(u32 line) {
  if (searchLine_ != 0xFFFFFFFF && line == searchLine_ + 1) {
    Anchor a = searchAnchor_;
    if (!StepForward(a)) a = Anchor{};
    searchAnchor_ = a;
  } else if (line > topLine && line < topLine + rows && anchors_[line - topLine].valid) {
    searchAnchor_ = anchors_[line - topLine];
  } else {
    searchAnchor_ = AlignedAt(EstimateFrame(line));
  }
  searchLine_ = line;
  return searchAnchor_;
}

i32 THistoryWindow::RowFrame(u16 row) const {
  if (row == 0 || row >= anchors_.size()) return -1;
  if (!instructionView_) return topLine + row >= 1 && topLine + row <= frames_ ? i32(topLine + row - 1) : -1;
  return anchors_[row].valid ? i32(anchors_[row].frame) : -1;
}

u16 THistoryWindow::LineText(u16 row, u32 line, std::string& buffer) {
  if (!StillReadable()) {
    buffer = res_string(hardware_ ? kStrSampling : kStrNoHistory);
    return kRowNormal;
  }
  if (row == 0) {
    std::string text(kTextSize, '\0');
    HistoryRequest r;
    r.kind = instructionView_ ? 1 : 0;
    r.text = text.data();
    r.text_size = kTextSize;
    hist_read_trace_block(r);
    const std::vector<std::string> lines = split_lines(text.c_str());
    buffer = lines.empty() ? std::string() : lines.front();
    if (instructionView_) SyncAnchors();
    return text_colour(buffer);
  }
  if (line == 0) return kRowNormal;
  if (!instructionView_) {
    if (line > frames_) return kRowNormal;
    const std::vector<std::string> lines = FrameLines(line - 1, false, false);
    buffer = lines.empty() ? std::string() : lines.front();
  } else if (row == kRowNotPainted) {
    const Anchor a = SearchAnchor(line);
    if (!a.valid) return 0xFFFF;
    buffer = AnchorText(a);
  } else {
    SyncAnchors();
    if (row >= anchors_.size() || !anchors_[row].valid) {
      buffer.clear();
      return kRowNormal;
    }
    buffer = AnchorText(anchors_[row]);
  }
  if (row != kRowNotPainted && row == cursorRow) return kRowCursor;
  return text_colour(buffer);
}


// ------------------------------------------------------------ commands

void THistoryWindow::CmToggleView() {
  if (!readable_ || lineCount < 2) return;
  if (!instructionView_) {
    const u32 top = topLine;  // the frame at the top: frame top (line top + 1)
    instructionView_ = true;
    for (Anchor& a : anchors_) a = Anchor{};
    Anchor base = AlignedAt(std::min<u32>(top, frames_ ? frames_ - 1 : 0));
    topLine = base.frame;
    committedTop = topLine;
    topDecodedLine_ = topLine;
    FillFrom(base);
  } else {
    const u32 top = anchors_[1].valid ? anchors_[1].frame : 0;
    instructionView_ = false;
    lineCount = frames_ + 1;
    topLine = std::min(top, lineCount > rows ? lineCount - rows : 0);
    committedTop = topLine;
    topDecodedLine_ = 0xFFFFFFFF;
  }
  ScrollToLine(1);
}

void THistoryWindow::JumpToFrame(i32 frame) {
  if (!readable_ || frames_ == 0) return;
  const i32 relative = std::clamp<i32>(frame - firstPosition_, 0, i32(frames_) - 1);
  committedRow = 1;
  if (!instructionView_) {
    lineCount = frames_ + 1;
    committedTop = u32(relative);
    topLine = committedTop;
  } else {
    Anchor base = AlignedAt(u32(relative));
    topLine = base.frame;
    committedTop = topLine;
    if (lineCount < topLine + 2) lineCount = topLine + 2;
    topDecodedLine_ = topLine;
    FillFrom(base);
    // the cursor on the row of the target frame when the fill walked back
    for (u16 r = 1; r < rows && r < anchors_.size(); ++r)
      if (anchors_[r].valid && anchors_[r].frame == u32(relative)) {
        committedRow = r;
        break;
      }
  }
  ScrollToLine(1);
}

void THistoryWindow::CmJump() {
  if (!readable_ || lineCount < 2) return;
  u32 frame = 0;
  if (!dlg_history_frame_show(this, frame)) return;
  JumpToFrame(i32(frame));
}

void THistoryWindow::CmHistoryStop() {
  if (!running()) return;
  sup_run_core_request("", CoreRequest::TraceToggle);
  TMainWindow::DrawDirtyPanes(RequestCode::None);
  reread_ = true;
  ScrollToLine(1);
}

void THistoryWindow::CmTraceMode() {
  if (!readable_) return;
  dlg_trace_mode_show(this);
}

void THistoryWindow::OnF8() {
  if (TMDIApp* app = app_current()) app->CmEventSetting();
}

void THistoryWindow::CeTraceLines(TCommandEnabler& ce) {
  ce.Enable(hist_trace_state() != 0 && lineCount >= 2);
  // the view toggle names the view it leads to
  if (ce.GetId() == kCmToggleView) ce.SetText(res_string(instructionView_ ? kStrToDump : kStrToInstructions));
}

void THistoryWindow::CeHistoryStop(TCommandEnabler& ce) {
  ce.Enable(running() && Run.TraceHwLevel != 0);
  // stop while the capture samples, run again once it is stopped
  ce.SetText(res_string(hist_trace_state() == 0 ? kStrHistoryStop : kStrHistoryRun));
}
void THistoryWindow::CeTraceMode(TCommandEnabler& ce) { ce.Enable(hist_trace_state() != 0); }

void THistoryWindow::ShowFoundLine() {
  if (foundLine <= 0) return;
  const u32 line = u32(foundLine - 1);
  if (!instructionView_ || (line > topLine && line < topLine + rows)) return TSubWindow::ShowFoundLine();
  // the found line's anchor (from the search's reads) becomes the row a
  // third down the window
  Anchor base = searchLine_ == line ? searchAnchor_ : AlignedAt(EstimateFrame(line));
  const u32 third = rows / 3u + 1;
  u32 back = 0;
  while (back + 1 < third && StepBack(base, third)) ++back;
  topLine = line > back + 1 ? line - back - 1 : 0;
  if (topLine == 0) back = line > 0 ? line - 1 : 0;
  committedTop = topLine;
  committedRow = u16(std::min<u32>(back + 1, rows > 1 ? rows - 1u : 1u));
  topDecodedLine_ = topLine;
  FillFrom(base);
  ScrollToLine(0);
}

TMDIChild* make_history_window(TMDICltNEW& client, u16, std::string_view title) {
  return new THistoryWindow(client, title);
}
