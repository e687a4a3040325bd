/*
 * Tests how Archive::ProgressCallback and an archive link to each other, using FakeArchive, and
 * tests Archive::getIndexEntry. RecordingCallback records every progress report, so a test can
 * count reports and check their values. The tests show that load links a callback that has no
 * archive yet, and that cancelling sends one report to the callback and marks the archive
 * cancelled. They also show that destroying either side, in either order, clears the link the
 * other holds.
 */
#include "archive/Archive.h"

#include "FakeArchive.h"
#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stores each progress report in calls, in order, and reports nothing else.
class RecordingCallback : public Archive::ProgressCallback {
public:
    void progress(int total, int done, std::string label) override {
        calls.push_back({total, done, label});
    }
    struct Call {
        int total;
        int done;
        std::string label;
    };
    std::vector<Call> calls;
};

TEST(ProgressCallback, StartsEmpty) {
    const RecordingCallback callback;
    EXPECT_EQ(callback.m_archive, nullptr);
    EXPECT_FALSE(callback.m_cancelled);
    EXPECT_FALSE(callback.m_error);
    EXPECT_FALSE(callback.m_newerMinorVersion);
    EXPECT_TRUE(callback.getErrorMessage().isEmpty());
}

// Cancelling makes one report with total 0, done 0 and an empty label. Clearing the flag
// afterwards leaves the archive cancelled and adds no report.
TEST(ProgressCallback, CancelReachesTheArchiveAndReportsOnce) {
    FakeArchive archive;
    RecordingCallback callback;
    archive.load(&callback, false);
    ASSERT_EQ(callback.m_archive, &archive);

    callback.setCancelled(true);
    EXPECT_TRUE(callback.m_cancelled);
    EXPECT_TRUE(archive.isCancelled());
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].total, 0);
    EXPECT_EQ(callback.calls[0].done, 0);
    EXPECT_TRUE(callback.calls[0].label.empty());

    callback.setCancelled(false);
    EXPECT_FALSE(callback.m_cancelled);
    EXPECT_TRUE(archive.isCancelled());
    EXPECT_EQ(callback.calls.size(), 1u);
}

// With no archive linked, cancelling still makes its one progress report.
TEST(ProgressCallback, CancelWithoutAnArchiveStillReports) {
    RecordingCallback callback;
    callback.setCancelled(true);
    EXPECT_EQ(callback.calls.size(), 1u);
}

// Clearing the error flag also empties the message, and the text passed along with false is not
// kept.
TEST(ProgressCallback, SetError) {
    RecordingCallback callback;
    callback.setError(true, "Recording is invalid.");
    EXPECT_TRUE(callback.m_error);
    EXPECT_EQ(callback.getErrorMessage(), "Recording is invalid.");
    callback.setError(false, "ignored");
    EXPECT_FALSE(callback.m_error);
    EXPECT_TRUE(callback.getErrorMessage().isEmpty());
}

// The first half destroys the archive before the callback. The second half destroys the callback
// first, and the archive must then accept and link a new callback.
TEST(ProgressCallback, ArchivePointerNeverDangles) {
    RecordingCallback callback;
    {
        FakeArchive archive;
        archive.load(&callback, false);
        EXPECT_EQ(callback.m_archive, &archive);
    }
    EXPECT_EQ(callback.m_archive, nullptr);
    callback.setCancelled(true); // must not touch the destroyed archive

    FakeArchive archive;
    {
        RecordingCallback shortLived;
        archive.load(&shortLived, false);
    }
    RecordingCallback next;
    archive.load(&next, false);
    EXPECT_EQ(next.m_archive, &archive);
}

// Two callbacks that reported loads of one archive both forget it when it is destroyed, and a
// callback destroyed first is forgotten by the archive.
TEST(ProgressCallback, ArchivePointerNeverDanglesWithSeveralCallbacks) {
    RecordingCallback first;
    RecordingCallback second;
    {
        FakeArchive archive;
        archive.load(&first, false);
        archive.load(&second, false);
        {
            RecordingCallback shortLived;
            archive.load(&shortLived, false);
        }
    }
    EXPECT_EQ(first.m_archive, nullptr);
    EXPECT_EQ(second.m_archive, nullptr);
    first.setCancelled(true); // must not touch the destroyed archive
    second.setCancelled(true);
}

// A callback that already holds an archive keeps it when a different archive loads with it.
TEST(ProgressCallback, KeepsAnArchiveItWasGiven) {
    FakeArchive first;
    FakeArchive second;
    RecordingCallback callback;
    callback.m_archive = &first;
    second.load(&callback, false);
    EXPECT_EQ(callback.m_archive, &first);
}

// An empty archive has no entry 0. With two recorded events, index 1 is the second event, with
// offset 3. Indexes past the last event give null, including the largest 32-bit value.
TEST(Archive, GetIndexEntry) {
    FakeArchive empty;
    EXPECT_EQ(empty.getIndexEntry(0), nullptr);

    RecordingWriter writer;
    writer.addEvent(0.0, 6, QByteArray::fromHex("000100"));
    writer.addEvent(1.0, 8, QByteArray::fromHex("0001"));
    FakeArchive archive(writer);
    ASSERT_NE(archive.getIndexEntry(1), nullptr);
    EXPECT_EQ(archive.getIndexEntry(1)->eventNum, 1u);
    EXPECT_EQ(archive.getIndexEntry(1)->offset, 3u);
    EXPECT_EQ(archive.getIndexEntry(2), nullptr);
    EXPECT_EQ(archive.getIndexEntry(0xFFFFFFFFu), nullptr);
}

} // namespace
