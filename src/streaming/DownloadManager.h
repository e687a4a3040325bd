#pragma once

#include "archive/IndexEntry.h"
#include "streaming/StreamingTimings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <deque>
#include <map>
#include <utility>
#include <vector>

class DataStore;
class QBuffer;
class QNetworkReply;
class QTimer;

// Speaks the recording servlet's protocol: builds the POST bodies that ask for the event index,
// for event records or for media ranges, sends them one at a time over one kept-alive
// connection in the order they were made, checks each reply and inserts its bytes into the
// store the request named. A 404 and every transport failure (TLS included) are raised; they
// reach the ErrorSink, and the manager then sends nothing more. A reply is read as it arrives and
// may not grow past what its request can bring, come in a content encoding, or take longer than
// its deadline: a servlet that does is refused.
class DownloadManager : public QObject {
    Q_OBJECT

public:
    enum RequestType { REQUEST_EVENT_INDEX = 0, REQUEST_EVENT_DATA = 1, REQUEST_MEDIA_DATA = 2 };
    using Range = std::pair<unsigned, unsigned>; // first and last offset, inclusive

    static constexpr std::size_t kMaxRangesPerRequest = 65535;
    // A media request asks for at most this many bytes, so that however much media a record
    // names, no reply is larger: longer ranges are split across requests.
    static constexpr qint64 kMaxMediaRequestBytes = 4 * 1024 * 1024;
    // A reply may carry this much beyond the bytes its request asks for (a trailer, an error
    // page); anything longer is refused.
    static constexpr qint64 kReplySlackBytes = 4096;
    // How far Qt reads a reply ahead of the manager.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    // The most bytes a reply's body can legitimately hold, given what has arrived of it (an index
    // reply's bound follows from its event count once that has arrived).
    static qint64 legitimateReplySize(RequestType type, const std::vector<Range>& ranges,
                                      const QByteArray& bodySoFar);

    DownloadManager(const QString& url, const QString& proxyHost, int proxyPort,
                    const StreamingTimings& timings = {},
                    const QSslConfiguration& ssl = QSslConfiguration::defaultConfiguration());
    ~DownloadManager() override;

    int getEventIndex(DataStore* indexStore);
    int getEventData(DataStore* eventStore, std::vector<IndexEntry*> events);
    // More ranges or bytes than one request can carry go out as several requests; the id is the
    // last's.
    int getMediaData(DataStore* mediaStore, std::vector<Range> ranges);

    // Checks a servlet reply's body and inserts its bytes into receiver: for the event index, the
    // event count goes to numEvents and the compressed index to offset 0; for records and media,
    // the bytes of each requested range in turn. A body without the recording magic, or a null
    // receiver, stores nothing.
    static void storeReplyBody(const QByteArray& body, RequestType type,
                               const std::vector<Range>& ranges, DataStore* receiver,
                               int& numEvents);

    int m_numEvents = 0;

signals:
    void requestFullyProcessed(int id, bool error);

public slots:
    void slotRequestFinished(int id, bool error);
    void slotResponseHeaderReceived(QNetworkReply* reply);

private:
    struct RequestRecord {
        RequestType type = REQUEST_EVENT_INDEX;
        DataStore* receiver = nullptr;
        std::vector<Range> ranges;
        QByteArray body;
    };

    QNetworkRequest buildRequest(const QString& url, const QString& proxyHost, int proxyPort,
                                 const QSslConfiguration& ssl);
    QByteArray requestHead(RequestType type) const;
    int enqueue(RequestRecord record);
    void sendNext();
    void onReplyHead(QNetworkReply* reply);
    void onReplyBytes();
    void onReplyFinished();
    qint64 replyBound() const;
    bool replyWithinBounds(qint64 bytes) const;
    void armDeadline();
    void refuseReply(QNetworkReply* reply, const char* reason, const QString& text);
    void refuseOversizedReply(QNetworkReply* reply);
    void fail();
    void cutConnections() const;

    QString m_url;
    // Where the connections go: the servlet, or the proxy when there is one. The address is null
    // when the host is a name.
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
    QNetworkAccessManager m_http;
    QNetworkRequest m_header;
    bool m_got404 = false;
    QString m_reasonPhrase;
    bool m_destroying = false;
    bool m_failed = false;
    std::map<int, RequestRecord> m_requests;
    QByteArray m_requestPrefix;
    StreamingTimings m_timings;
    std::deque<int> m_queue;
    int m_nextId = 1;
    QNetworkReply* m_reply = nullptr;
    int m_replyId = 0;
    QElapsedTimer m_replySent;
    qint64 m_replyDeadlineBound = -1; // the bound the deadline was set for
    QTimer* m_replyDeadline;
    QByteArray m_replyBody;
    QString m_errorText;
};
