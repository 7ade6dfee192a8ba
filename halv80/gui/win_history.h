// The trace history window: the emulator's real-time trace memory, one row
// per recorded bus cycle (dump view) or with the cycles decoded into
// instructions (instruction view), under a heading row. The engine reads and
// formats the frames (hist_trace_range, hist_read_trace_block); the window
// decides which frame and which of its text lines each row shows.
//
// In the instruction view a frame gives a variable number of lines (a label,
// a source line, the instruction) and whether a fetch begins an instruction
// depends on the frames before it, so a row cannot be computed from its line
// number. The window keeps one mark word per frame (FrameMarkCache): decoded,
// instruction start, how far the decoder expects the next instruction after
// it, and the frame's line count. Rows are walked from the anchor of the row
// below the heading, forward and backward through the marks; a mark is only
// written while it is not yet decoded, so a row reads the same whichever way
// it was reached. Until the decoder has reached the last frame the line count
// is an estimate (at least one line per frame), corrected as rows are read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "halv80/engine/run_state.h"
#include "halv80/gui/win_sub.h"

// Mark word bits of a frame.
constexpr u16 kMarkStart = 0x0001;    // an instruction begins at this frame
constexpr u16 kMarkDecoded = 0x0002;  // the other bits are valid
constexpr u16 kMarkAheadShift = 2;    // bits 2-5: next instruction expected this many frames after the next one
constexpr u16 kMarkAheadMask = 0x000F;
constexpr u16 kMarkLinesShift = 6;    // bits 6-11: text lines of the frame, minus 1
constexpr u16 kMarkLinesMask = 0x003F;
// The cache has a word for every frame the trace memory can hold, and room
// to spare (65,536 frames and a delayed trigger's 256).
constexpr u32 kFrameMarkCount = 65792;
// The rows the window keeps anchors for (the window is no taller).
constexpr u16 kHistoryRowsMax = 128;
// Text of a row whose anchor does not fit its frame's lines.
inline constexpr std::string_view kHistoryAnchorError = "History Trace Mem Error";

class THistoryWindow : public TSubWindow {
 public:
  THistoryWindow(TMDIClient& client, std::string_view title);
  ~THistoryWindow() override;
  const ResponseEntry* Find(u32 message, u32 id) override;
  std::string_view GetClassName() const override { return "HistoryWindow"; }

  // The trace range is read again after a history update request (and at
  // creation and after the window's own commands), not on every refresh.
  void RebuildLines() override;
  u16 LineText(u16 row, u32 line, std::string& buffer) override;
  // The frame's history update: the trace is read afresh.
  void Refresh() override;
  void ShowFoundLine() override;
  void UpdateLayout(u32 sizeType, const TSize& size) override;

  void OnF3() override { CmToggleView(); }
  void OnF6() override { CmJump(); }
  void OnF7() override { CmHistoryStop(); }
  void OnF8() override;
  void OnF9() override { CmTraceMode(); }

  // 478: dump <-> instruction view, the frame at the top kept.
  void CmToggleView();
  // 479: the frame-jump dialog, then JumpToFrame.
  void CmJump();
  // 480: stops the capture while it samples, else restarts it.
  void CmHistoryStop();
  // 481: the real-time trace mode dialog.
  void CmTraceMode();
  void CeTraceLines(TCommandEnabler& ce);
  void CeHistoryStop(TCommandEnabler& ce);
  void CeTraceMode(TCommandEnabler& ce);

  // Puts the row below the heading on trace frame `frame` (a frame number
  // as the engine counts them: below the first recorded one gives the first,
  // past the last the last) and the cursor on it.
  void JumpToFrame(i32 frame);

  bool Readable() const { return readable_; }
  bool InstructionView() const { return instructionView_; }
  // Recorded frames (0 without a trace).
  u32 Frames() const { return frames_; }
  // The relative frame window row `row` shows in the instruction view (-1
  // none): what the tests and the jump read back.
  i32 RowFrame(u16 row) const;
  u16 Mark(u32 frame) const { return frame < marks_.size() ? marks_[frame] : 0; }

 private:
  struct Anchor {
    u32 frame = 0;  // relative to the first recorded frame
    u16 line = 0;   // line index within the frame's text
    bool valid = false;
  };
  // The trace's range and view after a re-read; the marks and anchors cleared.
  void ReadTrace();
  void ClearDecode();
  // False once the capture samples (the trace cannot be read then, whatever
  // the last read found): the window then has one line and reads the trace
  // afresh when it can.
  bool StillReadable();
  // Absolute engine position of relative frame `frame`.
  i32 Position(u32 frame) const { return firstPosition_ + i32(frame); }
  // The text lines of one frame: decoded as an instruction when `start`.
  // One frame read through the engine's trace reader into `text`, the
  // decoder expecting an instruction at `expected`; the request as it left it.
  HistoryRequest ReadFrame(u32 frame, bool instructions, i32 expected, std::string& text);
  std::vector<std::string> FrameLines(u32 frame, bool instructions, bool start);
  // One frame through the decoder at its expected position; writes its mark.
  void DecodeFrame(u32 frame, i32 expected);
  // Makes `frame`'s mark valid, decoding from the nearest decoded frame
  // before it (at most 39 + `extra` frames back; further back the decoder
  // starts unaligned and the first 20 of its marks are dropped again).
  void EnsureDecoded(u32 frame, u32 extra);
  u16 LinesOf(u32 frame) { EnsureDecoded(frame, 0); return u16(((marks_[frame] >> kMarkLinesShift) & kMarkLinesMask) + 1); }
  // One line back or forward; false at the first line or past the last.
  bool StepBack(Anchor& a, u32 extra);
  bool StepForward(Anchor& a);
  // The anchors of the visible rows for the current top line.
  void SyncAnchors();
  void FillFrom(Anchor base);
  // The anchor of instruction-view line `line` for a search read.
  Anchor SearchAnchor(u32 line);
  std::string AnchorText(const Anchor& a);
  u32 EstimateFrame(u32 line) const;
  Anchor AlignedAt(u32 frame);

  std::vector<u16> marks_;                    // FrameMarkCache
  std::vector<Anchor> anchors_;               // one per window row (row 0 unused)
  u32 topDecodedLine_ = 0xFFFFFFFF;           // top line the anchors belong to
  bool endKnown_ = false;                     // the decoder reached the last frame
  Anchor searchAnchor_;                       // the last line a search read
  u32 searchLine_ = 0xFFFFFFFF;
  bool reread_ = true;
  bool rereading_ = false;
  bool readable_ = false;
  bool hardware_ = false;
  bool instructionView_ = false;
  u32 frames_ = 0;
  u16 readAtRun_ = 0;  // the emulator's run counter at the last read
  u16 readAtState_ = 0;  // and the execution state
 public:
  // The target ran or stopped since the last read.
  bool RunSinceRead() const;
 private:
  i32 firstPosition_ = 0;
};

// After the command side's Refresh request: the history window (when it
// exists and is not minimized) reads the trace afresh when the target has
// run since its last read. The engine's own history update reaches it
// through Refresh().
void win_history_after_refresh();

TMDIChild* make_history_window(TMDICltNEW& client, u16 index, std::string_view title);
