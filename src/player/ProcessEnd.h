#pragma once

// Ends the process once the program has released everything of its own (its application object
// included), without running the exit handlers of the libraries it loaded. Qt Multimedia's
// PulseAudio engine disconnects from the sound server in such a handler without holding the lock
// of its mainloop thread, which aborts the process now and then (libpulse's own assertions) when
// an answer of the server arrives meanwhile. The server drops the connection by itself.
class ProcessEnd {
public:
    [[noreturn]] static void exit(int code);
};
