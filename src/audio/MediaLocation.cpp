/*
 * Classifies location text once: a leading slash gives a local file opened through FFmpeg's file
 * protocol, while a strictly parsed URL with a host whose scheme is in the table gives a network
 * location, provided this FFmpeg has every protocol it lists and, for rtsp, the RTSP demuxer.
 * Anything else stays Refused with an empty URL and whitelist.
 */
#include "audio/MediaLocation.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QSet>
#include <QUrl>

namespace {

struct NetworkScheme {
    const char* scheme;
    const char* protocols; // the FFmpeg protocols it needs, the first one checked for here
    bool rtsp;             // opened by the RTSP demuxer rather than by a protocol of its name
};

const NetworkScheme kNetworkSchemes[] = {
    {"http", "http,https,tcp,tls", false}, {"https", "https,http,tcp,tls", false},
    {"rtsp", "rtp,udp,tcp", true},         {"mmsh", "mmsh,http,tcp", false},
    {"mmst", "mmst,tcp", false},
};

const QSet<QByteArray>& inputProtocols() {
    // Built once from the input protocols this FFmpeg has (output argument 0).
    static const QSet<QByteArray> protocols = [] {
        QSet<QByteArray> names;
        void* opaque = nullptr;
        while (const char* name = avio_enum_protocols(&opaque, 0)) {
            names.insert(name);
        }
        return names;
    }();
    return protocols;
}

bool isAvailable(const NetworkScheme& scheme) {
    for (const QByteArray& protocol : QByteArray(scheme.protocols).split(',')) {
        if (!inputProtocols().contains(protocol)) {
            return false;
        }
    }
    return !scheme.rtsp || av_find_input_format("rtsp") != nullptr;
}

const NetworkScheme* networkScheme(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return nullptr;
    }
    for (const NetworkScheme& scheme : kNetworkSchemes) {
        if (url.scheme() == QLatin1String(scheme.scheme)) {
            return isAvailable(scheme) ? &scheme : nullptr;
        }
    }
    return nullptr;
}

} // namespace

MediaLocation::MediaLocation(const QString& text) : m_text(text) {
    if (text.startsWith(QLatin1Char('/'))) {
        m_kind = Kind::LocalFile;
        // The "file:" prefix pins the protocol, so "/a:b" becomes "file:/a:b" and its colon cannot
        // name another one.
        m_ffmpegUrl = "file:" + QFile::encodeName(text);
        m_protocols = "file";
        return;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (const NetworkScheme* scheme = networkScheme(url)) {
        m_kind = Kind::Network;
        m_ffmpegUrl = url.toEncoded();
        m_protocols = scheme->protocols;
        m_rtsp = scheme->rtsp;
    }
}

QByteArray MediaLocation::formatWhitelist() const {
    return m_rtsp ? "asf,rm,rtsp" : "asf,rm";
}

bool MediaLocation::isNetworkClip(const QString& url) {
    return MediaLocation(url).kind() == Kind::Network;
}
