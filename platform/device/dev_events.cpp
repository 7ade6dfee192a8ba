// The bus instruments. A cycle costs a test of two flags while nothing needs
// it; the comparisons run only for the channels a consumer or the timer uses.
#include "platform/device/dev_events.h"

#include <algorithm>

namespace {

// Stamp() reports time stamps modulo this many timer-resolution units.
constexpr u16 kStampWrap = 2000;

}  // namespace

// The trace memory is allocated at its full size here, so every index masked with kDevTraceFrames
// - 1 lands inside it.
DevEvents::DevEvents() : frames_(kDevTraceFrames) {}

u64 DevEvents::Units(u64 tstates, u32 hz, u8 resolution) {
  // Resolution 0 gives 10,000,000 units per second (0.1 us), 1 gives 1,000,000 units, and any
  // other value gives 100,000 units. At 8 MHz with resolution 1, 800 T-states give 0 * 1,000,000 +
  // 800 * 1,000,000 / 8,000,000 = 100 units. A clock of 0 Hz is taken as 1 Hz.
  const u64 per_second = resolution == 0 ? 10'000'000 : resolution == 1 ? 1'000'000 : 100'000;
  const u64 h = hz ? hz : 1;
  // split so that the product cannot overflow
  return tstates / h * per_second + tstates % h * per_second / h;
}

// --- Set-up -----------------------------------------------------------------

void DevEvents::SetChannel(std::size_t index, const DevEventChannel& channel) {
  if (index >= kDevEventChannels) return;
  channels_[index] = channel;
  // A pass count of 0 would never be reached by the counts in Hits(), so it is taken as 1: the
  // first match fires.
  if (channels_[index].pass_count == 0) channels_[index].pass_count = 1;
  Matcher& m = matchers_[index];
  m.address_mask = channel.address_mask;
  // The range ends are masked the same way as the address in Match(), so both sides of the
  // comparison use the same bits.
  m.address_low = channel.address_start & channel.address_mask;
  m.address_high = channel.address_end & channel.address_mask;
  m.address_negate = channel.address_negate;
  m.data_mask = channel.data_mask;
  m.data_value = channel.data_value & channel.data_mask;
  m.data_negate = channel.data_negate;
  m.status_mask = channel.status_mask;
  m.status_value = u16(channel.status_value & channel.status_mask);
  // Only this channel's count starts again; the combination count and the consumers' state are
  // kept.
  counts_[index] = 0;
  // Rebuilds the status table from the new matcher, so a changed status condition takes effect on
  // the next cycle.
  Update();
}

void DevEvents::ArmBreak(const DevEventSelection& selection) {
  break_ = selection;
  if (break_.pass_count == 0) break_.pass_count = 1;
  // Re-arming the break also clears break_fired_ below, so exactly one break can be requested
  // again.
  counts_.fill(0);
  combination_count_ = 0;
  sequence_armed_ = false;
  status_ = 0;
  break_requested_ = false;
  break_fired_ = false;
  Update();
}

void DevEvents::ArmTrigger(const DevEventSelection& selection, u16 delay) {
  // Unlike ArmBreak(), the break request and break_fired_ are left alone.
  trigger_ = selection;
  if (trigger_.pass_count == 0) trigger_.pass_count = 1;
  delay_ = delay;
  counts_.fill(0);
  combination_count_ = 0;
  sequence_armed_ = false;
  status_ = 0;
  Update();
}

void DevEvents::Update() {
  // The break's sources are always needed; the trigger's sources only matter while a sampled or
  // delayed trace records.
  u8 needed = break_.sources;
  if (recording_ && (trace_mode_ & (kDevTraceSample | kDevTraceDelayed))) needed |= trigger_.sources;
  u8 channels = needed & (kDevSrcEv1 | kDevSrcEv2 | kDevSrcEv3);
  // AND/SEQ is built from events 1 and 2, so both must be compared even if neither is selected on
  // its own.
  if (needed & kDevSrcAndSeq) channels |= kDevSrcEv1 | kDevSrcEv2;
  // the timer measures from event 1 to event 2 when both compare something
  if (!(timer_mode_ & 1) && channels_[0].Compares() && channels_[1].Compares()) channels |= kDevSrcEv1 | kDevSrcEv2;
  compare_ = channels;
  status_channels_.fill(0);
  // nothing compared (a step, a plain run): no cycle meets any channel
  for (std::size_t status = 0; channels != 0 && status < status_channels_.size(); ++status) {
    u8 set = 0;
    for (std::size_t i = 0; i < kDevEventChannels; ++i)
      if ((channels & (1u << i)) && (status & matchers_[i].status_mask) == matchers_[i].status_value)
        set |= u8(1u << i);
    status_channels_[status] = set;
  }
  // Only a free trace qualifies, so Cycle() can store frames without going through Record().
  plain_recording_ = recording_ && (trace_mode_ & (kDevTraceSample | kDevTraceDelayed | kDevTraceStopFull)) == 0;
  live_ = compare_ != 0 || recording_ || timeout_armed_;
  // Attention() and TakeChanged() report this, so shortcut users know the Watches() and
  // RecordsOnly() conditions may differ now.
  changed_ = true;
}

u8 DevEvents::ChannelsIn(u8 status, u32 first, u32 last) const {
  u8 may = 0;
  for (u8 candidates = status_channels_[status], i = 0; candidates != 0; ++i, candidates >>= 1) {
    if (!(candidates & 1)) continue;
    const Matcher& m = matchers_[i];
    // The block's addresses differ only in their low bits: masked, each lies
    // between the masked ends (and they fill that span when the mask keeps
    // all of those bits).
    const u32 low = first & m.address_mask;
    const u32 high = last & m.address_mask;
    const bool some_inside = low <= m.address_high && high >= m.address_low;
    const bool all_inside = low >= m.address_low && high <= m.address_high;
    // The result is conservative: a negated channel may match unless the whole block sits inside
    // its range. For block 1000H..10FFH, mask FFFFH and range 1080H..2000H, a plain channel is
    // kept because the ranges overlap.
    if (m.address_negate ? !all_inside : some_inside) may |= u8(1u << i);
  }
  return may;
}

// --- Timer ------------------------------------------------------------------

void DevEvents::TimerSet(u8 resolution, u8 mode, u32 preset, u64 now) {
  // Out-of-range inputs are cut: resolution to 2, mode to 2 bits and the preset to 24 bits.
  timer_resolution_ = resolution > 2 ? 2 : resolution;
  timer_mode_ = mode & 3;
  timer_preset_ = preset & 0xFFFFFF;
  TimerStart(now);
}

void DevEvents::TimerStart(u64 now) {
  timer_running_ = false;
  timer_done_ = false;
  timer_result_ = 0;
  timeout_armed_ = false;
  // In measurement mode (bit 0 clear), nothing starts here; Hits() starts the timer on event 1.
  if (timer_mode_ & 1) {
    // time-out: counts from now; a preset of 0 never ends
    const u64 per_second = timer_resolution_ == 0 ? 10'000'000 : timer_resolution_ == 1 ? 1'000'000 : 100'000;
    if (timer_preset_ != 0) {
      // The preset is converted to T-states, rounding up. For a preset of 3 at 0.1 us and 8 MHz,
      // (24,000,000 + 9,999,999) / 10,000,000 gives 3 T-states.
      timeout_at_ = now + (u64(timer_preset_) * hz_ + per_second - 1) / per_second;
      timeout_armed_ = true;
      timer_running_ = true;
      timer_started_ = now;
    }
  }
  Update();
}

u8 DevEvents::TimerRead(u32& count, u64 now) {
  (void)now;
  u8 s = 0;
  if (timer_running_) s |= kDevTimerRunning;
  // `count` is written only when a result is ready. Reading it clears the ready flag but does not
  // restart the timer.
  if (timer_done_) {
    s |= kDevTimerDone;
    count = u32(Units(timer_result_, hz_, timer_resolution_) & 0xFFFFFF);
    timer_done_ = false;
  }
  return s;
}

// --- Trace ------------------------------------------------------------------

void DevEvents::TraceStart(u8 mode) {
  trace_mode_ = mode;
  // Recording starts again from frame 0. Update() may now add the trigger's channels to the
  // compared set.
  write_ = 0;
  wrapped_ = false;
  triggered_ = false;
  delay_done_ = false;
  delay_counted_ = 0;
  sample_left_ = 0;
  recording_ = true;
  Update();
}

void DevEvents::TraceStop() {
  recording_ = false;
  Update();
}

bool DevEvents::LastFetch(u32& address, u8& status) const {
  // an instruction has at most a few cycles after its fetch
  constexpr u32 kLookBack = 64;
  // Before a wrap, only frames 0..write_-1 hold data.
  const u32 recorded = wrapped_ ? u32(kDevTraceFrames) : write_;
  for (u32 back = 1; back <= std::min(kLookBack, recorded); ++back) {
    // The unsigned subtraction is masked back into the ring. For example, write_ 0 with back 1
    // gives frame 65535.
    const DevTraceFrame& f = frames_[(write_ - back) & (kDevTraceFrames - 1)];
    // The status must match exactly, so a cycle with any other status line active besides the
    // fetch lines is skipped.
    if (f.status == kDevStatusFetch) {
      address = f.address;
      status = f.status;
      return true;
    }
  }
  address = 0;
  status = 0;
  return false;
}

// At 8 MHz and 1 us resolution, 24,000 T-states give 3000 units, which becomes stamp 1000.
u16 DevEvents::Stamp(u64 clock) const { return u16(Units(clock, hz_, timer_resolution_) % kStampWrap); }

void DevEvents::Record(u32 address, u8 data, u8 status, u64 clock) {
  u16 marker = 0;
  // In sample mode, frames are kept only while a 16-frame group is open. The group's first frame
  // carries marker bit 15.
  if (trace_mode_ & kDevTraceSample) {
    if (sample_left_ == 0) return;  // between samples
    if (sample_left_ == 16) marker = 0x8000;
    --sample_left_;
  }
  frames_[write_] = DevTraceFrame{address, data, status, marker, clock};
  write_ = (write_ + 1) & (kDevTraceFrames - 1);
  if (write_ == 0) {
    wrapped_ = true;
    // A full memory in stop-full mode ends the trace at once; delay counting is skipped.
    if (trace_mode_ & kDevTraceStopFull) {
      TraceEnded(clock);
      return;
    }
  }
  // Cycle() records before it matches, so the triggering cycle's own frame is not counted. With a
  // delay of 3, three further frames are recorded before the trace ends.
  if ((trace_mode_ & kDevTraceDelayed) && triggered_) {
    ++delay_counted_;
    if (delay_counted_ >= delay_) {
      delay_done_ = true;
      TraceEnded(clock);
    }
  }
}

void DevEvents::TraceEnded(u64 clock) {
  recording_ = false;
  // Update() runs before Fire(), so the trace-end source cannot re-trigger a trace that has
  // already stopped.
  Update();
  Fire(kDevSrcTraceEnd, clock);
}

// --- Events -------------------------------------------------------------------

void DevEvents::Hits(u8 matched, u64 clock) {
  // When both consumers select AND/SEQ, the break's sequence flag decides.
  const bool sequence = ((break_.sources | trigger_.sources) & kDevSrcAndSeq) &&
                        ((break_.sources & kDevSrcAndSeq) ? break_.sequence : trigger_.sequence);
  u8 hits = 0;
  for (std::size_t i = 0; i < kDevEventChannels; ++i) {
    if (!(matched & (1u << i))) continue;
    if (i == 1 && sequence && !sequence_armed_) continue;  // event 2 counts after event 1 only
    const DevEventChannel& c = channels_[i];
    // Counts stop at the pass count, so every match after that hits again.
    if (counts_[i] < c.pass_count) ++counts_[i];
    if (counts_[i] >= c.pass_count) hits |= u8(1u << i);
  }
  u8 fired = hits;
  if ((break_.sources | trigger_.sources) & kDevSrcAndSeq) {
    const u16 pass = (break_.sources & kDevSrcAndSeq) ? break_.pass_count : trigger_.pass_count;
    bool counted = false;
    if (sequence) {
      // This uses the armed state from before this cycle; event 1 arms the sequence for later
      // cycles.
      counted = sequence_armed_ && (hits & kDevSrcEv2);
      if (hits & kDevSrcEv1) sequence_armed_ = true;
    } else {
      counted = (hits & (kDevSrcEv1 | kDevSrcEv2)) == (kDevSrcEv1 | kDevSrcEv2);
    }
    if (counted) {
      if (combination_count_ < pass) ++combination_count_;
      if (combination_count_ >= pass) fired |= kDevSrcAndSeq;
    }
  }
  // the timer: event 1 starts a measurement, event 2 ends it
  if (!(timer_mode_ & 1)) {
    // The end is checked before the start, so a cycle that hits both events ends the running
    // measurement and starts a new one at the same clock.
    if ((hits & kDevSrcEv2) && timer_running_) {
      timer_result_ = clock - timer_started_;
      timer_running_ = false;
      timer_done_ = true;
    }
    if ((hits & kDevSrcEv1) && !timer_running_) {
      timer_started_ = clock;
      timer_running_ = true;
    }
  }
  if (fired) Fire(fired, clock);
}

void DevEvents::Fire(u8 sources, u64 clock) {
  if (sources & kDevSrcTimeOut) {
    // A time-out that is no longer armed does not set its status bit, but the timer is still
    // stopped and its result taken.
    if (!timeout_armed_) sources &= u8(~kDevSrcTimeOut);
    timeout_armed_ = false;
    timer_running_ = false;
    timer_done_ = true;
    timer_result_ = clock - timer_started_;
    Update();
  }
  // The event status accumulates every source fired since the last arming.
  status_ |= sources;
  // one break per arming: the NMI's own cycles (its pushes) may match again
  if ((sources & break_.sources) && !break_fired_) {
    break_requested_ = true;
    break_fired_ = true;
  }
  if (recording_ && (sources & trigger_.sources)) {
    if ((trace_mode_ & kDevTraceDelayed) && !triggered_) {
      triggered_ = true;
      delay_counted_ = 0;
      if (delay_ == 0) {
        delay_done_ = true;
        TraceEnded(clock);
      }
    } else if ((trace_mode_ & kDevTraceSample) && sample_left_ == 0) {
      sample_left_ = 16;
    }
  }
}

void DevEvents::ExternalInput(int line, bool level) {
  // Other line numbers are ignored, and their levels are not stored.
  if (line != 1 && line != 2) return;
  bool& old = ext_level_[std::size_t(line - 1)];
  const bool rising = level && !old;
  old = level;
  if (rising) Fire(line == 1 ? kDevSrcExt1 : kDevSrcExt2, 0);
}
