#pragma once

#include "MediaArchive.h"
#include "MessageLog.h"

#include "events/EventHandlerManager.h"
#include "events/ViewerEventHandlers.h"
#include "viewer/Viewer.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>

#include <memory>

class QGraphicsView;

// A 640 x 480 Viewer offscreen with every content, slide, shared-screen and annotation handler
// registered on a router of its own, a recording whose media the handlers and the Viewer read,
// and the diagnostic lines written meanwhile.
class HandlerTestBench {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    HandlerTestBench();
    ~HandlerTestBench();

    // Dispatches one event as the index entry eventNum (superseded by supersededBy).
    void dispatch(int type, const QByteArray& record, unsigned eventNum = 0,
                  unsigned supersededBy = 0);

    // An 80 x 60 RAW8 picture: the default palette's red (index 7) left of x 40, its blue
    // (index 192) from it.
    static QByteArray redBlueRaw8();

    // The Viewer as it is on screen now.
    QImage render();
    // The colour on screen at a point of the current page's canvas.
    QRgb pixelAt(QPoint canvasPoint);
    static QRgb pixelAt(Viewer& viewer, const QImage& rendered, QPoint canvasPoint);
    // The canvas view of the page on top, or null when it is no canvas.
    static QGraphicsView* currentView(Viewer& viewer);

    Viewer viewer;
    MediaArchive archive;
    EventHandlerManager router;
    MessageLog log;

private:
    std::unique_ptr<ViewerEventHandlers> m_handlers;
};
