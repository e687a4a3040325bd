#pragma once

#include <QByteArray>
#include <QString>

// Where a control is told to find its clip, checked before anything is opened: an absolute
// local path, or an absolute URL with a host whose scheme is a network protocol this FFmpeg can
// open safely (http, https, rtsp, mmsh, mmst). Everything else (other schemes such as "file:",
// "concat:", "pipe:" or "subfile:", relative paths) is refused, so the text can never select
// another FFmpeg protocol.
class MediaLocation {
public:
    enum class Kind { LocalFile, Network, Refused };

    explicit MediaLocation(const QString& text);

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    // What FFmpeg opens: "file:" and the encoded path, or the URL; empty when refused.
    const QByteArray& ffmpegUrl() const { return m_ffmpegUrl; }
    // The FFmpeg protocols the location may use, redirects included; empty when refused.
    const QByteArray& protocolWhitelist() const { return m_protocols; }
    // The FFmpeg containers it may be read as.
    QByteArray formatWhitelist() const;

    // Whether a recording may name this URL as a streamed clip.
    static bool isNetworkClip(const QString& url);

private:
    QString m_text;
    Kind m_kind = Kind::Refused;
    QByteArray m_ffmpegUrl;
    QByteArray m_protocols;
    bool m_rtsp = false;
};
