// The stand-in's interrupt flag: Ctrl-C in kivhost (or a test) sets it, and long-running work
// (a running script, a plug-in command's solve) polls it and stops cleanly. The host API's own
// interrupt checks read this flag.
#pragma once

namespace kivhost {

// Asks running work to stop. Safe to call from a signal handler.
void requestInterrupt() noexcept;
// True once an interrupt was asked for and until clearInterrupt().
bool interruptRequested() noexcept;
// Forgets a handled interrupt, before the next top-level action starts.
void clearInterrupt() noexcept;
// Makes SIGINT set the flag instead of ending the process. A second Ctrl-C while the first is
// still unhandled ends the process as usual, so a stuck program can always be stopped.
void installInterruptHandler();

}  // namespace kivhost
