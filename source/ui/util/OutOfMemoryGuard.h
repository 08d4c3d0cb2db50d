#pragma once

// Out-of-memory guard.
//
// outOfMemoryGuard sets 10 MiB aside, prepares the notice box and installs
// outOfMemoryHandler as the new-handler. When the global allocation operator
// then cannot satisfy a request, the handler gives the reserve back, logs,
// tells the user ("Out of Memory": "Insufficient memory. NaloScan5 will exit
// soon.") and ends the process with abort(); the failed allocation is never
// retried.
//
// The notice is a widget of the user-interface thread:
// - a failure on that thread shows it at once;
// - a failure on another thread hands it to the user-interface thread and
//   waits there; when that thread does not take it within a few seconds (it
//   is blocked), the process ends without the notice;
// - only the first failure is reported: another thread failing meanwhile
//   waits for the end, and a failure while the notice is being shown (the
//   notice itself out of memory) ends the process at once.

// Call once, on the user-interface thread, after the application object is
// built.
void outOfMemoryGuard();

// The new-handler that outOfMemoryGuard installs; does not return.
[[noreturn]] void outOfMemoryHandler();

// Whether the reserve taken by outOfMemoryGuard is still held.
bool outOfMemoryReserveHeld();
