#pragma once

#include "FuzzInput.h"

#include "archive/DataBuffer.h"
#include "archive/IndexEntry.h"

#include <QByteArray>

#include <vector>

// A sequence of events made from a fuzz input, for targets that dispatch events without loading
// a recording. The input holds the media data (its length, 3 bytes, then its bytes), then events
// until it ends. Each event is:
// - its type: the low 6 bits; with bit 6 set, a byte follows that cuts the record to at most
//   that many bytes;
// - its time after the event before, in tenths of a second (1 byte);
// - how many events later the event that supersedes it comes (1 byte, 0 for none);
// - its record, field by field in the layout of its type, each field as the record holds it
//   (strings up to their NUL, string lists as many strings as their counting field says, up to
//   kMaxListedStrings), except that a field that runs to the end of the record is preceded by its
//   length (2 bytes). A type without a layout takes a length byte and that many bytes.
// Mutations so land in fields, and the records stay well formed unless the input cuts them.
class EventSequence {
public:
    struct Event {
        IndexEntry entry;
        DataBuffer record;
    };

    static constexpr unsigned kMaxListedStrings = 64;

    explicit EventSequence(FuzzInput& input);

    const QByteArray& media() const { return m_media; }
    const std::vector<Event>& events() const { return m_events; }

    // The input that makes the given events (in order, with their records whole) and media. An
    // event whose record does not lay out in its type's layout is left out.
    static QByteArray encode(const std::vector<Event>& events, const QByteArray& media);

private:
    static DataBuffer recordFrom(int type, FuzzInput& input);

    QByteArray m_media;
    std::vector<Event> m_events;
};
