#pragma once

#include "events/EventHandler_ANNOTATION.h"
#include "events/EventHandler_APPSHARE.h"
#include "events/EventHandler_SETUP_CONTENT.h"
#include "events/EventHandler_SLIDES.h"

#include <utility>
#include <vector>

class EventHandlerManager;

// One handler of every event type that drives a Viewer: contents, slides, the shared screen and
// annotations. The owner registers them with a router for as long as it lives.
class ViewerEventHandlers {
public:
    // viewer must not be null.
    explicit ViewerEventHandlers(Viewer* viewer);

    ViewerEventHandlers(const ViewerEventHandlers&) = delete;
    ViewerEventHandlers& operator=(const ViewerEventHandlers&) = delete;

    // Registers each handler under its type code.
    void registerWith(EventHandlerManager& router);
    // Removes those of its handlers that are still registered there.
    void unregisterFrom(EventHandlerManager& router);

private:
    // Each handler with its type code.
    std::vector<std::pair<int, EventHandler*>> registrations();

    EventHandler_CONTENT_ALLOCATE m_contentAllocate;
    EventHandler_CONTENT_DEALLOCATE m_contentDeallocate;
    EventHandler_CONTENT_SHOW m_contentShow;
    EventHandler_SLIDE_DECK m_slideDeck;
    EventHandler_SLIDES_10 m_slides10;
    EventHandler_SLIDE_IMAGE m_slideImage;
    EventHandler_SLIDES_12 m_slides12;
    EventHandler_SLIDE_SHOW m_slideShow;
    EventHandler_APPSHARE_RESET m_appShareReset;
    EventHandler_APPSHARE_FRAME m_appShareFrame;
    EventHandler_APPSHARE_UPDATE m_appShareUpdate;
    EventHandler_APPSHARE_PALETTE m_appSharePalette;
    EventHandler_APPSHARE_POINTER m_appSharePointer;
    EventHandler_ANNOTATION_IMAGE m_annotationImage;
    EventHandler_ANNOTATION_SHAPE m_annotationShape;
    EventHandler_ANNOTATION_TEXT m_annotationText;
    EventHandler_ANNOTATION_MOVE m_annotationMove;
    EventHandler_ANNOTATION_CANVAS_SIZE m_annotationCanvasSize;
    EventHandler_ANNOTATION_DELETE m_annotationDelete;
    EventHandler_ANNOTATION_CLEAR m_annotationClear;
};
