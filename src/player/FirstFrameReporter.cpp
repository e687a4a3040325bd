#include "player/FirstFrameReporter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

void reportAndExit() {
    const std::chrono::duration<double> now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("ombrevia: first frame at %.6f\n", now.count());
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

bool FirstFrameReporter::isRequested() {
    return qEnvironmentVariableIsSet("OMBREVIA_EXIT_AT_FIRST_FRAME");
}

FirstFrameReporter::FirstFrameReporter(QWidget* window) : QObject(window), m_window(window) {
    // Painting a window may reach only its children, so every paint event is looked at.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameReporter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_painted && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_window) {
        m_painted = true;
        // The window's children paint and the frame is flushed before queued calls run.
        QTimer::singleShot(0, this, &reportAndExit);
    }
    return QObject::eventFilter(watched, event);
}
