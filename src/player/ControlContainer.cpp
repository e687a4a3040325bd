/*
 * Creates one viewer control through the process's control server, with this object as its client
 * site, then sizes and shows it. It then writes the servlet URL through the server and reads it
 * back; a different value means the control refused the URL. Edit requests are always granted, so
 * only the control's own checks decide. The control is released on destruction, on refusal, or
 * when its window gets a Close event.
 */
#include "player/ControlContainer.h"

#include "platform/AxServer.h"
#include "player/ArchiveViewerFactory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int kWidth = 760;
constexpr int kHeight = 560;

} // namespace

ControlContainer::ControlContainer(QString servletUrl, QObject* parent)
    : QObject(parent), m_servletUrl(std::move(servletUrl)) {}

ControlContainer::~ControlContainer() {
    releaseControl();
}

bool ControlContainer::onRequestEdit(const char*) {
    return true;
}

void ControlContainer::onChanged(const char*) {}

void ControlContainer::open() {
    AxServer& server = AxServer::instance();
    m_control =
        qobject_cast<QWidget*>(server.createControl(ArchiveViewerFactory::kClassName, this));
    if (m_control == nullptr) {
        std::fprintf(stderr, "ombrevia-container: no ArchiveViewer control could be created\n");
        m_failed = true;
        QCoreApplication::exit(1);
        return;
    }
    m_control->installEventFilter(this);
    m_control->resize(kWidth, kHeight);
    m_control->show();
    server.setProperty(m_control, "url", m_servletUrl);
    // A refused URL leaves the property null, so it reads back different from the URL that was
    // written.
    if (server.property(m_control, "url").toString() != m_servletUrl) {
        std::fprintf(stderr,
                     "ombrevia-container: %s: not a servlet URL (an http or https URL naming a "
                     "host, without user information)\n",
                     qPrintable(m_servletUrl));
        m_failed = true;
        releaseControl();
    }
}

bool ControlContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_control && event->type() == QEvent::Close) {
        releaseControl();
    }
    return QObject::eventFilter(watched, event);
}

void ControlContainer::releaseControl() {
    if (m_control != nullptr) {
        QWidget* control = m_control;
        // The pointer is cleared before the release, so a second call does nothing.
        m_control = nullptr;
        control->removeEventFilter(this);
        AxServer::instance().release(control);
    }
}
