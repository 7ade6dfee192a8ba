/*
 * Keeps one shared read buffer over an open file in the global DbiBuf: dbi_buffer_init allocates
 * it, dbi_buffer_start seeks and fills it, and every later refill goes through shift_and_fill.
 * FileBase grows by exactly what the data slides down, so FileBase plus Cursor stays the file
 * position.
 */
#include "halv80/symbols/dbi_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "halv80/engine/cmd_switches.h"
#include "halv80/engine/sup_host.h"
#include "platform/host/host_file.h"

constinit DbiBufferState DbiBuf;

namespace {

constexpr u8 kEndOfText = 0x1A;

// Moves the last 4,096 valid bytes (and never an unread one) to the start and
// fills the rest from the file.
void shift_and_fill() {
  DbiBufferState& b = DbiBuf;
  if (b.AtEnd || !b.Data) return;
  // Example: with Valid 65,536 and Cursor 62,000, keep_from is 61,440; then 4,096 bytes move down,
  // Cursor becomes 560 and FileBase grows by 61,440. The cap at Cursor keeps unread bytes.
  std::size_t keep_from = b.Valid > kDbiBufferKeep ? b.Valid - kDbiBufferKeep : 0;
  keep_from = std::min(keep_from, b.Cursor);
  std::memmove(b.Data.get(), b.Data.get() + keep_from, b.Valid - keep_from);
  b.Valid -= keep_from;
  b.Cursor -= keep_from;
  b.FileBase += u32(keep_from);
  const std::size_t fresh_from = b.Valid;
  while (b.Valid < kDbiBufferSize) {
    // A short read loops for more; zero ends the file, and a negative count also marks a failed
    // read.
    const i32 got = sup_file_read(b.Handle, b.Data.get() + b.Valid, u32(kDbiBufferSize - b.Valid));
    if (got <= 0) {
      b.AtEnd = true;
      b.ReadFailed = got < 0;
      break;
    }
    b.Valid += std::min(std::size_t(got), kDbiBufferSize - b.Valid);
  }
  // Only freshly read bytes are descrambled, so kept bytes never pass through twice.
  if (b.Descramble && b.Valid > fresh_from)
    b.Descramble(std::span<u8>(b.Data.get() + fresh_from, b.Valid - fresh_from));
  // Readers of toolchain kind 5 see end-of-text bytes after the file's end.
  if (Sw.ToolchainKind == 5) std::memset(b.Data.get() + b.Valid, kEndOfText, kDbiBufferSize - b.Valid);
}

}  // namespace

void dbi_buffer_reset() { DbiBuf = DbiBufferState{}; }

std::size_t dbi_buffer_init() {
  if (!DbiBuf.Data) DbiBuf.Data.reset(new (std::nothrow) u8[kDbiBufferSize]);
  return DbiBuf.Data ? kDbiBufferSize : 0;
}

bool dbi_buffer_start(int handle, u32 offset) {
  DbiBufferState& b = DbiBuf;
  // The offset must fit the signed seek position, and a seek landing elsewhere fails.
  if (!b.Data || offset > 0x7FFFFFFF || sup_file_seek(handle, i32(offset), kSeekSet) != i32(offset)) return false;
  b.Handle = handle;
  b.Valid = 0;
  b.Cursor = 0;
  b.FileBase = offset;
  b.AtEnd = false;
  b.ReadFailed = false;
  shift_and_fill();
  // An empty file still succeeds; only a read error fails.
  return !b.ReadFailed;
}

void dbi_buffer_refill() {
  if (dbi_buffer_remaining() <= kDbiBufferKeep) shift_and_fill();
}

u32 dbi_buffer_position() { return DbiBuf.FileBase + u32(DbiBuf.Cursor); }

bool dbi_buffer_at_end() { return dbi_buffer_remaining() == 0 && (DbiBuf.AtEnd || !DbiBuf.Data); }

bool dbi_buffer_ensure_more(std::size_t n) {
  shift_and_fill();
  return dbi_buffer_remaining() >= n;
}

bool dbi_skip(u32 n) {
  while (n > 0) {
    if (dbi_buffer_remaining() == 0 && !dbi_buffer_ensure(1)) return false;
    const u32 step = u32(std::min<std::size_t>(n, dbi_buffer_remaining()));
    DbiBuf.Cursor += step;
    n -= step;
  }
  return true;
}
