/*
 * Connects an offscreen Viewer to the real handlers through a router, and gives the
 * conference-information handler its own billboard.
 */
#include "HandledViewer.h"

#include "events/EventType.h"
#include "viewer/CurrentRecording.h"

#include <stdexcept>

HandledViewer::HandledViewer(Archive& archive, const QSize& size)
    : m_billboard(nullptr, "m_billboard", Qt::WindowFlags(), QString(), nullptr),
      m_handlers(&m_viewer) {
    m_viewer.resize(size);
    // Cleared to null in the destructor, so the handlers find the archive only while this object
    // lives.
    CurrentRecording::set(&archive);
    m_handlers.registerWith(m_router);
    m_conferenceInfo.setBillboard(&m_billboard);
    m_router.registerHandler(EventType::CONFERENCE_INFO, &m_conferenceInfo);
}

HandledViewer::~HandledViewer() {
    CurrentRecording::set(nullptr);
}

void HandledViewer::dispatch(const IndexEntry& entry, EventData& event) {
    try {
        m_router.dispatch(&entry, &event);
    } catch (const std::runtime_error&) {
        // A corrupt record: the player shows the error; the next event is played.
    }
}

void HandledViewer::render() {
    // grab paints the viewer offscreen, which runs the painting of everything the dispatched
    // events built.
    m_viewer.grab();
}
