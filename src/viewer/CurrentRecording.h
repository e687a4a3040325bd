#pragma once

class Archive;

// The recording that the player has loaded, for the parts of the display that read its media
// data themselves (slide images). The player sets it when a recording is loaded; it stays the
// player's. Null while no recording is loaded.
class CurrentRecording {
public:
    static Archive* archive();
    static void set(Archive* archive);
};
