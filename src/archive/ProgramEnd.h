#pragma once

// How the programs end, in one place. The end is asked for once, by whatever ends the program (its
// last window closed, its last control released, a termination signal, an error that reached the
// top): the event loops end, and the program is marked as ending. Code that runs events of its
// own reads the mark: a wait for a media control gives up, and no box opens, since a loop entered
// after the end was asked for would keep the program running. Once the program has released
// everything of its own, its main ends the process.
class ProgramEnd {
public:
    // Ends the event loops with returnCode, as QCoreApplication::exit does, and marks the program
    // as ending. The mark holds until cleared.
    static void request(int returnCode);
    static bool isRequested();
    // A run of the program, or a server that serves again, starts with no end asked for.
    static void clearRequest();

    // Ends the process without running the exit handlers of the libraries it loaded. Qt
    // Multimedia's PulseAudio engine disconnects from the sound server in such a handler without
    // holding the lock of its mainloop thread, which aborts the process now and then (libpulse's
    // own assertions) when an answer of the server arrives meanwhile. The server drops the
    // connection by itself. A sanitizer build runs its leak check first.
    [[noreturn]] static void exitProcess(int code);

private:
    static bool s_requested;
};
