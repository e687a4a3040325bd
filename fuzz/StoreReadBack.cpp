/*
 * Reads each inclusive range that the store reports as available into an in-memory buffer, and
 * fails the run unless both the returned count and the buffer's size equal the range's length.
 */
#include "StoreReadBack.h"

#include "FuzzEnvironment.h"

#include "archive/DataStore.h"

#include <QBuffer>
#include <QByteArray>

void checkRangesReadBack(DataStore& store,
                         const std::vector<std::pair<unsigned, unsigned>>& ranges) {
    for (const auto& [first, last] : ranges) {
        // Both bounds are inclusive: the range (10, 12) gives 3 bytes.
        const unsigned length = last - first + 1;
        if (!store.isAvailable(first, length)) {
            continue;
        }
        QByteArray bytes;
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        FUZZ_CHECK(store.read(first, length, &device) == static_cast<int>(length));
        FUZZ_CHECK(bytes.size() == static_cast<qsizetype>(length));
    }
}
