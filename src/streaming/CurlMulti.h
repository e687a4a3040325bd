#pragma once

#include <QObject>
#include <QPointer>

#include <curl/curl.h>

#include <functional>
#include <map>

class QSocketNotifier;
class QTimer;

// libcurl's multi interface driven by this thread's event loop: curl names the sockets to watch
// and when to wake it (its socket and timer callbacks); socket notifiers and one timer hand it
// what happened. Every transfer, and every callback of a transfer, runs on this thread inside
// curl_multi_socket_action. A finished transfer is reported outside curl's calls, so the report
// may add, remove or end transfers, and may destroy this object.
class CurlMulti : public QObject {
    Q_OBJECT

public:
    using Finished = std::function<void(CURL* easy, CURLcode result)>;

    explicit CurlMulti(Finished finished);
    ~CurlMulti() override;

    // Keeps at most this many connections open for reuse.
    void setMaxConnections(long connections);
    void add(CURL* easy);
    // Ends the transfer if it runs; a transfer ended this way is not reported.
    void remove(CURL* easy);
    // Ends every transfer and closes every connection; nothing is driven any more.
    void close();

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    QSocketNotifier* notifier(curl_socket_t socket, bool forWriting);
    void drive(curl_socket_t socket, int events);
    void reportFinished();

    CURLM* m_multi;
    Finished m_finished;
    QTimer* m_timer;
    std::map<curl_socket_t, Watch> m_watches;
};
