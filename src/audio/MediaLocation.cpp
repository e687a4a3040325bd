#include "audio/MediaLocation.h"

#include <QFile>
#include <QUrl>

MediaLocation::MediaLocation(const QString& text) : m_text(text) {
    if (text.startsWith(QLatin1Char('/'))) {
        m_kind = Kind::LocalFile;
        m_ffmpegUrl = "file:" + QFile::encodeName(text);
        return;
    }
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty()) {
        m_kind = Kind::Network;
        m_ffmpegUrl = url.toEncoded();
    }
}

QByteArray MediaLocation::protocolWhitelist() const {
    switch (m_kind) {
    case Kind::LocalFile:
        return "file";
    case Kind::Network:
        return "http,https,tcp,tls";
    case Kind::Refused:
        break;
    }
    return {};
}
