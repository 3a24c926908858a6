// The program's clean stop on SIGINT and SIGTERM. The first of them sets the program's StopRequest,
// which the run sees at its next check: it stops, removes its temporaries, ends its manifest as
// interrupted and the program exits with 128 + the signal's number (130, 143). A second one while
// the run stops ends the process at once, by the signal's default action.
//
// Only the program installs these handlers: the library, its C API and Python never touch a host's
// signals.
#ifndef UNTRA_TOOLS_STOP_SIGNALS_H
#define UNTRA_TOOLS_STOP_SIGNALS_H

#include "main.h"

// The request the handlers set.
untra::StopRequest& stop_request();

// Installs the handlers of SIGINT and SIGTERM (with sigaction; they only set the request's atomics).
// A signal that the process was started to ignore (`nohup`, a shell's background job) stays ignored.
void install_stop_handlers();

// The program's exit status after an interrupted run: 128 + the signal that stopped it.
int interrupted_status();

#endif
