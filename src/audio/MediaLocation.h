#pragma once

#include <QByteArray>
#include <QString>

// Where a control is told to find its clip, checked before anything is opened: an absolute
// local path, or an absolute http or https URL with a host. Everything else (other schemes such
// as "file:" or "concat:", relative paths) is refused, so the text can never select another
// FFmpeg protocol.
class MediaLocation {
public:
    enum class Kind { LocalFile, Network, Refused };

    explicit MediaLocation(const QString& text);

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    // What FFmpeg opens: "file:" and the encoded path, or the URL; empty when refused.
    const QByteArray& ffmpegUrl() const { return m_ffmpegUrl; }
    // The FFmpeg protocols the location may use, redirects included.
    QByteArray protocolWhitelist() const;

private:
    QString m_text;
    Kind m_kind = Kind::Refused;
    QByteArray m_ffmpegUrl;
};
