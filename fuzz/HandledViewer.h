#pragma once

#include "events/EventHandlerManager.h"
#include "events/EventHandler_CONFERENCE_INFO.h"
#include "events/ViewerEventHandlers.h"
#include "viewer/Billboard.h"
#include "viewer/Viewer.h"

#include <QSize>

class Archive;
class EventData;
struct IndexEntry;

// An offscreen Viewer (with a Billboard) that the content, slide, shared-screen, annotation and
// conference-information handlers draw on, each registered on a router of its own. The archive
// is the current recording, whose media the handlers read, while the object lives.
class HandledViewer {
public:
    // size: the viewer's; rendering costs what its pixels cost.
    HandledViewer(Archive& archive, const QSize& size);
    ~HandledViewer();

    HandledViewer(const HandledViewer&) = delete;
    HandledViewer& operator=(const HandledViewer&) = delete;

    // A record the field reader rejects raises std::runtime_error, the program's reaction to a
    // corrupt record; it is taken here, as the player goes on with the next event.
    void dispatch(const IndexEntry& entry, EventData& event);
    // Paints the viewer as the screen would show it.
    void render();

private:
    Viewer m_viewer;
    Billboard m_billboard;
    ViewerEventHandlers m_handlers;
    EventHandler_CONFERENCE_INFO m_conferenceInfo;
    EventHandlerManager m_router;
};
