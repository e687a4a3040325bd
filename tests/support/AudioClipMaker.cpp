/*
 * Runs the ffmpeg program as a child process to render a lavfi source graph into a mono audio
 * file, and waits for it to end. The two Windows Media helpers only fill in a 1 kHz sine graph,
 * the wmav2 codec, the asf container and 22050 Hz.
 */
#include "AudioClipMaker.h"

#include <QProcess>

bool AudioClipMaker::make(const QString& path, const QString& source, const QString& codec,
                          const QString& format, int sampleRate) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  source, "-ar", QString::number(sampleRate), "-ac", "1", "-c:a", codec, "-f",
                  format, path});
    // A missing ffmpeg, a run longer than 30 seconds, a crash or a non-zero exit code each return
    // false.
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

bool AudioClipMaker::toneWma(const QString& path, double seconds) {
    return make(path,
                QStringLiteral("sine=frequency=1000:sample_rate=22050:duration=%1").arg(seconds),
                QStringLiteral("wmav2"), QStringLiteral("asf"), 22050);
}

bool AudioClipMaker::silenceThenToneWma(const QString& path, double silentSeconds, double seconds) {
    // The tone lasts seconds in all, and the volume filter mutes it while t is below
    // silentSeconds: 1 and 3 give 1 s of silence, then 2 s of tone.
    return make(path,
                QStringLiteral("sine=frequency=1000:sample_rate=22050:duration=%1,"
                               "volume=enable='lt(t,%2)':volume=0")
                    .arg(seconds)
                    .arg(silentSeconds),
                QStringLiteral("wmav2"), QStringLiteral("asf"), 22050);
}
