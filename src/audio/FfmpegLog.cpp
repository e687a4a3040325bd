#include "audio/FfmpegLog.h"

#include "archive/DiagnosticLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>

#include <cstdarg>

namespace {

// FFmpeg writes a line in pieces; one message longer than this is written as it stands.
constexpr qsizetype kMaxLineBytes = 4096;

void writeLine(QByteArray& line) {
    if (line.endsWith('\n')) {
        line.chop(1);
    }
    if (!line.isEmpty()) {
        qCDebug(lcOmbrevia, "FFmpeg: %s", line.constData());
    }
    line.clear();
}

void logMessage(void* object, int level, const char* format, va_list arguments) {
    if (level > av_log_get_level() || !lcOmbrevia().isDebugEnabled()) {
        return;
    }
    // Each thread builds its own lines: the audio threads and the GUI thread all decode.
    thread_local QByteArray line;
    thread_local int printPrefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(object, level, format, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    line += piece;
    if (line.endsWith('\n') || line.size() > kMaxLineBytes) {
        writeLine(line);
    }
}

} // namespace

void FfmpegLog::install() {
    static const bool installed = [] {
        av_log_set_callback(&logMessage);
        return true;
    }();
    (void)installed;
}
