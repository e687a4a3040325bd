/*
 * Tests EventHandlerManager, which keeps one handler per event type code and calls a handler's
 * defineFields when it is registered. At dispatch it passes the index entry and the EventData,
 * with its archive, to the handler registered for the event's type. A handler whose fields were
 * not defined is skipped, an error raised by a handler reaches the caller unchanged, and resetAll
 * calls reset on the handlers in ascending type order. ContentShowProbe stands in for a real
 * handler and notes what reaches it, while RouterTest wraps encoded records in EventData over a
 * FakeArchive.
 */
#include "EventRecordEncoder.h"
#include "FakeArchive.h"

#include "archive/IndexEntry.h"
#include "events/EventData.h"
#include "events/EventHandler.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "events/RecordFields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// A handler of content-show records that notes what reaches it.
class ContentShowProbe : public EventHandler {
public:
    // The log and name record the order of reset calls, and fieldsUsable is what defineFields
    // reports, so a test can make registration fail.
    explicit ContentShowProbe(std::vector<QString>* log = nullptr, QString name = QString(),
                              bool fieldsUsable = true)
        : m_log(log), m_name(std::move(name)), m_fieldsUsable(fieldsUsable) {}

    // Counts calls so tests can see how often registration asks for the layout.
    bool defineFields() override {
        ++defineCalls;
        EventType::declareFields(EventType::CONTENT_SHOW, m_fields);
        return m_fieldsUsable;
    }

    void handleEvent(const IndexEntry* entry, EventData* eventData) override {
        // Attaching the event's buffer forces a fresh layout for each event, so a record too short
        // for ContentId raises from the following read.
        m_fields.setData(eventData->data());
        unsigned short contentId = 0;
        m_fields.getUint(ContentShowField::ContentId, contentId);
        handled.push_back({entry, eventData->archive(), contentId});
    }

    void reset() override {
        if (m_log != nullptr) {
            m_log->push_back(m_name);
        }
    }

    struct Handled {
        const IndexEntry* entry;
        Archive* archive;
        unsigned short contentId;
    };
    std::vector<Handled> handled;
    int defineCalls = 0;

private:
    std::vector<QString>* m_log;
    QString m_name;
    bool m_fieldsUsable;
};

class RouterTest : public testing::Test {
protected:
    // EventData copies the record's bytes, so the QByteArray does not have to outlive the call.
    void dispatch(int type, const QByteArray& record, const IndexEntry* entry = nullptr) {
        EventData event(type, static_cast<unsigned>(record.size()),
                        reinterpret_cast<const unsigned char*>(record.constData()), archive);
        router.dispatch(entry, &event);
    }

    // Each test gets its own manager, so registrations never carry over between tests the way they
    // would on the process-wide instance.
    EventHandlerManager router;
    FakeArchive recording;
    Archive* archive = &recording;
};

TEST_F(RouterTest, HandsEachEventToTheHandlerOfItsType) {
    ContentShowProbe shows;
    ContentShowProbe others;
    router.registerHandler(EventType::CONTENT_SHOW, &shows);
    router.registerHandler(EventType::SLIDE_SHOW, &others);

    IndexEntry entry;
    entry.eventNum = 4;
    dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(0x8002), &entry);

    ASSERT_EQ(shows.handled.size(), 1u);
    EXPECT_EQ(shows.handled[0].entry, &entry);
    EXPECT_EQ(shows.handled[0].archive, archive);
    EXPECT_EQ(shows.handled[0].contentId, 0x8002);
    EXPECT_TRUE(others.handled.empty());
}

TEST_F(RouterTest, IgnoresCodesWithoutAHandler) {
    ContentShowProbe probe;
    // None of the dispatched codes has a handler, including -1 and 64, so each event is dropped
    // without reaching the probe.
    for (int code : {1, 6, 8, 13, 29}) {
        router.registerHandler(code, &probe);
    }
    for (int code : {0, 14, 19, 63, 64, -1}) {
        dispatch(code, EventRecordEncoder::contentShow(1));
    }
    EXPECT_TRUE(probe.handled.empty());
}

// Registering again under a type replaces the earlier handler. defineFields runs once per handler,
// because a handler whose fields are already defined is not asked again, even under a second type.
TEST_F(RouterTest, RegistrationReplacesAndDefinesFieldsOnce) {
    ContentShowProbe first;
    ContentShowProbe second;
    router.registerHandler(EventType::CONTENT_SHOW, &first);
    router.registerHandler(EventType::CONTENT_SHOW, &second);
    router.registerHandler(EventType::CONTENT_SHOW, &second);
    router.registerHandler(EventType::CONTENT_DEALLOCATE, &second);

    dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(7));
    EXPECT_TRUE(first.handled.empty());
    ASSERT_EQ(second.handled.size(), 1u);
    EXPECT_EQ(first.defineCalls, 1);
    EXPECT_EQ(second.defineCalls, 1);
    EXPECT_TRUE(second.fieldsDefined());
}

TEST_F(RouterTest, UnregisteringRemovesOnlyTheHandlerRegisteredUnderTheType) {
    ContentShowProbe first;
    ContentShowProbe second;
    router.registerHandler(EventType::CONTENT_SHOW, &first);
    router.registerHandler(EventType::CONTENT_SHOW, &second);
    // Unregistering a handler that no longer sits under the type leaves the current handler in
    // place.
    router.unregisterHandler(EventType::CONTENT_SHOW, &first);
    dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(7));
    EXPECT_EQ(second.handled.size(), 1u);

    router.unregisterHandler(EventType::CONTENT_SHOW, &second);
    dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(7));
    EXPECT_EQ(second.handled.size(), 1u);
    EXPECT_TRUE(first.handled.empty());
}

TEST_F(RouterTest, SkipsAHandlerWhoseFieldsAreNotDefined) {
    ContentShowProbe unusable(nullptr, QString(), false);
    router.registerHandler(EventType::CONTENT_SHOW, &unusable);
    // A handler whose defineFields returns false is asked again at each registration (two calls
    // here) and never receives events.
    router.registerHandler(EventType::CONTENT_SHOW, &unusable);
    dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(7));
    EXPECT_TRUE(unusable.handled.empty());
    EXPECT_FALSE(unusable.fieldsDefined());
    EXPECT_EQ(unusable.defineCalls, 2);
}

TEST_F(RouterTest, ResetsEveryHandlerInAscendingTypeOrder) {
    // Resetting with nothing registered must not fail.
    router.resetAll();

    std::vector<QString> log;
    ContentShowProbe last(&log, "29");
    ContentShowProbe first(&log, "1");
    ContentShowProbe middle(&log, "15");
    // The handlers are registered out of order, so the log shows resetAll walking the type codes
    // upward.
    router.registerHandler(29, &last);
    router.registerHandler(1, &first);
    router.registerHandler(15, &middle);
    router.resetAll();
    EXPECT_EQ(log, (std::vector<QString>{"1", "15", "29"}));
}

// A record the handler cannot read ends the dispatch with the reader's error, untouched.
TEST_F(RouterTest, HandlerErrorsPassThrough) {
    ContentShowProbe probe;
    router.registerHandler(EventType::CONTENT_SHOW, &probe);
    // A one-byte record and an empty one both fail layout at field 0 of the content-show layout.
    EXPECT_THAT([&] { dispatch(EventType::CONTENT_SHOW, QByteArray::fromHex("01")); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("layoutFields(): field 0 does not fit in the record.")));
    EXPECT_THAT([&] { dispatch(EventType::CONTENT_SHOW, QByteArray()); },
                ThrowsMessage<std::runtime_error>(
                    StrEq("layoutFields(): field 0 does not fit in the record.")));
    EXPECT_TRUE(probe.handled.empty());
}

TEST(EventHandlerManager, OneProcessWideInstance) {
    EventHandlerManager* router = EventHandlerManager::instance();
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(EventHandlerManager::instance(), router);
    // Two zero bytes with a null entry and archive; the shared instance must dispatch them without
    // raising.
    EventData event(EventType::CONTENT_SHOW, 2, nullptr, nullptr);
    router->dispatch(nullptr, &event);
}

TEST(EventData, HoldsTypeRecordAndArchive) {
    const unsigned char bytes[] = {1, 2, 3};
    FakeArchive recording;
    Archive* archive = &recording;
    EventData copied(EventType::APPSHARE_RESET, 3, bytes, archive);
    EXPECT_EQ(copied.type(), EventType::APPSHARE_RESET);
    EXPECT_EQ(copied.archive(), archive);
    ASSERT_EQ(copied.data()->size(), 3u);
    // The bytes are copied into the event's own buffer rather than referenced.
    EXPECT_NE(copied.data()->data(), bytes);
    EXPECT_EQ((*copied.data())[2], 3);

    // A record for the caller to fill starts out zeroed, never with stale memory.
    EventData toFill(EventType::AUDIO_STREAM, 5, nullptr, nullptr);
    ASSERT_EQ(toFill.data()->size(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ((*toFill.data())[i], 0);
    }
    EventData empty(EventType::AUDIO_STREAM, 0, nullptr, nullptr);
    EXPECT_EQ(empty.data()->size(), 0u);
}

TEST(EventHandlerDeathTest, InvariantsAreAssertions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct ViewerHandler : EventHandler {
        // The base constructor asserts its viewer, so a null one dies.
        explicit ViewerHandler(Viewer* viewer) : EventHandler(viewer) {}
        bool defineFields() override { return true; }
        void handleEvent(const IndexEntry*, EventData*) override {}
    };
    EXPECT_DEATH(ViewerHandler handler(nullptr), "Assertion failed: m_viewer");
    // Dispatch asserts its EventData, and the pattern also pins the source file of that assertion.
    EXPECT_DEATH(EventHandlerManager().dispatch(nullptr, nullptr),
                 "Assertion failed: eventData != NULL, file .*EventHandlerManager.cpp");
}

} // namespace
