#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class HttpFileServer;
class RecordingServlet;

// Serves a recording file on the loopback interface the way a recording's web site does: its
// event index, records and media from a RecordingServlet, and each audio clip that the file
// carries in its media from an HTTP file server of its own. A streamed recording plays its audio
// from the URLs its audio records name, so the records served name the clips' URLs in place of
// their places in the media.
class RecordingFileServlet {
public:
    RecordingFileServlet();
    ~RecordingFileServlet();

    // Reads the file and starts serving it; false, with the reason in error, when the file is
    // not a readable recording or a server cannot listen.
    bool start(const QByteArray& fileBytes, QString& error);
    // The URL to give the player.
    QString url() const;

private:
    struct Parts {
        unsigned numEvents = 0;
        QByteArray index;
        QByteArray records;
        QByteArray media;
    };

    static bool split(const QByteArray& fileBytes, Parts& parts);
    bool serveClips(Parts& parts);
    bool nameClipUrl(QByteArray& record, const QByteArray& media);

    std::vector<std::unique_ptr<HttpFileServer>> m_clipServers;
    std::unique_ptr<RecordingServlet> m_servlet;
};
