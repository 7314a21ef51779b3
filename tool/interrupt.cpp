#include "interrupt.h"

#include <csignal>

#include <signal.h>

#include "console.h"
#include "exit_status.h"

namespace quarnelo::tool {

namespace {

volatile std::sig_atomic_t signal_seen = 0;

void note_signal(int number) { signal_seen = number; }

}  // namespace

void watch_interrupts() {
  struct sigaction action = {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // Back to the default after the first signal, so that a second one ends
  // the process; no SA_RESTART, so that a read of a pipe that waits ends
  // with EINTR.
  action.sa_flags = SA_RESETHAND;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

bool interrupted() { return signal_seen != 0; }

int report_interrupt() {
  console().complain("interrupted");
  return EXIT_INTERRUPTED;
}

}  // namespace quarnelo::tool
