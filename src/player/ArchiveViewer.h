#pragma once

#include "events/EventHandler_CONFERENCE_INFO.h"
#include "events/ViewerEventHandlers.h"
#include "platform/AxBindable.h"
#include "player/DefaultProgressCallback.h"
#include "player/ParticipantListManager.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class AVToolBar;
class Viewer;

// The program's one window: the content area in the middle and the left-hand panel docked at
// the left. It owns the load's progress dialog and the event handlers, registered for as long as
// it lives. The standalone program opens a local recording through it; as an embedded control
// it streams the recording its url property names.
class ArchiveViewer : public QMainWindow, public AxBindable {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setServletURL DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit ArchiveViewer(QWidget* parent = nullptr, const char* name = nullptr);
    ~ArchiveViewer() override;

    // The window that lives and was constructed last, or null.
    static ArchiveViewer* instance();

    AVToolBar* toolBar() const { return m_toolBar; }
    Viewer* viewer() const { return m_viewer; }
    DefaultProgressCallback* progressCallback() { return &m_callBack; }

    // Loads a local recording; a failure is shown in the "Error loading recording" box.
    void openRecording(const QString& file);
    // Asks for a recording file and opens it.
    void openFileDialog();
    // The last open was given up: the dialog or the load was cancelled, or the load failed.
    bool openCancelled() const { return m_openCancelled; }

    QString url() const { return m_url; }

    AxAggregated* createAggregate() override;

public slots:
    void handleAboutToQuit();
    void setServletURL(const QString& url);

private:
    void registerEventHandlers();
    void unregisterEventHandlers();

    DefaultProgressCallback m_callBack;
    AVToolBar* m_toolBar;
    Viewer* m_viewer;
    ParticipantListManager m_participantListManager;
    bool m_openCancelled = false;
    QString m_url;
    EventHandler_CONFERENCE_INFO m_conferenceInfo;
    std::unique_ptr<ViewerEventHandlers> m_viewerHandlers;
};
