/*
 * Builds the main window around a tool bar and a central view, and keeps a process-wide pointer to
 * the newest window. For as long as the window lives, its conference-info handler and view
 * handlers are registered with the shared event router. Opening a recording goes through the tool
 * bar with the window's progress callback. The callback's cancel and error flags then decide
 * openCancelled and whether an error box appears. As a control, the url property accepts a single
 * servlet URL. Accepting it stops the factory from serving more controls and opens the tool bar
 * with no file and no callback.
 */
#include "player/ArchiveViewer.h"

#include "archive/Globals.h"
#include "archive/NestedEventPass.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "platform/AxFactory.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/CaptionWidth.h"
#include "player/ObjectSafety.h"
#include "viewer/CurrentRecording.h"
#include "viewer/Viewer.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QUrl>

#include "images/window_icon.xpm"

namespace {

// Each constructor sets this, and only the window it still points to clears it, so destroying an
// older window leaves a newer one as the instance.
ArchiveViewer* s_instance = nullptr;

// A servlet address the control may stream from: a strictly valid http or https URL that names
// a host and carries no user information.
bool isServletUrl(const QString& text) {
    // In strict mode a URL with disallowed characters is reported invalid instead of being
    // repaired, so isValid below rejects it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty() && url.userInfo().isEmpty();
}

} // namespace

// m_viewerHandlers is declared after m_viewer, so the view already exists when the handlers are
// built from it.
ArchiveViewer::ArchiveViewer(QWidget* parent, const char* name)
    : QMainWindow(parent, Qt::Window), m_callBack(this, "m_callBack"),
      m_toolBar(new AVToolBar(this, nullptr, false)), m_viewer(new Viewer(this)),
      m_viewerHandlers(std::make_unique<ViewerEventHandlers>(m_viewer)) {
    setObjectName(QString::fromLatin1(name));
    setWindowIcon(QPixmap(window_icon_xpm));
    // The conference-info handler draws on the tool bar's billboard, so the tool bar must be
    // created before this line.
    m_conferenceInfo.setBillboard(m_toolBar->billboard());
    setCentralWidget(m_viewer);
    setWindowTitle(QStringLiteral("Ombrevia v") + g_versionString);
    addToolBar(Qt::LeftToolBarArea, m_toolBar);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Slots run in connection order: at quit, the router's handlers are reset before the progress
    // callback learns the application is closing.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ArchiveViewer::handleAboutToQuit);
    connect(qApp, &QCoreApplication::aboutToQuit, &m_callBack,
            &DefaultProgressCallback::handleAppClosing);
    registerEventHandlers();
    // Handlers are registered before the tool bar's archive becomes the current recording.
    CurrentRecording::set(m_toolBar->archivePlayer()->archive());
    s_instance = this;
}

ArchiveViewer::~ArchiveViewer() {
    // Only the flags: a report here would process events inside a destructor.
    m_callBack.m_cancelled = true;
    // The archive the callback is loading, if any, is also marked cancelled.
    if (m_callBack.m_archive != nullptr) {
        m_callBack.m_archive->setCancelled(true);
    }
    unregisterEventHandlers();
    // Only the window that is still the instance clears the current recording, because a newer
    // window has already set its own.
    if (s_instance == this) {
        s_instance = nullptr;
        CurrentRecording::set(nullptr);
    }
}

ArchiveViewer* ArchiveViewer::instance() {
    return s_instance;
}

void ArchiveViewer::registerEventHandlers() {
    EventHandlerManager* router = EventHandlerManager::instance();
    router->registerHandler(EventType::CONFERENCE_INFO, &m_conferenceInfo);
    m_viewerHandlers->registerWith(*router);
}

void ArchiveViewer::unregisterEventHandlers() {
    EventHandlerManager* router = EventHandlerManager::instance();
    router->unregisterHandler(EventType::CONFERENCE_INFO, &m_conferenceInfo);
    m_viewerHandlers->unregisterFrom(*router);
}

void ArchiveViewer::openRecording(const QString& file) {
    if (file.isEmpty()) {
        return;
    }
    try {
        // If the load throws, the progress dialog is still hidden before the exception propagates.
        m_toolBar->openArchive(file, &m_callBack);
    } catch (...) {
        m_callBack.hide();
        throw;
    }
    // Derived from this load's outcome: true when the user cancelled or an error was recorded.
    m_openCancelled = m_callBack.m_cancelled || m_callBack.m_error;
    // The progress dialog goes away before any error box is shown on top of it.
    m_callBack.hide();
    if (m_callBack.m_error) {
        const NestedEventPass pass;
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error loading recording"),
                        m_callBack.getErrorMessage(), QMessageBox::Ok, this);
        // Widens the box so that its title is not cut off in the title bar.
        fitCaption(box);
        box.exec();
    }
}

void ArchiveViewer::openFileDialog() {
    // Reset first, so openCancelled reflects only this attempt.
    m_openCancelled = false;
    QFileDialog dialog(this, QStringLiteral("Open Conference Recording"), QDir::homePath(),
                       QStringLiteral("Recording files(*.vrk);;Any file(*)"));
    dialog.setObjectName(QStringLiteral("open_recording_file"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    const NestedEventPass pass;
    // A rejected dialog, or one that returns no file, counts as a cancelled open.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        openRecording(dialog.selectedFiles().first());
    } else {
        m_openCancelled = true;
    }
}

AxAggregated* ArchiveViewer::createAggregate() {
    return new ObjectSafety;
}

void ArchiveViewer::handleAboutToQuit() {
    // At quit, every handler registered with the router is reset.
    EventHandlerManager::instance()->resetAll();
}

// The control streams one recording in its lifetime: once a URL has been accepted, later writes
// are ignored. Everything is checked before the process stops serving further controls.
void ArchiveViewer::setServletURL(const QString& url) {
    if (!m_url.isNull()) {
        return;
    }
    // If the container declines the change, the write is ignored and m_url stays null, so a later
    // write may still be accepted.
    if (!requestPropertyChange("url")) {
        return;
    }
    // A rejected URL also leaves m_url null, so the url property reads back unchanged.
    if (!isServletUrl(url)) {
        return;
    }
    // The server stops before the URL is stored.
    AxFactory::stopServer();
    m_url = url;
    propertyChanged("url");
    // An empty file name with no progress callback makes the tool bar open the stream instead of a
    // local file.
    m_toolBar->openArchive(QString(), nullptr);
}
