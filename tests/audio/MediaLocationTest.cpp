#include "audio/MediaLocation.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaLocationTest, OnlyAbsolutePathsAndHttpUrlsWithAHostAreAccepted) {
    using Kind = MediaLocation::Kind;
    struct Case {
        const char* text;
        Kind kind;
        const char* ffmpegUrl;
    };
    const Case cases[] = {
        {"/tmp/a:b.wma", Kind::LocalFile, "file:/tmp/a:b.wma"},
        {"http://example.com/a.wma", Kind::Network, "http://example.com/a.wma"},
        {"HTTPS://Example.com/a.rm", Kind::Network, "https://example.com/a.rm"},
        {"file:/etc/passwd", Kind::Refused, ""},
        {"file:///etc/passwd", Kind::Refused, ""},
        {"concat:/a.wma|/b.wma", Kind::Refused, ""},
        {"subfile:,,start,0,end,0,,:/a.wma", Kind::Refused, ""},
        {"relative/clip.wma", Kind::Refused, ""},
        {"http:///clip.wma", Kind::Refused, ""},
        {"ftp://example.com/a.wma", Kind::Refused, ""},
        {"", Kind::Refused, ""},
    };
    for (const Case& item : cases) {
        const MediaLocation location(QString::fromUtf8(item.text));
        EXPECT_EQ(location.kind(), item.kind) << item.text;
        EXPECT_EQ(location.ffmpegUrl(), QByteArray(item.ffmpegUrl)) << item.text;
    }
}

} // namespace
