/*
 * Wraps the variants' readImpl and insertImpl with range bookkeeping. insert checks the range
 * against the stream's size under the data lock and stores it. It then records the stored part in
 * the available set under the range lock and emits dataAvailable. read copies out only ranges held
 * wholly in that set. isAvailable takes only the range lock, so it never waits for the data lock.
 */
#include "archive/DataStore.h"

#include <QIODevice>
#include <QMutexLocker>

#include <algorithm>

namespace {

// One past the last offset an interval can hold.
constexpr std::uint64_t kOffsetLimit = 0xFFFFFFFFull;

// Widened to 64 bits so that the sum cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives
// 0x100000010, which fails.
bool fitsInOffsets(unsigned offset, unsigned length) {
    return std::uint64_t{offset} + length <= kOffsetLimit;
}

void openFor(QIODevice* device, QIODevice::OpenModeFlag mode) {
    // A device already open in the wanted mode is used as it is, keeping its position; one open in
    // another mode is closed and reopened.
    if (device->openMode() & mode) {
        return;
    }
    if (device->isOpen()) {
        device->close();
    }
    device->open(mode);
}

} // namespace

DataStore::DataStore() : m_streamSize(kOffsetLimit) {
    setObjectName("datastore");
}

DataStore::~DataStore() = default;

bool DataStore::isAvailable(unsigned offset, unsigned length) {
    if (!fitsInOffsets(offset, length)) {
        return false;
    }
    QMutexLocker lock(&m_rangeMutex);
    // The set holds half-open intervals, so the end is offset + length.
    return m_available.contains(offset, offset + length);
}

int DataStore::read(unsigned offset, unsigned length, QIODevice* dst) {
    if (!isAvailable(offset, length)) {
        return 0;
    }
    openFor(dst, QIODevice::WriteOnly);
    QMutexLocker lock(&m_dataMutex);
    return readImpl(offset, length, dst);
}

void DataStore::insert(unsigned offset, unsigned length, QIODevice* src) {
    openFor(src, QIODevice::ReadOnly);
    unsigned stored = 0;
    {
        QMutexLocker lock(&m_dataMutex);
        if (const char* reason = refusal(offset, length)) {
            refuseInsert(offset, length, src, reason);
            return;
        }
        stored = insertImpl(offset, length, src);
    }
    {
        QMutexLocker lock(&m_rangeMutex);
        // Only the stored prefix becomes available, so a short store leaves the rest of the range
        // unavailable; a store of zero bytes still emits dataAvailable, with length 0.
        m_available.add(offset, offset + stored);
    }
    emit dataAvailable(offset, stored);
}

std::string DataStore::availableToString() {
    QMutexLocker lock(&m_rangeMutex);
    return m_available.toString();
}

void DataStore::setStreamSize(std::uint64_t size) {
    QMutexLocker lock(&m_dataMutex);
    // Capped at the offset limit, so even a larger size refuses ranges that end past 32 bits.
    m_streamSize = std::min(size, kOffsetLimit);
    m_streamSizeKnown = true;
}

bool DataStore::acceptsStartBeforeSizeIsKnown(unsigned) const {
    return true;
}

const char* DataStore::refusal(unsigned offset, unsigned length) const {
    if (std::uint64_t{offset} + length > m_streamSize) {
        return "reaches past the stream's end";
    }
    if (!m_streamSizeKnown && !acceptsStartBeforeSizeIsKnown(offset)) {
        return "starts beyond the bytes held while the stream's size is unknown";
    }
    return nullptr;
}

// The refused range's bytes are read past all the same, so that a caller taking several
// ranges from one device stays in step.
void DataStore::refuseInsert(unsigned offset, unsigned length, QIODevice* src, const char* reason) {
    qDebug("WARNING: DataStore::insert: range offset=%u, length=%u %s; dropped", offset, length,
           reason);
    src->skip(length);
}
