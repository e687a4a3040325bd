#pragma once

#include "archive/IndexEntry.h"
#include "streaming/StreamingTimings.h"

#include "streaming/ServletConnection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class DataStore;
class QTimer;

// Speaks the recording servlet's protocol: builds the POST bodies that ask for the event index,
// for event records or for media ranges, sends them one at a time over one kept-alive
// connection of its own (a ServletConnection) in the order they were made, checks each reply and
// inserts its bytes into the store the request named. A 404 and every transport failure (TLS
// included) are raised; they reach the ErrorSink, and the manager then closes its connection and
// sends nothing more. A reply is read as it arrives and may not grow past what its request can
// bring, come in a content encoding, stall, or arrive too slowly on average: a servlet that does
// is refused. A request whose data has all arrived by the time its turn comes is not sent.
class DownloadManager : public QObject, private ServletConnection::Receiver {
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

    // The most bytes a reply's body can legitimately hold, given the bytes its request's ranges
    // name and what has arrived of it (an index reply's bound follows from its event count once
    // that has arrived).
    static qint64 legitimateReplySize(RequestType type, qint64 requestedBytes,
                                      const QByteArray& bodySoFar);

    // The authorities of ssl, when it names any, replace the system's for the servlet's
    // certificate (tests hand theirs this way); the product passes the default configuration.
    DownloadManager(const QString& url, const QString& proxyHost, int proxyPort,
                    const StreamingTimings& timings = {},
                    const QSslConfiguration& ssl = QSslConfiguration::defaultConfiguration());
    ~DownloadManager() override;

    int getEventIndex(DataStore* indexStore);
    int getEventData(DataStore* eventStore, std::vector<IndexEntry*> events);
    // More ranges or bytes than one request can carry go out as several requests; the id is the
    // last's.
    int getMediaData(DataStore* mediaStore, std::vector<Range> ranges);
    // Whether the request is still queued or its reply still arriving.
    bool isPending(int id) const;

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
    void slotResponseHeaderReceived(const ServletConnection::Head& head);

private:
    struct RequestRecord {
        RequestType type = REQUEST_EVENT_INDEX;
        DataStore* receiver = nullptr;
        std::vector<Range> ranges;
        QByteArray body;
    };

    ServletConnection::Settings connectionSettings(const QString& proxyHost, int proxyPort,
                                                   const QSslConfiguration& ssl) const;
    QByteArray requestHead(RequestType type) const;
    int enqueue(RequestRecord record);
    void sendNext();
    bool hasArrived(const RequestRecord& record) const;
    void announceLater(int id);
    bool acceptHead(const ServletConnection::Head& head) override;
    bool acceptBody(const char* bytes, std::size_t size) override;
    void replyEnded(ServletConnection::End end, const QString& transportError) override;
    void finishReply(bool transportFailure);
    qint64 replyBound() const;
    void watchReply();
    void checkReplyProgress();
    bool noteRefusal(const char* reason, const QString& text);
    void refuseNow(const char* reason, const QString& text);
    void raiseRefusal();
    void fail();

    QString m_url;
    bool m_got404 = false;
    QString m_reasonPhrase;
    bool m_destroying = false;
    bool m_failed = false;
    std::map<int, RequestRecord> m_requests;
    QByteArray m_requestPrefix;
    StreamingTimings m_timings;
    std::unique_ptr<ServletConnection> m_connection;
    std::deque<int> m_queue;
    int m_nextId = 1;
    int m_replyId = 0; // the request whose reply is arriving, 0 for none
    // Its type and the bytes its ranges name, taken when it is sent: its bound is checked at
    // every piece of its reply, and a request may name 65,535 ranges.
    RequestType m_replyType = REQUEST_EVENT_INDEX;
    qint64 m_replyRangeBytes = 0;
    QElapsedTimer m_replySent;
    QTimer* m_replyWatch;
    QByteArray m_replyBody;
    QString m_errorText;
    // Why the reply in flight was refused, for when its end is reported.
    const char* m_refusalReason = nullptr;
    QString m_refusalText;
};
