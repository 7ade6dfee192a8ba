// HostOutput: what was written before a signal ended the program comes out,
// and the program still ends by that signal. Each case runs in a child
// process whose standard output is a pipe read here.
#include "platform/host/host_output.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Ended {
  int status = 0;   // as waitpid gives it
  std::string out;  // everything the child wrote
};

// Runs `body` in a child whose standard output is a pipe; waits at most
// 30 s for it (a hung child is killed and fails the test).
template <typename Body>
Ended run_child(Body body) {
  Ended e;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return e;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // the signals' default actions, whatever this process ignores
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[1]);
    body();
    _exit(0);
  }
  close(pipe_fds[1]);
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 30'000) <= 0) {
      ADD_FAILURE() << "the child did not end";
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    e.out.append(buffer, std::size_t(n));
  }
  close(pipe_fds[0]);
  waitpid(pid, &e.status, 0);
  return e;
}

TEST(HostOutputTest, AnEndingSignalWritesWhatWasHeldAndEndsByTheSignal) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const Ended e = run_child([sig] {
      HostOutput output;
      std::ostream out(&output);
      out << "a line held\n" << std::string(3 * HostOutput::kBufferSize, 'x') << "\nthe last line\n";
      raise(sig);
      out << "never\n";
    });
    EXPECT_EQ(e.out, "a line held\n" + std::string(3 * HostOutput::kBufferSize, 'x') + "\nthe last line\n");
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == sig) << e.status;
  }
}

// The signal comes to another thread: the main thread writes, and the
// program ends by it all the same.
TEST(HostOutputTest, ASignalOnAnotherThreadIsHandedToTheMainThread) {
  const Ended e = run_child([] {
    HostOutput output;
    std::ostream out(&output);
    out << "held by the main thread\n";
    pthread_t other;
    pthread_create(
        &other, nullptr, [](void*) -> void* {
          pthread_kill(pthread_self(), SIGTERM);
          return nullptr;
        },
        nullptr);
    pthread_join(other, nullptr);
    for (;;) pause();  // the signal the other thread handed on ends this
  });
  EXPECT_EQ(e.out, "held by the main thread\n");
  EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGTERM) << e.status;
}

// A signal ignored before is left ignored; the output goes out at the end.
TEST(HostOutputTest, AnIgnoredSignalStaysIgnored) {
  const Ended e = run_child([] {
    signal(SIGHUP, SIG_IGN);
    {
      HostOutput output;
      std::ostream out(&output);
      out << "before";
      raise(SIGHUP);
      out << " and after\n";
    }
    _exit(3);
  });
  EXPECT_EQ(e.out, "before and after\n");
  EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 3) << e.status;
}

}  // namespace
