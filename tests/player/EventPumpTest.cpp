#include "player/EventPump.h"

#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "RecordingWriter.h"

#include "archive/IndexEntry.h"
#include "events/EventType.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Events at 0, 2, 4, 6 and 8 s; the one at 2 s is superseded by the one at 4 s, the one at 6 s
// names no entry and the one at 8 s an earlier one.
RecordingWriter recording() {
    const QByteArray record = EventRecordEncoder::slides10(0);
    RecordingWriter writer;
    writer.addEvent(0.0, EventType::SLIDES_10, record);
    writer.addEvent(2.0, EventType::SLIDES_10, record, 2);
    writer.addEvent(4.0, EventType::SLIDES_12, EventRecordEncoder::slides12(0, 0));
    writer.addEvent(6.0, EventType::SLIDES_10, record, 0xFFFFFF);
    writer.addEvent(8.0, EventType::SLIDES_10, record, 1);
    return writer;
}

struct Pump {
    Pump()
        : archive(recording()), pump(archive, [this](const IndexEntry& entry, EventData&) {
              dispatched.push_back(entry.eventNum);
          }) {
        pump.setLastAvailable(archive.getNumEvents());
    }
    FakeArchive archive;
    std::vector<unsigned> dispatched;
    EventPump pump;
};

TEST(EventPump, ReplaysWhatIsInForceAtEachPosition) {
    struct Step {
        double position;
        bool backwards;
        std::vector<unsigned> dispatched; // since the previous step
    };
    const Step steps[] = {
        {0.0, false, {0}}, {1.9, false, {}},    {2.0, false, {1}},       {3.0, false, {}},
        {4.0, false, {2}}, {6.0, false, {3}},   {8.0, false, {4}},       {4.5, true, {0, 2}},
        {4.5, false, {}},  {3.0, true, {0, 1}}, {9.0, false, {2, 3, 4}},
    };
    Pump p;
    for (const Step& step : steps) {
        p.dispatched.clear();
        EXPECT_EQ(p.pump.setPosition(step.position), step.backwards) << step.position;
        EXPECT_TRUE(p.pump.dispatchDueEvents()) << step.position;
        EXPECT_EQ(p.dispatched, step.dispatched) << step.position;
    }
}

// A jump far ahead skips what a due successor ends, without reading its record.
TEST(EventPump, AJumpAheadSkipsSupersededEntriesUnread) {
    Pump p;
    p.pump.setPosition(10.0);
    EXPECT_TRUE(p.pump.dispatchDueEvents());
    EXPECT_EQ(p.dispatched, (std::vector<unsigned>{0, 2, 3, 4}));
    EXPECT_EQ(p.archive.eventReads(), 4);
}

// While streaming, the pump stops right after the last available entry, even when the next one
// is due, and goes on once more is available.
TEST(EventPump, StopsAtTheLastAvailableEntry) {
    Pump p;
    p.pump.setLastAvailable(2);
    p.pump.setPosition(10.0);
    EXPECT_FALSE(p.pump.dispatchDueEvents());
    EXPECT_EQ(p.dispatched, (std::vector<unsigned>{0, 2}));
    EXPECT_EQ(p.pump.lastDispatched(), 2);
    EXPECT_FALSE(p.pump.dispatchDueEvents());

    p.pump.setLastAvailable(4);
    EXPECT_FALSE(p.pump.dispatchDueEvents());
    EXPECT_EQ(p.dispatched, (std::vector<unsigned>{0, 2, 3, 4}));
}

// A record that is not there consumes its entry and ends the pass; the next pass goes on after it.
TEST(EventPump, MissingRecordIsConsumedAndEndsThePass) {
    Pump p;
    p.pump.setPosition(0.0);
    p.pump.dispatchDueEvents();
    p.archive.setAvailableEvents(1);
    p.pump.setPosition(6.0);
    EXPECT_TRUE(p.pump.dispatchDueEvents());
    EXPECT_EQ(p.dispatched, (std::vector<unsigned>{0}));
    EXPECT_EQ(p.pump.lastDispatched(), 2);
    p.archive.setAvailableEvents(10);
    p.pump.dispatchDueEvents();
    EXPECT_EQ(p.dispatched, (std::vector<unsigned>{0, 3})); // 1 superseded, 2 consumed
}

TEST(EventPump, AResetReplaysFromTheFirstEntry) {
    Pump p;
    p.pump.setPosition(4.0);
    p.pump.dispatchDueEvents();
    p.dispatched.clear();
    p.pump.reset();
    EXPECT_TRUE(p.pump.dispatchDueEvents());
    EXPECT_EQ(p.dispatched, (std::vector<unsigned>{0, 2}));
}

} // namespace
