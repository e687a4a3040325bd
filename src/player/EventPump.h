#pragma once

#include <functional>

class Archive;
class EventData;
struct IndexEntry;

// Replays a recording's events by position: every index entry whose time has come is handed,
// in index order and with its record, to the dispatcher. An entry whose successor (the entry it
// is superseded by) is already due is skipped without reading its record, so a jump far into
// the recording dispatches only what is still in force there. Moving backwards starts the
// replay again from the first entry.
class EventPump {
public:
    using Dispatch = std::function<void(const IndexEntry& entry, EventData& event)>;

    // Dispatches to the event handlers.
    explicit EventPump(Archive& archive);
    EventPump(Archive& archive, Dispatch dispatch);

    // Moves the position; true when it moved backwards, and the replay starts again from the
    // first entry. Dispatches nothing.
    bool setPosition(double seconds);
    // Consumes the due entries; false when it stopped because every entry up to the last
    // available one has been consumed, true otherwise.
    bool dispatchDueEvents();
    // The next pass starts again from the first entry.
    void reset() { m_lastDispatched = -1; }
    // The pump never consumes an entry numbered above this.
    void setLastAvailable(int eventNum) { m_lastAvailable = eventNum; }

    double position() const { return m_position; }
    int lastDispatched() const { return m_lastDispatched; }
    int lastAvailable() const { return m_lastAvailable; }

private:
    bool isSupersededAtPosition(const IndexEntry& entry) const;

    Archive& m_archive;
    Dispatch m_dispatch;
    double m_position = 0.0;
    int m_lastDispatched = -1;
    int m_lastAvailable = -1;
};
