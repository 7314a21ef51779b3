// Interrupts (SIGINT, SIGTERM, SIGHUP): the first one is noted, so that work
// stops at its next step and removes what it had begun; a second one ends
// the process at once.
#ifndef QUARNELO_DBC_INTERRUPT_H
#define QUARNELO_DBC_INTERRUPT_H

namespace quarnelo::tool {

void watch_interrupts();
bool interrupted();
// Says that the work was interrupted and returns EXIT_INTERRUPTED.
int report_interrupt();

}  // namespace quarnelo::tool

#endif
