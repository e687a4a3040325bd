/*
 * Builds a viewer whose event handlers sit on the bench's own router, feeds it raw event records
 * one at a time, and reads back the colours it draws. The constructor makes the in-memory archive
 * the current recording before the handlers are created, and the destructor clears it. dispatch
 * wraps each record in an index entry and event data. pixelAt maps a canvas point through the
 * current graphics view's scene and viewport into a grab of the whole viewer.
 */
#include "HandlerTestBench.h"

#include "ImageBlockEncoder.h"

#include "archive/DataBuffer.h"
#include "archive/IndexEntry.h"
#include "events/EventData.h"
#include "viewer/CurrentRecording.h"

#include <QGraphicsView>
#include <QLayout>

HandlerTestBench::HandlerTestBench() {
    viewer.resize(kWidth, kHeight);
    // Cleared again in the destructor, so no later code finds a pointer to this bench's archive
    // once it is gone.
    CurrentRecording::set(&archive);
    m_handlers = std::make_unique<ViewerEventHandlers>(&viewer);
    m_handlers->registerWith(router);
}

HandlerTestBench::~HandlerTestBench() {
    CurrentRecording::set(nullptr);
}

QByteArray HandlerTestBench::redBlueRaw8() {
    ImageBlockEncoder::PixelGrid grid{80, 60, {}};
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            // The grid is filled row by row, 4800 values in all: each row holds 40 values of 7,
            // then 40 of 192.
            grid.values.push_back(x < 40 ? 7u : 192u);
        }
    }
    return ImageBlockEncoder::raw(1, grid);
}

void HandlerTestBench::dispatch(int type, const QByteArray& record, unsigned eventNum,
                                unsigned supersededBy) {
    IndexEntry entry;
    entry.eventNum = eventNum;
    entry.type = static_cast<unsigned>(type);
    entry.size = static_cast<unsigned>(record.size());
    entry.supersededBy = supersededBy;
    // The event points into record's bytes; record is held by the caller for the whole call.
    EventData event(type, static_cast<unsigned>(record.size()),
                    reinterpret_cast<const unsigned char*>(record.constData()), &archive);
    router.dispatch(&entry, &event);
}

QImage HandlerTestBench::render() {
    if (viewer.layout() != nullptr) {
        // Applies any pending layout before the grab, so the image shows current geometry.
        viewer.layout()->activate();
    }
    return viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb HandlerTestBench::pixelAt(QPoint canvasPoint) {
    return pixelAt(viewer, render(), canvasPoint);
}

QRgb HandlerTestBench::pixelAt(Viewer& viewer, const QImage& rendered, QPoint canvasPoint) {
    QGraphicsView* view = currentView(viewer);
    if (view == nullptr) {
        // 0 when the top page is not a canvas.
        return 0;
    }
    // Scene point to view coordinates, then from the view's viewport to the viewer's own
    // coordinates, which is what the grabbed image uses.
    const QPoint onViewer =
        view->viewport()->mapTo(&viewer, view->mapFromScene(QPointF(canvasPoint)));
    // Alpha is forced to 0xFF, so the result compares equal to an opaque qRgb value.
    return rendered.pixel(onViewer) | 0xFF000000u;
}

QGraphicsView* HandlerTestBench::currentView(Viewer& viewer) {
    return qobject_cast<QGraphicsView*>(viewer.currentWidget());
}
