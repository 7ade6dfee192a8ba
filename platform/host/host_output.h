// Standard output for a console program, held in a buffer of its own so that
// a signal that ends the program does not take what was written with it: at
// SIGINT, SIGTERM or SIGHUP the bytes not yet written go out first, and the
// signal then ends the program as it would have (its exit status is the
// signal's).
#pragma once

#include <streambuf>

#include "platform/host/host_types.h"

class HostOutput : public std::streambuf {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  // One at a time, made on the program's main thread. The three signals are
  // taken only where their action is the default; a handler set later (a
  // terminal's, the Ctrl-C of a key input) comes first and hands on to this
  // one.
  HostOutput();
  // Writes what is left and gives the signals back their former actions.
  ~HostOutput() override;
  HostOutput(const HostOutput&) = delete;
  HostOutput& operator=(const HostOutput&) = delete;

  // The handler of the three signals: writes what is held and ends the
  // program by the signal. Another handler that takes the signal first hands
  // it on by calling this. Async-signal-safe.
  static void OnEndingSignal(int sig);

  // The errno of the first write that failed (a full disk, a closed pipe);
  // 0 while every byte got out. What came after a failure is dropped.
  int WriteError() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes the held bytes, with the ending signals held back meanwhile so
  // that their handler never writes the same bytes again. False when the
  // output failed.
  bool WriteHeld();

  char buffer_[kBufferSize];
  int error_ = 0;
};
