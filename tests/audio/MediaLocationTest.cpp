/*
 * Checks, case by case, how a MediaLocation sorts a text into a local file, a network URL or a
 * refusal, and what it hands on for opening it: the URL given to FFmpeg and the protocols and
 * container formats that URL may use. The static isNetworkClip, which looks only at the raw text,
 * must agree with the Network kind.
 */
#include "audio/MediaLocation.h"

#include <gtest/gtest.h>

namespace {

// Local paths, and URLs with a host whose scheme is a network protocol FFmpeg opens here; each
// may use only the protocols it needs. Every other text is refused.
TEST(MediaLocationTest, OnlyAbsolutePathsAndNetworkUrlsWithAHostAreAccepted) {
    using Kind = MediaLocation::Kind;
    // One text and everything expected of it; a refused text expects an empty URL and an empty
    // protocol list, yet still the plain format list.
    struct Case {
        const char* text;
        Kind kind;
        const char* ffmpegUrl;
        const char* protocols;
        const char* formats;
    };
    const Case cases[] = {
        {"/tmp/a:b.wma", Kind::LocalFile, "file:/tmp/a:b.wma", "file", "asf,rm"},
        {"http://example.com/a.wma", Kind::Network, "http://example.com/a.wma",
         "http,https,tcp,tls", "asf,rm"},
        {"HTTPS://Example.com/a.rm", Kind::Network, "https://example.com/a.rm",
         "https,http,tcp,tls", "asf,rm"},
        {"rtsp://example.com:554/a.rm", Kind::Network, "rtsp://example.com:554/a.rm", "rtp,udp,tcp",
         "asf,rm,rtsp"},
        {"mmsh://example.com/a.wma", Kind::Network, "mmsh://example.com/a.wma", "mmsh,http,tcp",
         "asf,rm"},
        {"mmst://example.com/a.wma", Kind::Network, "mmst://example.com/a.wma", "mmst,tcp",
         "asf,rm"},
        {"file:/etc/passwd", Kind::Refused, "", "", "asf,rm"},
        {"file:///etc/passwd", Kind::Refused, "", "", "asf,rm"},
        {"concat:/a.wma|/b.wma", Kind::Refused, "", "", "asf,rm"},
        {"subfile:,,start,0,end,0,,:/a.wma", Kind::Refused, "", "", "asf,rm"},
        {"pipe:0", Kind::Refused, "", "", "asf,rm"},
        {"relative/clip.wma", Kind::Refused, "", "", "asf,rm"},
        {"http:///clip.wma", Kind::Refused, "", "", "asf,rm"},
        {"rtsp:///clip.rm", Kind::Refused, "", "", "asf,rm"},
        {"mms://example.com/a.wma", Kind::Refused, "", "", "asf,rm"},
        {"ftp://example.com/a.wma", Kind::Refused, "", "", "asf,rm"},
        {"udp://example.com:1234", Kind::Refused, "", "", "asf,rm"},
        {"", Kind::Refused, "", "", "asf,rm"},
    };
    for (const Case& item : cases) {
        const MediaLocation location(QString::fromUtf8(item.text));
        EXPECT_EQ(location.kind(), item.kind) << item.text;
        // These are compared as bytes, so both the case and the order within each list matter.
        EXPECT_EQ(location.ffmpegUrl(), QByteArray(item.ffmpegUrl)) << item.text;
        EXPECT_EQ(location.protocolWhitelist(), QByteArray(item.protocols)) << item.text;
        EXPECT_EQ(location.formatWhitelist(), QByteArray(item.formats)) << item.text;
        EXPECT_EQ(MediaLocation::isNetworkClip(QString::fromUtf8(item.text)),
                  item.kind == Kind::Network)
            << item.text;
    }
}

} // namespace
