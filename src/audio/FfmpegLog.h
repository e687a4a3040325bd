#pragma once

// Routes FFmpeg's own log into the program's debug lines: each of its messages, whatever its
// level, becomes a debug line of the "ombrevia" category that begins with "FFmpeg: ", and costs
// no formatting while the debug lines are off. What affects playback is reported by the players'
// own WARNING lines, so a session prints nothing of FFmpeg's by default.
class FfmpegLog {
public:
    // Idempotent and thread-safe; the decoder installs it before its first use of FFmpeg.
    static void install();
};
