// HostOutput over standard output's descriptor. The handler of the ending
// signals writes only on the main thread, where WriteHeld holds the signals
// back while it writes; on another thread it hands the signal to the main
// thread.
#include "platform/host/host_output.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

HostOutput* volatile Active = nullptr;  // the output whose bytes the handler writes
pthread_t MainThread{};
struct sigaction Previous[std::size(kEndingSignals)]{};
bool Taken[std::size(kEndingSignals)]{};  // the handler was set for that signal

// Every byte of [from, to) to standard output; false when it fails.
bool write_all(const char* from, const char* to) {
  while (from < to) {
    const ssize_t n = write(STDOUT_FILENO, from, std::size_t(to - from));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // a write that took nothing and said nothing
    if (n <= 0) return false;
    from += n;
  }
  return true;
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

extern "C" void write_held_and_end(int sig) { HostOutput::OnEndingSignal(sig); }

}  // namespace

HostOutput::HostOutput() {
  setp(buffer_, buffer_ + kBufferSize);
  MainThread = pthread_self();
  Active = this;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    struct sigaction current {};
    if (sigaction(kEndingSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = write_held_and_end;
    sigemptyset(&action.sa_mask);
    Taken[i] = sigaction(kEndingSignals[i], &action, &Previous[i]) == 0;
  }
}

HostOutput::~HostOutput() {
  WriteHeld();
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (Taken[i]) sigaction(kEndingSignals[i], &Previous[i], nullptr);
  Active = nullptr;
}

void HostOutput::OnEndingSignal(int sig) {
  // another thread took it: the main thread writes, where no write of its own is under way
  if (!pthread_equal(pthread_self(), MainThread)) {
    pthread_kill(MainThread, sig);
    return;
  }
  if (HostOutput* out = Active) write_all(out->pbase(), out->pptr());
  // the signal's own action, now that the output is out
  signal(sig, SIG_DFL);
  raise(sig);
}

bool HostOutput::WriteHeld() {
  const sigset_t ending = ending_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const bool written = write_all(pbase(), pptr());
  if (!written && error_ == 0) error_ = errno;
  setp(buffer_, buffer_ + kBufferSize);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

HostOutput::int_type HostOutput::overflow(int_type c) {
  if (!WriteHeld()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int HostOutput::sync() {
  if (pptr() == pbase()) return 0;  // nothing held
  return WriteHeld() ? 0 : -1;
}
