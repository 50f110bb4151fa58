#pragma once

// What ringova-cli's exit status tells a script; --help and the README list
// the same values.
enum ExitStatus : int {
    kExitOk = 0,             // answered (or the command did its work)
    kExitFailure = 1,        // the engine, the network or a file failed
    kExitUsage = 2,          // malformed command line
    kExitBusy = 3,           // the far end is busy (cause 17)
    kExitRejected = 4,       // refused with another cause (in the event stream)
    kExitNoAnswer = 5,       // nobody answered before the time-out
    kExitNotRegistered = 6,  // the registrar refused or did not answer
    kExitInterrupted = 7,    // Ctrl-C or SIGTERM before the call was answered
};
