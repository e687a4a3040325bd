#include "streaming/CurlMulti.h"

#include "archive/Assert.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace {

void initialiseCurlOnce() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    OMBREVIA_ASSERT(initialised == CURLE_OK);
}

// A notifier of a socket curl no longer watches is switched off at once but deleted only once
// control is back in the event loop: curl may drop a socket from inside the notifier's own signal.
void retire(QSocketNotifier*& notifier) {
    if (notifier != nullptr) {
        notifier->setEnabled(false);
        notifier->deleteLater();
        notifier = nullptr;
    }
}

} // namespace

CurlMulti::CurlMulti(Finished finished)
    : m_multi((initialiseCurlOnce(), curl_multi_init())), m_finished(std::move(finished)),
      m_timer(new QTimer(this)) {
    OMBREVIA_ASSERT(m_multi != nullptr);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti() {
    close();
}

void CurlMulti::setMaxConnections(long connections) {
    curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, connections);
    curl_multi_setopt(m_multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, connections);
}

void CurlMulti::add(CURL* easy) {
    if (m_multi != nullptr) {
        curl_multi_add_handle(m_multi, easy);
    }
}

void CurlMulti::remove(CURL* easy) {
    if (m_multi != nullptr) {
        curl_multi_remove_handle(m_multi, easy);
    }
}

// The easy handles must have been removed; curl closes the connections it keeps, telling the
// socket callback, which is still in place.
void CurlMulti::close() {
    if (m_multi == nullptr) {
        return;
    }
    curl_multi_cleanup(m_multi);
    m_multi = nullptr;
    m_timer->stop();
    for (auto& [socket, watch] : m_watches) {
        retire(watch.read);
        retire(watch.write);
    }
    m_watches.clear();
}

int CurlMulti::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto* multi = static_cast<CurlMulti*>(self);
    if (what == CURL_POLL_REMOVE) {
        multi->unwatch(socket);
    } else {
        multi->watch(socket, what);
    }
    return 0;
}

// Curl asks to be woken after timeoutMs (at once for 0), or never for -1. It is woken from the
// event loop, never from inside this callback.
int CurlMulti::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* multi = static_cast<CurlMulti*>(self);
    if (timeoutMs < 0) {
        multi->m_timer->stop();
    } else {
        multi->m_timer->start(static_cast<int>(std::min<long>(timeoutMs, 0x7FFFFFFF)));
    }
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what) {
    const bool reading = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool writing = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    notifier(socket, false)->setEnabled(reading);
    notifier(socket, true)->setEnabled(writing);
}

void CurlMulti::unwatch(curl_socket_t socket) {
    const auto found = m_watches.find(socket);
    if (found != m_watches.end()) {
        retire(found->second.read);
        retire(found->second.write);
        m_watches.erase(found);
    }
}

QSocketNotifier* CurlMulti::notifier(curl_socket_t socket, bool forWriting) {
    Watch& watch = m_watches[socket];
    QSocketNotifier*& notifier = forWriting ? watch.write : watch.read;
    if (notifier == nullptr) {
        notifier = new QSocketNotifier(
            socket, forWriting ? QSocketNotifier::Write : QSocketNotifier::Read, this);
        notifier->setEnabled(false);
        const int events = forWriting ? CURL_CSELECT_OUT : CURL_CSELECT_IN;
        connect(notifier, &QSocketNotifier::activated, this,
                [this, socket, events] { drive(socket, events); });
    }
    return notifier;
}

void CurlMulti::drive(curl_socket_t socket, int events) {
    if (m_multi == nullptr) {
        return;
    }
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    reportFinished();
}

// Each report may end this object or close it, so the loop checks before it goes on.
void CurlMulti::reportFinished() {
    const QPointer<CurlMulti> alive(this);
    int waiting = 0;
    while (alive && m_multi != nullptr) {
        const CURLMsg* message = curl_multi_info_read(m_multi, &waiting);
        if (message == nullptr) {
            return;
        }
        if (message->msg == CURLMSG_DONE) {
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            const Finished finished = m_finished; // outlives this object, should the report end it
            finished(easy, result);
        }
    }
}
