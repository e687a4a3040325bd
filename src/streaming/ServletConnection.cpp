/*
 * Drives one libcurl easy handle through a CurlMulti limited to one connection. post() resets the
 * state of the reply and adds the handle; libcurl then calls the static Callbacks, which pass head
 * lines to takeHeadLine, body chunks to takeBody and wire sizes to noteBodyOnTheWire. When the
 * multi reports the transfer done, finished() removes the handle and tells the receiver how it
 * ended. A refusal is kept in m_refusal and takes effect when a data callback returns a short
 * count or the progress callback returns nonzero, either of which makes libcurl abort the
 * transfer.
 */
#include "streaming/ServletConnection.h"

#include "archive/Assert.h"
#include "streaming/CurlMulti.h"

#include <curl/curl.h>

namespace {

QByteArray withoutLineEnd(QByteArray line) {
    // Strips every trailing CR and LF, so "Date: x\r\n" becomes "Date: x".
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return line;
}

QByteArray authoritiesPem(const QList<QSslCertificate>& authorities) {
    QByteArray pem;
    // Concatenates the PEM text of each certificate into one bundle.
    for (const QSslCertificate& authority : authorities) {
        pem += authority.toPem();
    }
    return pem;
}

} // namespace

struct ServletConnection::Callbacks {
    static size_t header(char* data, size_t size, size_t count, void* self) {
        const size_t length = size * count;
        // Returning anything but the length makes libcurl fail the transfer; 0 is returned to
        // refuse.
        return static_cast<ServletConnection*>(self)->takeHeadLine(
                   QByteArray(data, static_cast<qsizetype>(length)))
                   ? length
                   : 0;
    }

    static size_t body(char* data, size_t size, size_t count, void* self) {
        const size_t length = size * count;
        return static_cast<ServletConnection*>(self)->takeBody(data, length) ? length : 0;
    }

    // The debug callback is how the body's bytes are seen as they arrive on the wire, before
    // curl takes chunks apart: framing included.
    static int wire(CURL*, curl_infotype type, char*, size_t size, void* self) {
        // Headers and outgoing data arrive under other types and are not counted.
        if (type == CURLINFO_DATA_IN) {
            static_cast<ServletConnection*>(self)->noteBodyOnTheWire(size);
        }
        return 0;
    }

    // Curl calls it after every read: where a transfer refused outside the body's callback ends.
    static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero answer makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
        return static_cast<ServletConnection*>(self)->refused() ? 1 : 0;
    }
};

QByteArray ServletConnection::Head::value(const QByteArray& name) const {
    for (const auto& [fieldName, fieldValue] : fields) {
        // A linear scan, so with repeated fields the first one wins.
        if (fieldName.compare(name, Qt::CaseInsensitive) == 0) {
            return fieldValue;
        }
    }
    return {};
}

QString ServletConnection::Head::text() const {
    // Always written as HTTP/1.1 whatever version the reply gave, with fields joined by CRLF and
    // no closing empty line: "HTTP/1.1 200 OK\r\nContent-Type: x".
    QString text = QStringLiteral("HTTP/1.1 %1 %2").arg(status).arg(QString::fromLatin1(reason));
    for (const auto& [name, value] : fields) {
        text += QStringLiteral("\r\n") + QString::fromLatin1(name + ": " + value);
    }
    return text;
}

ServletConnection::ServletConnection(const Settings& settings)
    : m_multi(std::make_unique<CurlMulti>(
          [this](CURL*, CURLcode result) { finished(static_cast<int>(result)); })),
      m_easy(curl_easy_init()) {
    // libcurl writes up to CURL_ERROR_SIZE bytes into the error buffer, so m_error must hold at
    // least that many.
    static_assert(CURL_ERROR_SIZE <= std::tuple_size_v<decltype(m_error)>);
    OMBREVIA_ASSERT(m_easy != nullptr);
    // One connection, so successive exchanges reuse the same kept-alive connection.
    m_multi->setMaxConnections(1);
    configure(settings);
}

ServletConnection::~ServletConnection() {
    // close removes the handle from the multi before the handle is freed; the header list is freed
    // last because the handle points at it.
    close();
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headerFields);
}

void ServletConnection::configure(const Settings& settings) {
    for (const QByteArray& field : settings.headerFields) {
        // curl_slist_append copies each string, so the settings need not outlive this call.
        m_headerFields = curl_slist_append(m_headerFields, field.constData());
    }
    // Without this, curl would hold a large body back until the server's 100 Continue.
    m_headerFields = curl_slist_append(m_headerFields, "Expect:");
    curl_easy_setopt(m_easy, CURLOPT_URL, settings.url.constData());
    // This target is sent in the request line in place of the URL's path.
    curl_easy_setopt(m_easy, CURLOPT_REQUEST_TARGET, settings.target.constData());
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerFields);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(m_easy, CURLOPT_PROXY, settings.proxy.constData());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.authorities.isEmpty()) {
        QByteArray pem = authoritiesPem(settings.authorities);
        // CURL_BLOB_COPY makes libcurl copy the bytes, so pem may go out of scope at the end of
        // the block.
        curl_blob blob{pem.data(), static_cast<size_t>(pem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(m_easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // The buffer lies inside this object, which must outlive the handle's transfers.
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error.data());
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Callbacks::header);
    // Each callback receives this as its user pointer and casts it back.
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Callbacks::body);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    // libcurl calls the debug function only while verbose output is on.
    curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_easy, CURLOPT_DEBUGFUNCTION, &Callbacks::wire);
    curl_easy_setopt(m_easy, CURLOPT_DEBUGDATA, this);
    // The transfer-info callback is called only while progress reporting is on.
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &Callbacks::progress);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
}

void ServletConnection::post(const QByteArray& body, Receiver* receiver) {
    OMBREVIA_ASSERT(m_receiver == nullptr);
    m_receiver = receiver;
    m_head = Head();
    m_headDone = false;
    m_headLines = 0;
    m_headBytes = 0;
    m_bodyBytes = 0;
    m_bodyWireBytes = 0;
    m_refusal = End::Complete;
    // Cleared so that no stale text is reported; finished falls back to curl_easy_strerror when it
    // is empty.
    m_error[0] = '\0';
    // Started here so msSinceArrival counts from the request until the first byte.
    m_sinceArrival.start();
    // libcurl points at body's bytes without copying them; the explicit size sends bytes past any
    // zero byte too.
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{body.size()});
    m_multi->add(m_easy);
}

// Curl closes the connection of a transfer removed before its end.
void ServletConnection::abort() {
    if (m_receiver != nullptr) {
        // Cleared first, so takeBody and finished find no receiver for this exchange.
        m_receiver = nullptr;
        m_multi->remove(m_easy);
    }
}

void ServletConnection::close() {
    abort();
    m_multi->close();
}

// One line of a head: a status line, a field, or the empty line that ends a head. Lines after
// the final head are trailers, counted and ignored.
bool ServletConnection::takeHeadLine(QByteArray line) {
    m_sinceArrival.start();
    ++m_headLines;
    m_headBytes += line.size();
    // Checked before the m_headDone test so trailers count too: the 1001st line is refused.
    if (m_headLines > kMaxHeadLines || m_headBytes > kMaxHeadBytes) {
        m_refusal = End::HeadTooLarge;
        return false;
    }
    if (m_headDone) {
        return true;
    }
    line = withoutLineEnd(std::move(line));
    // A status line starts a new head, dropping what an earlier informational head gathered.
    if (line.startsWith("HTTP/")) {
        m_head = Head();
        const qsizetype codeAt = line.indexOf(' ');
        const qsizetype reasonAt = codeAt < 0 ? -1 : line.indexOf(' ', codeAt + 1);
        // "HTTP/1.1 404 Not Found" gives codeAt 8, reasonAt 12, status 404 and reason "Not Found";
        // "HTTP/1.1 200" has no second space, so mid takes the rest and gives 200 with an empty
        // reason.
        m_head.status = codeAt < 0 ? 0 : line.mid(codeAt + 1, reasonAt - codeAt - 1).toInt();
        m_head.reason = reasonAt < 0 ? QByteArray("") : line.mid(reasonAt + 1);
        return true;
    }
    if (line.isEmpty()) {
        return endHeadBlock();
    }
    const qsizetype colon = line.indexOf(':');
    // A line with no colon, or one that starts with a colon, is dropped.
    if (colon > 0) {
        m_head.fields.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return true;
}

// An informational head is skipped; the final one goes to the receiver.
bool ServletConnection::endHeadBlock() {
    // A 1xx head such as 100 Continue is cleared, and reading goes on to the next head.
    if (m_head.status >= 100 && m_head.status < 200) {
        m_head = Head();
        return true;
    }
    m_headDone = true;
    // With no receiver, as after abort, the reply is refused as well.
    if (m_receiver == nullptr || !m_receiver->acceptHead(m_head)) {
        m_refusal = End::Refused;
        return false;
    }
    return true;
}

bool ServletConnection::takeBody(const char* bytes, std::size_t size) {
    // Once refused, every later chunk is refused too.
    if (refused() || m_receiver == nullptr) {
        return false;
    }
    // Counted before the receiver is asked, so the framing check includes every byte handed over.
    m_bodyBytes += static_cast<qint64>(size);
    if (!m_receiver->acceptBody(bytes, size)) {
        m_refusal = End::Refused;
        return false;
    }
    return true;
}

// Framing is what the body's bytes on the wire hold beyond the body itself.
void ServletConnection::noteBodyOnTheWire(std::size_t size) {
    m_sinceArrival.start();
    m_bodyWireBytes += static_cast<qint64>(size);
    // 1000 body bytes that took 1100 on the wire give a framing of 100, against a limit of 8 *
    // 1000 + 65536 = 73536.
    const qint64 framing = m_bodyWireBytes - m_bodyBytes;
    // Only the first refusal is kept; it takes effect at the next progress callback.
    if (!refused() && framing > kFramingBytesPerBodyByte * m_bodyBytes + kFramingSlackBytes) {
        m_refusal = End::FramingTooLarge;
    }
}

void ServletConnection::finished(int curlResult) {
    // Taken and cleared, and the handle removed, before the report, so replyEnded can post again
    // without tripping post's assert.
    Receiver* receiver = std::exchange(m_receiver, nullptr);
    m_multi->remove(m_easy);
    if (receiver == nullptr) {
        return;
    }
    End end = m_refusal;
    // A recorded refusal wins over libcurl's result, which is an error code for any refused
    // transfer.
    if (end == End::Complete && curlResult != CURLE_OK) {
        end = End::TransportFailure;
    }
    const QString error = QString::fromUtf8(
        m_error[0] != '\0' ? m_error.data()
                           : curl_easy_strerror(static_cast<CURLcode>(curlResult)));
    // Only a transport failure carries error text.
    receiver->replyEnded(end, end == End::TransportFailure ? error : QString());
}
