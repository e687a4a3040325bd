/*
 * Drives LocalArchive::load end to end on recording files built by RecordingWriter, then checks
 * the index, the records and media served afterwards, the exact progress calls, and the temporary
 * files present while the archive lives. RecordingCallback stores every progress call and can run
 * one action at a chosen call, which lets a test cancel, impose a file-size limit or sample the
 * error state inside a named step. FakeArchive gives the index a writer should produce, and
 * LogCapture gathers logged warnings. Recordings are written into m_recordings, while m_tmp is
 * where the archive's temporary files are listed.
 */
#include "archive/LocalArchive.h"

#include "FakeArchive.h"
#include "FileSizeLimit.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "TestBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The labels the four steps report with their first call, in the order a full load reaches them.
const std::string kDecompressing = "Decompressing...";
const std::string kReadingIndex = "Reading index entries...";
const std::string kExtractingEvents = "Extracting event data...";
const std::string kExtractingMedia = "Extracting media data...";
// Error messages, compared exactly with what getErrorMessage() returns.
const QString kInvalid = "Recording is invalid.";
const QString kWriteFailed = "Could not write temporary file.";
const QString kRecordsOverrun = "The event data sizes seem to be larger than the actual "
                                "recording.Recording appears to be corrupt.";

// Expected message when the index declares more record bytes than the file holds: actual is the
// header plus the inflated payload, reported the sum of the declared record sizes, as in 42
// against 100000 + 2.
QString sizesMessage(qint64 actual, qint64 reported) {
    return QString("The index indicates that the recording contains more data than it really "
                   "does.\nActual=%1, reported=%2.\nRecording appears to be corrupted.")
        .arg(actual)
        .arg(reported);
}

// Records every call a load makes and can act once: when a step's label first appears, or at the
// first call that actionWhen accepts.
class RecordingCallback : public Archive::ProgressCallback {
public:
    // One progress call, compared field by field so whole call lists can be checked with a single
    // EXPECT_EQ.
    struct Call {
        int total;
        int done;
        std::string label;
        bool operator==(const Call& other) const {
            return total == other.total && done == other.done && label == other.label;
        }
    };

    void setTitle(std::string title) override { titles.push_back(title); }
    // The call is stored before the trigger is asked, so actionWhen sees it as calls.back().
    void progress(int total, int done, std::string label) override {
        calls.push_back({total, done, label});
        // When actionWhen is set it decides alone; otherwise the action fires on the first call
        // whose label equals actionLabel.
        const bool due = actionWhen ? actionWhen(calls) : label == actionLabel;
        if (action && due) {
            // The action is taken out and cleared before it runs, so it fires at most once even if
            // it leads to further progress calls.
            auto act = std::move(action);
            action = nullptr;
            act(*this);
        }
    }
    bool saw(const std::string& label) const {
        for (const Call& call : calls) {
            if (call.label == label) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> titles;
    std::vector<Call> calls;
    std::string actionLabel;
    // Trigger that sees the whole call history; it takes the place of actionLabel when set.
    std::function<bool(const std::vector<Call>&)> actionWhen;
    std::function<void(RecordingCallback&)> action;
};

// Accepts the report of the block that brings a step (named by its first report's label) to
// `done` bytes.
std::function<bool(const std::vector<RecordingCallback::Call>&)>
blockReport(const std::string& stepLabel, int done) {
    // A label marks the start of a step and unlabeled calls belong to the step last named. The
    // trigger fires on an unlabeled call in stepLabel's step whose done equals the given count, as
    // blockReport(kDecompressing, 14 + block) does on {fileSize, 14 + block, ""}.
    return [stepLabel, done](const std::vector<RecordingCallback::Call>& calls) {
        bool inStep = false;
        for (const RecordingCallback::Call& call : calls) {
            inStep = call.label.empty() ? inStep : call.label == stepLabel;
        }
        return inStep && calls.back().label.empty() && calls.back().done == done;
    };
}

// Found by gtest in this namespace to print a Call in failure messages.
void PrintTo(const RecordingCallback::Call& call, std::ostream* out) {
    *out << "(" << call.total << ", " << call.done << ", \"" << call.label << "\")";
}

// Collects the program's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        s_lines.clear();
        // The handler is a lambda without captures so it converts to the plain function pointer Qt
        // expects, which is why the lines live in a static.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& line) { s_lines << line; });
    }
    // Puts back the handler that was installed before this one.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // Copies are refused so the previous handler is restored exactly once.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Only lines starting with "WARNING: " count as warnings.
    QStringList warnings() const { return s_lines.filter(QRegularExpression("^WARNING: ")); }

private:
    // Shared by every LogCapture and emptied by each constructor, so one capture at a time gives
    // meaningful results.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

class LocalArchiveTest : public ::testing::Test {
protected:
    // Each call writes a new numbered file, so several recordings in one test never overwrite each
    // other. The path comes back in the local 8-bit encoding, as the std::string that load takes.
    std::string writeFile(const QByteArray& bytes) {
        const QString path = m_recordings.filePath(QString("recording%1.vrk").arg(++m_files));
        QFile file(path);
        // EXPECT rather than ASSERT: gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QFile::encodeName(path).toStdString();
    }
    std::string writeRecording(const RecordingWriter& writer) {
        return writeFile(writer.fileBytes());
    }
    // The temporary files now there, by their suffix.
    QStringList tempSuffixes() const {
        QStringList suffixes;
        for (const QString& name : m_tmp.files()) {
            // Drops the first 10 characters, the length of "tempXXXXXX", leaving suffixes such as
            // ".temp_data_file"; the list is sorted so it compares in a fixed order.
            suffixes << name.mid(QString("tempXXXXXX").size());
        }
        suffixes.sort();
        return suffixes;
    }
    static QByteArray fileContents(const std::string& path) {
        QFile file(QString::fromStdString(path));
        // A sentinel that matches no expected contents, so a missing file fails even a comparison
        // with empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    QString tempFileWithSuffix(const QString& suffix) const {
        for (const QString& name : m_tmp.files()) {
            if (name.endsWith(suffix)) {
                return m_tmp.path() + "/" + name;
            }
        }
        // An empty path when no file has the suffix; fileContents then yields the sentinel.
        return {};
    }

    static RecordingWriter smallRecording() {
        // Two records of 3 and 2 bytes and 7 media bytes: with the 14-byte header and 8 index
        // bytes per entry the inflated file is 14 + 16 + 5 + 7 = 42 bytes.
        RecordingWriter writer;
        writer.addEvent(0.0, 6, QByteArray::fromHex("000100"));
        writer.addEvent(1.0, 8, QByteArray::fromHex("0001"));
        writer.addMedia("ABCDEFG");
        return writer;
    }

    // Over 512000 bytes of records and of media, records of size 0 among them.
    static RecordingWriter largeRecording() {
        RecordingWriter writer;
        for (unsigned i = 0; i < 300; ++i) {
            // Every seventh record, from i = 3 on, is empty; the others take (i * 37) % 5000
            // bytes.
            const qsizetype size = (i % 7 == 3) ? 0 : static_cast<qsizetype>((i * 37) % 5000);
            writer.addEventAfterTicks(i % 40, i % 64, TestBytes::random(size, i),
                                      i % 5 == 0 ? i + 2 : 0);
        }
        // 700000 random bytes followed by 300000 'm' bytes, so one media range can straddle the
        // two pieces.
        writer.addMedia(TestBytes::random(700000, 1000));
        writer.addMedia(QByteArray(300000, 'm'));
        return writer;
    }

    QTemporaryDir m_recordings; // made before TMPDIR is pointed elsewhere
    TempDirGuard m_tmp;
    // Counter giving each written recording its own file name.
    int m_files = 0;
};

TEST_F(LocalArchiveTest, LoadsIndexRecordsAndMediaByteExact) {
    const RecordingWriter writer = largeRecording();
    const FakeArchive expected(writer);
    const QByteArray eventData = writer.eventData();
    {
        LocalArchive archive;
        RecordingCallback callback;
        // false asks for a full load rather than the index alone.
        archive.load(writeRecording(writer), &callback, false);
        ASSERT_FALSE(callback.m_error) << callback.getErrorMessage().toStdString();
        EXPECT_FALSE(callback.m_newerMinorVersion);
        EXPECT_EQ(callback.m_archive, &archive);
        EXPECT_TRUE(archive.isValid());
        EXPECT_EQ(archive.getVersion(), 0x40);
        EXPECT_EQ(archive.getNumEvents(), 300);
        const QByteArray payload = writer.payload();
        // The reported CRC is zlib's crc32 over the writer's whole payload.
        EXPECT_EQ(archive.getCrc(), crc32(0, reinterpret_cast<const Bytef*>(payload.constData()),
                                          static_cast<uInt>(payload.size())));

        ASSERT_EQ(archive.m_eventIndex.size(), expected.m_eventIndex.size());
        for (unsigned i = 0; i < archive.m_eventIndex.size(); ++i) {
            const IndexEntry& got = archive.m_eventIndex[i];
            const IndexEntry& want = expected.m_eventIndex[i];
            EXPECT_EQ(got.eventNum, i);
            EXPECT_EQ(got.offset, want.offset);
            EXPECT_DOUBLE_EQ(got.time, want.time);
            EXPECT_EQ(got.type, want.type);
            EXPECT_EQ(got.size, want.size);
            EXPECT_EQ(got.supersededBy, want.supersededBy);

            // Pre-filled with "kept": a record of size 0 returns true and leaves the buffer as it
            // was, which the expectation below relies on.
            DataBuffer record(DataBuffer("kept", 4));
            ASSERT_TRUE(archive.getEventData(i, record)) << i;
            const QByteArray bytes(reinterpret_cast<const char*>(record.data()),
                                   static_cast<qsizetype>(record.size()));
            EXPECT_EQ(bytes,
                      want.size == 0 ? QByteArray("kept") : eventData.mid(want.offset, want.size))
                << i;
        }
        // The duration is the time of the last index entry.
        EXPECT_DOUBLE_EQ(archive.getDuration(), expected.m_eventIndex.back().time);

        DataBuffer media;
        archive.getMediaData(0, writer.mediaSize(), media);
        ASSERT_EQ(media.size(), writer.mediaSize());
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(media.data()), media.size()),
                  writer.mediaBytes());
        // 699990..700010 straddles the boundary between the random and the 'm' media pieces.
        archive.getMediaData(699990, 20, media);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(media.data()), media.size()),
                  writer.mediaBytes().mid(699990, 20));

        // While the archive lives exactly the data and media files remain; the decompressed copy
        // is already gone.
        EXPECT_EQ(tempSuffixes(), QStringList({".temp_data_file", ".temp_media_file"}));
        EXPECT_EQ(fileContents(tempFileWithSuffix(".temp_data_file").toStdString()), eventData);
        EXPECT_EQ(fileContents(tempFileWithSuffix(".temp_media_file").toStdString()),
                  writer.mediaBytes());
    }
    // Destroying the archive removes both files.
    EXPECT_TRUE(m_tmp.files().isEmpty());
}

// The calls a callback sees, step by step: the decompression counts the header and the inflated
// bytes against the compressed file's size and ends with done 2 of total 1.
TEST_F(LocalArchiveTest, ReportsTheStepsInOrder) {
    const RecordingWriter writer = smallRecording();
    const int fileSize = static_cast<int>(writer.fileBytes().size());
    LocalArchive archive;
    RecordingCallback callback;
    archive.load(writeRecording(writer), &callback, false);
    ASSERT_FALSE(callback.m_error);
    EXPECT_EQ(callback.titles, std::vector<std::string>{"Loading recording..."});
    // Decompression reports the 14 header bytes, then 42 once the payload is inflated, then closes
    // with done 2 of total 1. The index step counts its 2 entries, the record step its 5 record
    // bytes after each record (3, then 5), and the media step its 7 bytes, reported twice.
    const std::vector<RecordingCallback::Call> expected = {
        {fileSize, 0, kDecompressing},
        {fileSize, 14, ""},
        {fileSize, 14 + 16 + 5 + 7, ""},
        {1, 2, ""},
        {2, 0, kReadingIndex},
        {2, 1, kReadingIndex},
        {2, 2, kReadingIndex},
        {5, 0, kExtractingEvents},
        {5, 3, ""},
        {5, 5, ""},
        {7, 0, kExtractingMedia},
        {7, 7, ""},
        {7, 7, ""},
    };
    EXPECT_EQ(callback.calls, expected);
}

TEST_F(LocalArchiveTest, VersionWords) {
    const struct {
        unsigned word;
        bool newerMinor;
    } accepted[] = {{0x40, false}, {0x05, false}, {0x41, true}, {0x3F, false}};
    // 0x40 and the lower words load quietly; 0x41 loads but is flagged as a newer minor version.
    for (const auto& version : accepted) {
        RecordingWriter writer = smallRecording();
        writer.setVersionWord(version.word);
        LocalArchive archive;
        RecordingCallback callback;
        archive.load(writeRecording(writer), &callback, false);
        EXPECT_FALSE(callback.m_error) << version.word;
        EXPECT_EQ(callback.m_newerMinorVersion, version.newerMinor) << version.word;
        EXPECT_EQ(archive.getVersion(), static_cast<int>(version.word));
        EXPECT_EQ(archive.m_eventIndex.size(), 2u) << version.word;
    }
}

// A newer major version is refused before anything is inflated, and leaves nothing behind.
TEST_F(LocalArchiveTest, NewerMajorVersionRaisesTheUpdateMessage) {
    RecordingWriter writer = smallRecording();
    // 0x80 raises the major version beyond what a load accepts.
    writer.setVersionWord(0x80);
    const std::string path = writeRecording(writer);
    const int fileSize = static_cast<int>(writer.fileBytes().size());
    {
        LocalArchive archive;
        RecordingCallback callback;
        try {
            archive.load(path, &callback, false);
            FAIL() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "This recording requires an updated Ombrevia in order to "
                                       "play correctly.");
        }
        // Progress stops right after the 14 header bytes, before any payload is inflated.
        const std::vector<RecordingCallback::Call> expected = {{fileSize, 0, kDecompressing},
                                                               {fileSize, 14, ""}};
        EXPECT_EQ(callback.calls, expected);
        EXPECT_FALSE(tempSuffixes().contains(".decompressed_recording"));
    }
    EXPECT_TRUE(m_tmp.files().isEmpty());
}

TEST_F(LocalArchiveTest, FailureTable) {
    RecordingWriter base = smallRecording();
    // The first 14 bytes, the header, from which the cut-short cases below are taken.
    const QByteArray header = base.fileBytes().left(14);

    RecordingWriter threeOverTwo;
    threeOverTwo.addEvent(0.0, 3);
    threeOverTwo.addEvent(0.5, 4);
    // The header declares 3 events while the index holds 2; the 2 read stay in m_eventIndex.
    threeOverTwo.setDeclaredEventCount(3);

    RecordingWriter tooLarge = smallRecording();
    // Record 0 declared at 100000 bytes: the message reports 100000 + 2 against the actual 42.
    tooLarge.setDeclaredRecordSize(0, 100000);

    RecordingWriter beyond32Bits;
    for (unsigned i = 0; i < 257; ++i) {
        beyond32Bits.addEvent(0.0, 5);
        // 257 declared sizes of 0xFFFFFF sum to 4311744255, past the 32-bit range, and the
        // expected message shows that sum whole against an actual 14 + 257 * 8 = 2070 bytes.
        beyond32Bits.setDeclaredRecordSize(i, 0xFFFFFF);
    }

    RecordingWriter overrun;
    overrun.addEvent(0.0, 6, "abc");
    overrun.addEvent(0.0, 8, "defg");
    // Declared records total 3 + 24 = 27, within the 37 inflated bytes, so the size check passes
    // and the overrun appears only when record 1 runs past the 7 record bytes.
    overrun.setDeclaredRecordSize(1, 4 + 20);

    RecordingWriter wrongMagic = smallRecording();
    wrongMagic.setMagic(QByteArray::fromHex("09E83A4DB4"));

    RecordingWriter wrongCrc = smallRecording();
    // A wrong CRC still loads without an error.
    wrongCrc.setCrc(0x12345678);

    RecordingWriter cutInIndex;
    for (unsigned i = 0; i < 5000; ++i) {
        // 5000 entries of 8 bytes make 40000 index bytes.
        cutInIndex.addEventAfterTicks(i % 1024, i % 64, {}, i);
    }
    // Stored: 2 + 5 bytes of zlib and block headers, then the 40000 index bytes as they are.
    cutInIndex.setCompressionLevel(0);
    // Cutting 20000 bytes leaves about half of the index, so 2500 whole entries are read before
    // the stream runs out.
    cutInIndex.cutStreamBy(20000);

    RecordingWriter trailing = smallRecording();
    // 5000 random bytes after the stream's end leave the load unaffected.
    trailing.appendAfterStream(TestBytes::random(5000, 3));

    const struct {
        const char* name;
        QByteArray file;
        QString error;
        std::size_t entries;
    } cases[] = {
        {"wrong magic", wrongMagic.fileBytes(), kInvalid, 0},
        {"empty file", QByteArray(), kInvalid, 0},
        {"magic only", header.left(5), kInvalid, 0},
        {"13 header bytes", header.left(13), kInvalid, 0},
        {"header without payload",
         QByteArray::fromHex("09E83A4DB3"
                             "0040"
                             "00000000"
                             "000000"),
         QString(), 0},
        {"3 events over 2 entries", threeOverTwo.fileBytes(), kInvalid, 2},
        {"sizes past the file", tooLarge.fileBytes(), sizesMessage(14 + 16 + 5 + 7, 100000 + 2), 2},
        {"sizes beyond 32 bits", beyond32Bits.fileBytes(),
         sizesMessage(14 + 257 * 8, 257ll * 0xFFFFFF), 257},
        {"record overruns the file", overrun.fileBytes(), kRecordsOverrun, 2},
        {"stream cut inside the index", cutInIndex.fileBytes(), kInvalid, 2500},
        {"wrong CRC", wrongCrc.fileBytes(), QString(), 2},
        {"bytes after the stream", trailing.fileBytes(), QString(), 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        {
            LocalArchive archive;
            RecordingCallback callback;
            archive.load(writeFile(test.file), &callback, false);
            // An error is expected exactly when the table names a message; an empty message means
            // a clean load.
            EXPECT_EQ(callback.m_error, !test.error.isEmpty());
            EXPECT_EQ(callback.getErrorMessage(), test.error);
            EXPECT_EQ(archive.m_eventIndex.size(), test.entries);
            // Both extracted files exist while the archive lives, whatever the outcome.
            EXPECT_EQ(tempSuffixes(), QStringList({".temp_data_file", ".temp_media_file"}));
        }
        // None of them remain once the archive is destroyed.
        EXPECT_TRUE(m_tmp.files().isEmpty());
    }
}

TEST_F(LocalArchiveTest, MissingFileAndNoFileName) {
    LocalArchive archive;
    RecordingCallback callback;
    archive.load(m_recordings.filePath("missing.vrk").toStdString(), &callback, false);
    EXPECT_EQ(callback.getErrorMessage(), kInvalid);

    LocalArchive unnamed;
    RecordingCallback quiet;
    // Without a file name nothing is reported but the title, and the archive stays invalid.
    unnamed.load(&quiet, false);
    EXPECT_FALSE(quiet.m_error);
    EXPECT_TRUE(quiet.calls.empty());
    EXPECT_EQ(quiet.titles.size(), 1u);
    EXPECT_FALSE(unnamed.isValid());
}

// A path that names no regular file is refused as a missing file is, without opening it: a FIFO
// would otherwise hold the load until some writer came. A link to a recording still loads.
TEST_F(LocalArchiveTest, APathThatNamesNoRegularFileIsInvalid) {
    const QString fifo = m_recordings.filePath("fifo.vrk");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString recording = QString::fromStdString(writeRecording(smallRecording()));
    // Links to the FIFO and to a real recording: the first must be refused like the FIFO itself,
    // the second must load.
    ASSERT_TRUE(QFile::link(fifo, m_recordings.filePath("to-fifo.vrk")));
    ASSERT_TRUE(QFile::link(recording, m_recordings.filePath("to-recording.vrk")));
    struct Case {
        QString path;
        bool loads;
    };
    const Case cases[] = {
        {fifo, false},
        {m_recordings.filePath("to-fifo.vrk"), false},
        {m_recordings.path(), false},
        {"/dev/null", false},
        {m_recordings.filePath("to-recording.vrk"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LocalArchive archive;
        RecordingCallback callback;
        const std::string path = QFile::encodeName(c.path).toStdString();
        // The load runs on its own thread so a load blocked opening the FIFO cannot hang the test;
        // the future bounds the wait at 30 seconds.
        std::packaged_task<void()> load([&] { archive.load(path, &callback, false); });
        std::future<void> loaded = load.get_future();
        std::thread loader(std::move(load));
        const bool ended = loaded.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!ended) {
            // The load waits for a writer: one that comes and goes at once lets it end.
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
        }
        // Joined in either case, after any blocked load has been released.
        loader.join();
        EXPECT_TRUE(ended) << "the load waited on the FIFO";
        EXPECT_EQ(archive.isValid(), c.loads);
        EXPECT_EQ(callback.m_error, !c.loads) << callback.getErrorMessage().toStdString();
        if (!c.loads) {
            EXPECT_EQ(callback.getErrorMessage(), kInvalid);
            EXPECT_TRUE(archive.m_eventIndex.empty());
        }
    }
}

// Without a usable temporary directory nothing can be inflated: the load says so.
TEST_F(LocalArchiveTest, UnusableTemporaryDirectory) {
    const std::string path = writeRecording(smallRecording());
    // TMPDIR now names a directory that does not exist, so the archive can create no temporary
    // file.
    qputenv("TMPDIR", QFile::encodeName(m_tmp.path() + "/missing"));
    LocalArchive archive;
    RecordingCallback callback;
    archive.load(path, &callback, false);
    EXPECT_EQ(callback.getErrorMessage(), kWriteFailed);
    EXPECT_TRUE(archive.m_eventIndex.empty());
    // The failed load leaves a media buffer untouched: "old" keeps its 3 bytes.
    DataBuffer data("old", 3);
    archive.getMediaData(0, 3, data);
    EXPECT_EQ(data.size(), 3u);
}

// A record running past the end stops the records there; the media is still extracted.
TEST_F(LocalArchiveTest, OverrunningRecordKeepsEarlierRecordsAndMedia) {
    RecordingWriter writer;
    writer.addEvent(0.0, 6, "abc");
    writer.addEvent(0.0, 8, "defg");
    writer.addMedia("0123456789");
    writer.setDeclaredRecordSize(1, 4 + 20);
    LocalArchive archive;
    RecordingCallback callback;
    archive.load(writeRecording(writer), &callback, false);
    EXPECT_EQ(callback.getErrorMessage(), kRecordsOverrun);
    DataBuffer record;
    ASSERT_TRUE(archive.getEventData(0, record));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.data()), 3), "abc");
    // Record 1 is in the index but was never extracted: the call fails and empties the buffer,
    // unlike a request past the index's end.
    EXPECT_FALSE(archive.getEventData(1, record));
    EXPECT_EQ(record.size(), 0u);
    EXPECT_TRUE(callback.saw(kExtractingMedia));
}

// A zlib stream that does not end properly loads what was inflated, with a warning naming the
// zlib result; a sound one gives no warning.
TEST_F(LocalArchiveTest, WarnsWhenTheStreamEndsEarly) {
    RecordingWriter cut = smallRecording();
    cut.addMedia(TestBytes::random(20000, 5));
    // Cutting 1000 bytes off the random media is expected to end the stream with Z_BUF_ERROR,
    // damage at byte 20 with Z_DATA_ERROR.
    cut.cutStreamBy(1000);
    RecordingWriter damaged = smallRecording();
    damaged.addMedia(QByteArray(20000, 'z'));
    damaged.damageStreamAt(20);
    RecordingWriter sound = smallRecording();
    sound.addMedia(TestBytes::random(20000, 5));

    const struct {
        const char* name;
        // References to writers living in the test's scope, so the table copies none of them.
        const RecordingWriter& writer;
        const char* result;
    } cases[] = {{"cut", cut, "Z_BUF_ERROR"},
                 {"damaged", damaged, "Z_DATA_ERROR"},
                 {"sound", sound, nullptr}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh capture for each case, started before the load so all of its lines are caught.
        LogCapture log;
        LocalArchive archive;
        RecordingCallback callback;
        archive.load(writeRecording(test.writer), &callback, false);
        if (test.result == nullptr) {
            EXPECT_TRUE(log.warnings().isEmpty());
            continue;
        }
        ASSERT_EQ(log.warnings().size(), 1);
        EXPECT_TRUE(log.warnings().front().contains(test.result))
            << log.warnings().front().toStdString();
        // The load went on past the early end and read the index.
        EXPECT_TRUE(callback.saw(kReadingIndex));
    }
}

TEST_F(LocalArchiveTest, CancelAtEachStep) {
    const RecordingWriter writer = largeRecording();
    const std::string path = writeRecording(writer);
    const struct {
        std::string label;
        std::size_t entries;
        const std::string* laterLabel;
    } cases[] = {
        {kDecompressing, 0, &kReadingIndex},
        {kReadingIndex, 0, &kExtractingEvents},
        {kExtractingEvents, 300, &kExtractingMedia},
        {kExtractingMedia, 300, nullptr},
    };
    // Cancelling at a step's first report stops before the next label; a cancel during
    // decompression or index reading leaves no entries, a later one keeps all 300.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        {
            LocalArchive archive;
            RecordingCallback callback;
            callback.actionLabel = test.label;
            callback.action = [](RecordingCallback& self) { self.setCancelled(true); };
            archive.load(path, &callback, false);
            EXPECT_TRUE(archive.isCancelled());
            EXPECT_FALSE(callback.m_error) << callback.getErrorMessage().toStdString();
            EXPECT_EQ(archive.m_eventIndex.size(), test.entries);
            if (test.laterLabel != nullptr) {
                EXPECT_FALSE(callback.saw(*test.laterLabel));
            }
            // No decompressed copy stays behind after a cancel.
            EXPECT_FALSE(tempSuffixes().contains(".decompressed_recording"));
        }
        EXPECT_TRUE(m_tmp.files().isEmpty());
    }
}

// A cancel between two blocks of the payload or of the media stops the copy before the next block.
TEST_F(LocalArchiveTest, CancelBetweenBlocksOfTheCopyLoops) {
    const RecordingWriter writer = largeRecording();
    // The payload must span more than three copy blocks so that a cancel after the first full
    // block still leaves blocks to inflate.
    ASSERT_GT(writer.payload().size(), 3 * qsizetype(LocalArchive::kCopyBufferSize));
    ASSERT_GT(writer.mediaSize(), LocalArchive::kCopyBufferSize);
    const std::string path = writeRecording(writer);
    const int block = static_cast<int>(LocalArchive::kCopyBufferSize);
    const auto cancel = [](RecordingCallback& self) { self.setCancelled(true); };
    {
        LocalArchive archive;
        RecordingCallback callback;
        // Fires on the report for the first full payload block after the 14 header bytes.
        callback.actionWhen = blockReport(kDecompressing, 14 + block);
        callback.action = cancel;
        archive.load(path, &callback, false);
        EXPECT_TRUE(archive.isCancelled());
        EXPECT_FALSE(callback.m_error);
        const int fileSize = static_cast<int>(writer.fileBytes().size());
        // After the cancel come only its own {0, 0} report and the closing {1, 2}; no further
        // block follows.
        const std::vector<RecordingCallback::Call> expected = {
            {fileSize, 0, kDecompressing},
            {fileSize, 14, ""},
            {fileSize, 14 + block, ""},
            {0, 0, ""}, // the cancel's own report
            {1, 2, ""},
        };
        EXPECT_EQ(callback.calls, expected) << "no block is inflated after the cancel";
        // Cancelling during decompression leaves no index.
        EXPECT_TRUE(archive.m_eventIndex.empty());
    }
    EXPECT_TRUE(m_tmp.files().isEmpty());
    {
        LocalArchive archive;
        RecordingCallback callback;
        // Fires on the report after the first media block has been copied.
        callback.actionWhen = blockReport(kExtractingMedia, block);
        callback.action = cancel;
        archive.load(path, &callback, false);
        EXPECT_FALSE(callback.m_error);
        const int mediaSize = static_cast<int>(writer.mediaSize());
        const std::vector<RecordingCallback::Call> expected = {
            {mediaSize, 0, kExtractingMedia},
            {mediaSize, block, ""},
            {0, 0, ""},
            {mediaSize, mediaSize, ""},
        };
        ASSERT_GE(callback.calls.size(), expected.size());
        // The last four calls: the media label, the first block, the cancel, and a final report of
        // the whole size.
        EXPECT_EQ(
            std::vector<RecordingCallback::Call>(callback.calls.end() - 4, callback.calls.end()),
            expected)
            << "no media block is copied after the cancel";
        DataBuffer media;
        archive.getMediaData(0, writer.mediaSize(), media);
        // Asking for the whole media fails since only the first block was copied; asking for that
        // block alone succeeds.
        EXPECT_EQ(media.size(), 0u) << "the media data holds only the block copied";
        archive.getMediaData(0, LocalArchive::kCopyBufferSize, media);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(media.data()), media.size()),
                  writer.mediaBytes().left(block));
    }
    EXPECT_TRUE(m_tmp.files().isEmpty());
}

// A full disk ends the load with an error, whichever temporary file it hits.
TEST_F(LocalArchiveTest, FailedWritesEndTheLoad) {
    const RecordingWriter writer = largeRecording();
    const std::string path = writeRecording(writer);
    const struct {
        std::string label;
        const std::string* laterLabel;
    } cases[] = {
        {kDecompressing, &kReadingIndex},
        {kExtractingEvents, &kExtractingMedia},
        {kExtractingMedia, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        {
            // Created by the action, so writes are limited only from the chosen step on and
            // earlier steps write freely.
            std::unique_ptr<FileSizeLimit> limit;
            LocalArchive archive;
            RecordingCallback callback;
            callback.actionLabel = test.label;
            callback.action = [&limit](RecordingCallback&) {
                limit = std::make_unique<FileSizeLimit>(100000);
            };
            archive.load(path, &callback, false);
            // Lifted right after the load so the cleanup and later cases can write again.
            limit.reset();
            EXPECT_TRUE(callback.m_error);
            EXPECT_EQ(callback.getErrorMessage(), kWriteFailed);
            if (test.laterLabel != nullptr) {
                EXPECT_FALSE(callback.saw(*test.laterLabel));
            }
            EXPECT_FALSE(tempSuffixes().contains(".decompressed_recording"));
        }
        EXPECT_TRUE(m_tmp.files().isEmpty());
    }
}

// The extracted files hold exactly what their steps extracted while the archive lives: nothing
// when a load stops before a file's step or does not extract, the records before a cancel or an
// overrun, the media blocks before a cancel.
TEST_F(LocalArchiveTest, ExtractedFilesHoldWhatTheStepsExtracted) {
    const RecordingWriter large = largeRecording();
    const FakeArchive largeIndex(large);
    const IndexEntry& hundredth = largeIndex.m_eventIndex[99];
    // Record bytes up to the end of record 99, that is, the first hundred records.
    const QByteArray firstHundred = large.eventData().left(hundredth.offset + hundredth.size);

    RecordingWriter overrun;
    overrun.addEvent(0.0, 6, "abc");
    overrun.addEvent(0.0, 8, "defg");
    overrun.addMedia("0123456789");
    overrun.setDeclaredRecordSize(1, 4 + 20);

    RecordingWriter tooLarge = smallRecording();
    tooLarge.setDeclaredRecordSize(0, 100000);

    const auto reportsInStep = [](const std::string& stepLabel, std::size_t count) {
        return [stepLabel, count](const std::vector<RecordingCallback::Call>& calls) {
            std::size_t inStep = 0;
            for (const RecordingCallback::Call& call : calls) {
                // A step's label sets the count to 1 (the bool converts), each unlabeled call
                // after it adds one, and any other label resets it to 0.
                // reportsInStep(kExtractingEvents, 101) thus fires on the 100th report after the
                // label, once 100 records are written; a count of 1 fires on the label itself.
                inStep = call.label.empty() ? inStep + (inStep > 0) : call.label == stepLabel;
            }
            return inStep == count;
        };
    };
    const int block = static_cast<int>(LocalArchive::kCopyBufferSize);
    const struct {
        const char* name;
        const RecordingWriter& writer;
        bool indexOnly;
        std::function<bool(const std::vector<RecordingCallback::Call>&)> cancelWhen;
        QByteArray eventData;
        QByteArray mediaData;
    } cases[] = {
        {"cancel while reading the index", large, false, reportsInStep(kReadingIndex, 1), "", ""},
        {"cancel at the records' step", large, false, reportsInStep(kExtractingEvents, 1), "", ""},
        {"cancel after 100 records", large, false, reportsInStep(kExtractingEvents, 101),
         firstHundred, ""},
        {"cancel after a media block", large, false, blockReport(kExtractingMedia, block),
         large.eventData(), large.mediaBytes().left(block)},
        {"index only", large, true, nullptr, "", ""},
        {"sizes past the file", tooLarge, false, nullptr, "", ""},
        {"record overruns the file", overrun, false, nullptr, "abc", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LocalArchive archive;
        RecordingCallback callback;
        if (test.cancelWhen) {
            callback.actionWhen = test.cancelWhen;
            callback.action = [](RecordingCallback& self) { self.setCancelled(true); };
        }
        // indexOnly loads extract neither records nor media, so both files stay empty.
        archive.load(writeRecording(test.writer), &callback, test.indexOnly);
        // Only the cancel cases end cancelled; the others run their load to its end or to its
        // error.
        EXPECT_EQ(archive.isCancelled(), static_cast<bool>(test.cancelWhen));
        EXPECT_EQ(fileContents(tempFileWithSuffix(".temp_data_file").toStdString()),
                  test.eventData);
        EXPECT_EQ(fileContents(tempFileWithSuffix(".temp_media_file").toStdString()),
                  test.mediaData);
    }
}

// An extracted file that cannot be opened fails the load at its own step, after its label.
TEST_F(LocalArchiveTest, ExtractedFileThatCannotBeOpenedFailsAtItsStep) {
    const std::string path = writeRecording(largeRecording());
    const QString victim = m_recordings.filePath("victim");
    const struct {
        QString suffix;
        std::string label;
        const std::string* laterLabel;
    } cases[] = {
        {".temp_data_file", kExtractingEvents, &kExtractingMedia},
        {".temp_media_file", kExtractingMedia, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("untouched");
        file.close();

        LocalArchive archive;
        // The archive has its two files as soon as it is constructed, so one can be swapped for a
        // link to victim before the load.
        const QString extracted = tempFileWithSuffix(test.suffix);
        ASSERT_TRUE(QFile::remove(extracted));
        ASSERT_TRUE(QFile::link(victim, extracted));
        RecordingCallback callback;
        callback.actionLabel = test.label;
        bool errorBeforeLabel = true;
        // Notes whether the error was already set when the step's label arrived; false shows the
        // failure comes after the label, within the step's own work.
        callback.action = [&errorBeforeLabel](RecordingCallback& self) {
            errorBeforeLabel = self.m_error;
        };
        archive.load(path, &callback, false);
        EXPECT_EQ(callback.getErrorMessage(), kWriteFailed);
        EXPECT_TRUE(callback.saw(test.label));
        EXPECT_FALSE(errorBeforeLabel);
        if (test.laterLabel != nullptr) {
            EXPECT_FALSE(callback.saw(*test.laterLabel));
        }
        // The index was read in full before the failing step.
        EXPECT_EQ(archive.m_eventIndex.size(), 300u);
        // The link was not followed: victim's contents are unchanged.
        EXPECT_EQ(fileContents(victim.toStdString()), "untouched");
    }
}

TEST_F(LocalArchiveTest, EventDataServing) {
    RecordingWriter writer;
    writer.addEvent(0.0, 6, "first");
    writer.addEvent(0.0, 7);
    writer.addEvent(0.0, 8, "last");
    LocalArchive archive;
    // A load without any callback is accepted.
    archive.load(writeRecording(writer), nullptr, false);
    ASSERT_EQ(archive.m_eventIndex.size(), 3u);

    DataBuffer buffer("before", 6);
    // An index past the end returns false and leaves the buffer as it was.
    EXPECT_FALSE(archive.getEventData(3, buffer));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), 6), "before");
    // The empty record returns true without touching the buffer.
    EXPECT_TRUE(archive.getEventData(1, buffer));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), 6), "before");

    // The pointer form copies the record's own bytes and tells how many.
    char bytes[16];
    std::memset(bytes, '.', sizeof bytes);
    // Copies the 4 bytes of "last" and leaves the rest of the array as it was.
    EXPECT_EQ(archive.getEventData(2, bytes, sizeof bytes), 4);
    EXPECT_EQ(QByteArray(bytes, 6), "last..");
    // A buffer of exactly 5 bytes fits "first"; one byte less returns 0.
    EXPECT_EQ(archive.getEventData(0, bytes, 5), 5);
    EXPECT_EQ(archive.getEventData(0, bytes, 4), 0);
    // Empty records, indexes past the end and a null destination each return 0.
    EXPECT_EQ(archive.getEventData(1, bytes, 4), 0);
    EXPECT_EQ(archive.getEventData(3, bytes, 4), 0);
    EXPECT_EQ(archive.getEventData(0, nullptr, 4), 0);
}

TEST_F(LocalArchiveTest, MediaDataServing) {
    RecordingWriter writer = smallRecording();
    writer.addMedia(TestBytes::random(1200000, 9));
    LocalArchive archive;
    archive.load(writeRecording(writer), nullptr, false);
    // 7 bytes from smallRecording followed by 1200000 random ones.
    const unsigned mediaSize = writer.mediaSize();

    // A zero length is refused, and so are a length of 0xFFFFFFFF and an offset of 0xFFFFFFFF
    // whose end, 0xFFFFFFFF + 2, wraps around 32 bits to 1.
    const struct {
        unsigned offset;
        unsigned length;
        bool served;
    } cases[] = {
        {0, 7, true},
        {3, mediaSize - 3, true},
        {mediaSize - 1, 1, true},
        {mediaSize - 1, 2, false},
        {mediaSize, 1, false},
        {5, 0, false},
        {0, 0xFFFFFFFFu, false},
        {0xFFFFFFFFu, 2, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.offset << "+" << test.length);
        // Pre-filled with "old": on refusal the loaded archive empties the buffer, as the empty
        // expectation shows.
        DataBuffer data("old", 3);
        archive.getMediaData(test.offset, test.length, data);
        const QByteArray got(reinterpret_cast<const char*>(data.data()),
                             static_cast<qsizetype>(data.size()));
        EXPECT_EQ(got,
                  test.served ? writer.mediaBytes().mid(test.offset, test.length) : QByteArray());

        TempFile clip(".wma", true);
        // saveMediaData succeeds exactly when getMediaData serves, and the clip then holds the
        // same bytes.
        EXPECT_EQ(archive.saveMediaData(test.offset, test.length, clip), test.served);
        EXPECT_EQ(fileContents(clip.m_name), test.served ? got : QByteArray());
    }
}

// The clip goes only into the file its TempFile made: a link put in its place is not followed.
TEST_F(LocalArchiveTest, SaveMediaDataFollowsNoLink) {
    RecordingWriter writer = smallRecording();
    LocalArchive archive;
    archive.load(writeRecording(writer), nullptr, false);
    const QString victim = m_recordings.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("untouched");
    file.close();

    TempFile clip(".rm", true);
    // The clip's file is replaced by a link to victim before anything is saved.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(clip.m_name)));
    ASSERT_TRUE(QFile::link(victim, QString::fromStdString(clip.m_name)));
    EXPECT_FALSE(archive.saveMediaData(0, 7, clip));
    EXPECT_EQ(fileContents(victim.toStdString()), "untouched");
}

TEST_F(LocalArchiveTest, IndexOnlyAndUnloadedArchivesKeepTheMediaBuffer) {
    const RecordingWriter writer = largeRecording();
    LocalArchive unloaded;
    DataBuffer data("old", 3);
    // An archive never loaded keeps the buffer unchanged and saves nothing.
    unloaded.getMediaData(0, 3, data);
    EXPECT_EQ(data.size(), 3u);
    TempFile clip(".wma", true);
    EXPECT_FALSE(unloaded.saveMediaData(0, 3, clip));

    LocalArchive archive;
    RecordingCallback callback;
    // true loads only the index.
    archive.load(writeRecording(writer), &callback, true);
    EXPECT_FALSE(callback.m_error);
    EXPECT_EQ(archive.m_eventIndex.size(), 300u);
    // The duration still comes from the index and matches FakeArchive's.
    EXPECT_DOUBLE_EQ(archive.getDuration(), FakeArchive(writer).getDuration());
    EXPECT_FALSE(callback.saw(kExtractingEvents));
    // Index-only archives keep the media buffer too, but a record request fails and empties it.
    archive.getMediaData(0, 3, data);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(data.data()), 3), "old");
    EXPECT_FALSE(archive.getEventData(1, data));
    EXPECT_EQ(data.size(), 0u);
}

} // namespace
