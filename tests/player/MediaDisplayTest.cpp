/*
 * Tests MediaDisplay's text line, size limits, colours and repaint timing. The text cases set a
 * position, a length and a status, then compare displayText() with the expected line. The size
 * test compares a display standing alone with one under a parent that has width limits. The
 * drawing test grabs the widget into an image and checks its pixels. CountingDisplay counts paint
 * events, so that a repaint made within a call can be told from one left to the event loop while
 * g_isStandalone is switched.
 */
#include "player/MediaDisplay.h"

#include "archive/Globals.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(MediaDisplay, ShowsPositionLengthAndStatusAfterEightBlanks) {
    struct Case {
        double position;
        double length;
        const char* status;
        const char* line;
    };
    // Worked numbers: 3725.9 s shows 01:02:05, the fraction dropped. 90000 s must show 01:00:00. A
    // position of -3 shows 00:00:00, and 59.999 s shows 00:00:59.
    const Case cases[] = {
        {0, 0, "", "00:00:00 / 00:00:00        "},
        {3725.9, 3725.9, "", "01:02:05 / 01:02:05        "},
        {90000, 90000, "Paused", "01:00:00 / 01:00:00        Paused"},
        {65, 3600, "Playing", "00:01:05 / 01:00:00        Playing"},
        {-3, 59.999, "Ready", "00:00:00 / 00:00:59        Ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh display per case keeps the position, length and status of one case out of the
        // next.
        MediaDisplay display(0);
        display.setPosition(c.position);
        display.setDuration(c.length);
        display.setText(c.status);
        EXPECT_EQ(display.displayText(), QString(c.line));
    }
}

TEST(MediaDisplay, LengthFromTheConstructorAndNothingBeforeALoad) {
    EXPECT_EQ(MediaDisplay(0).displayText(), "00:00:00 / 00:00:00        ");
    // 7322 s is 2 h, 2 min and 2 s, so the length reads 02:02:02 before any position is set.
    EXPECT_EQ(MediaDisplay(7322).displayText(), "00:00:00 / 02:02:02        ");
}

TEST(MediaDisplay, IsTwentyPixelsHighWithTheParentsWidthLimits) {
    MediaDisplay alone(0);
    EXPECT_EQ(alone.minimumSize(), QSize(150, 20));
    EXPECT_EQ(alone.maximumSize(), QSize(150, 20));

    QWidget parent;
    parent.setMinimumWidth(300);
    parent.setMaximumWidth(700);
    MediaDisplay child(0, &parent);
    EXPECT_EQ(child.minimumSize(), QSize(300, 20));
    EXPECT_EQ(child.maximumSize(), QSize(700, 20));
}

TEST(MediaDisplay, DrawsGreenTextOnBlack) {
    MediaDisplay display(3600);
    display.resize(150, 20);
    display.setPosition(65);
    display.setText("Playing");
    // Converting to RGB32 lets pixelColor read plain red, green and blue channels, whatever format
    // the grab returned.
    const QImage image = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(150, 20));

    // Only black and shades of pure green (the text is smoothed): no red, no blue.
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            EXPECT_EQ(pixel.red(), 0) << x << "," << y;
            EXPECT_EQ(pixel.blue(), 0) << x << "," << y;
            // Pixels of at least half-bright green count as text. More than 20 of them, with black
            // corners, show that the text was drawn and not only the background.
            green += pixel.green() >= 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(149, 19), QColor(Qt::black));
    EXPECT_GT(green, 20);
}

// Counts the paints of a display.
class CountingDisplay : public MediaDisplay {
public:
    CountingDisplay() : MediaDisplay(0) {}
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        MediaDisplay::paintEvent(event);
    }
};

TEST(MediaDisplay, StatusTextRepaintsAtOnceOnlyInStandaloneMode) {
    // The global is saved here and put back at the end, because the test switches it both ways.
    const bool standalone = g_isStandalone;
    CountingDisplay display;
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    // The counting starts once showing the window has painted it and nothing more is queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.paints > 0; }, 10000));
    // Draining the queue here means any later change in paints comes from the calls under test.
    QCoreApplication::processEvents();

    g_isStandalone = true;
    int before = display.paints;
    display.setText("Playing");
    // In standalone mode the repaint happens inside setText itself.
    EXPECT_EQ(display.paints, before + 1);

    g_isStandalone = false;
    before = display.paints;
    display.setText("Paused");
    // Otherwise the repaint is only scheduled: the count stays the same until qWaitFor runs the
    // event loop.
    EXPECT_EQ(display.paints, before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.paints > before; }, 10000));

    before = display.paints;
    display.setPosition(12);
    // With standalone mode still off, a position change also repaints only later, from the event
    // loop.
    EXPECT_EQ(display.paints, before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return display.paints > before; }, 10000));
    g_isStandalone = standalone;
}

} // namespace
