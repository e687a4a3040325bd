/*
 * Draws the time line in one paint. Each setter stores its value and asks for a repaint, and
 * paintEvent fills the widget black and draws displayText in green, with position and duration
 * formatted by clockText, which wraps hours at 24.
 */
#include "player/MediaDisplay.h"

#include "archive/Globals.h"

#include <QFont>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace {

constexpr int k_height = 20;
constexpr int k_widthWithoutParent = 150;

// The whole units of seconds / unit, wrapped at modulus, truncated toward zero as an int
// division would be. A value that is not finite shows as 0.
int wrappedUnits(double seconds, double unit, double modulus) {
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // For 3725.9 seconds: hours trunc(1.03) = 1, minutes 62 mod 60 = 2, seconds 3725 mod 60 = 5,
    // giving 01:02:05.
    return static_cast<int>(std::fmod(std::trunc(seconds / unit), modulus));
}

QString clockText(double seconds) {
    return QString::asprintf("%02d:%02d:%02d", wrappedUnits(seconds, 3600, 24),
                             wrappedUnits(seconds, 60, 60), wrappedUnits(seconds, 1, 60));
}

} // namespace

MediaDisplay::MediaDisplay(double duration, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_totalTime(duration) {
    QPalette blackBackground = palette();
    blackBackground.setColor(QPalette::Window, Qt::black);
    setPalette(blackBackground);
    // With a parent the width follows the parent's limits; the height is fixed at k_height either
    // way.
    if (parent) {
        setMinimumSize(parent->minimumWidth(), k_height);
        setMaximumSize(parent->maximumWidth(), k_height);
    } else {
        setMinimumSize(k_widthWithoutParent, k_height);
        setMaximumSize(k_widthWithoutParent, k_height);
    }
    // paintEvent covers the whole widget, so it is not erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MediaDisplay::setPosition(double seconds) {
    m_currentTime = seconds;
    update();
}

void MediaDisplay::setDuration(double seconds) {
    m_totalTime = seconds;
    update();
}

void MediaDisplay::setText(const QString& text) {
    m_statusText = text;
    if (g_isStandalone) {
        // Standalone, the text is painted at once rather than at the next pass of events.
        repaint();
    } else {
        update();
    }
}

QString MediaDisplay::displayText() const {
    // A negative current time shows as zero; the total is shown as given.
    const double current = m_currentTime > 0 ? m_currentTime : 0;
    return clockText(current) + " / " + clockText(m_totalTime) + "        " + m_statusText;
}

void MediaDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(QColor(0, 255, 0));
    painter.setFont(QFont("Courier", 7, QFont::Bold));
    painter.drawText(2, 15, displayText());
}
