#include "media/MSWindowsMediaPlayer.h"
#include "media/RealPlayer.h"

#include "platform/AxControlRegistry.h"
#include "platform/AxRealPlayerControl.h"
#include "platform/AxWindowsMediaControl.h"

#include "LoopbackServer.h"
#include "MessageLog.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The media controls with a short network limit, registered under their class ids for the life
// of a test; the original controls come back afterwards.
class ShortNetworkLimit {
public:
    static constexpr int kLimitMs = 300;

    ShortNetworkLimit() {
        replace(AxWindowsMediaControl::kClassId,
                [] { return std::make_unique<AxWindowsMediaControl>(kLimitMs); });
        replace(AxRealPlayerControl::kClassId,
                [] { return std::make_unique<AxRealPlayerControl>(kLimitMs); });
    }
    ~ShortNetworkLimit() {
        for (const auto& [classId, factory] : m_originals) {
            AxControlRegistry::instance().registerControl(classId, factory);
        }
    }

    ShortNetworkLimit(const ShortNetworkLimit&) = delete;
    ShortNetworkLimit& operator=(const ShortNetworkLimit&) = delete;

private:
    void replace(const char* classId, AxControlRegistry::Factory factory) {
        const QString id = QString::fromLatin1(classId);
        m_originals.emplace_back(id, AxControlRegistry::instance().factory(id));
        AxControlRegistry::instance().registerControl(id, std::move(factory));
    }

    std::vector<std::pair<QString, AxControlRegistry::Factory>> m_originals;
};

// A clip server that takes the connection and never answers, met as the application meets a
// streamed clip: set the clip, jump to its offset, play. Through either media player the clip
// fails once, at the network limit, saying that the server did not answer in time; the clip is
// opened once, so that the user waits for one limit, not two.
TEST(SilentClipServerTest, TheClipFailsOnceAsTimedOutThroughEitherPlayer) {
    const ShortNetworkLimit limit;
    struct Case {
        const char* name;
        const char* path;
        std::function<std::unique_ptr<IMediaPlayer>()> make;
    };
    const Case cases[] = {
        {"RealMedia", "/clip.rm", [] { return std::make_unique<RealPlayer>(false); }},
        {"Windows Media", "/clip.wma",
         [] { return std::make_unique<MSWindowsMediaPlayer>(false); }},
    };
    for (const Case& item : cases) {
        int connections = 0;
        LoopbackServer server([&connections](QTcpSocket*) { ++connections; });
        ASSERT_TRUE(server.listen());
        const QString url = server.url(QString::fromLatin1(item.path));
        MessageLog log;
        const std::unique_ptr<IMediaPlayer> player = item.make();
        QSignalSpy errors(player.get(), &IMediaPlayer::error);

        player->setMediaFileUrl(url);
        player->jumpTo(1.0);
        player->play();
        ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > 0; }, 10000)) << item.name;

        const QString reason =
            QStringLiteral("Cannot open %1: the server did not answer in time").arg(url);
        EXPECT_EQ(errors.at(0).at(1).toString(), reason) << item.name;
        EXPECT_TRUE(log.contains(QStringLiteral("WARNING: ") + reason))
            << item.name << ": " << qPrintable(log.lines().join('\n'));
        EXPECT_EQ(connections, 1) << item.name;
        EXPECT_EQ(errors.count(), 1) << item.name;
    }
}

} // namespace
