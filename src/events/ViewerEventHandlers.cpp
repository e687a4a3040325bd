/*
 * Owns twenty handlers as members, each built on the same Viewer, and pairs each with its event
 * type code in one list. Registering and unregistering both walk that list, so a router is offered
 * the same type-to-handler pairs in both directions. The router receives plain pointers to the
 * members, which stay valid only while this object lives.
 */
#include "events/ViewerEventHandlers.h"

#include "events/EventHandlerManager.h"
#include "events/EventType.h"

ViewerEventHandlers::ViewerEventHandlers(Viewer* viewer)
    : m_contentAllocate(viewer), m_contentDeallocate(viewer), m_contentShow(viewer),
      m_slideDeck(viewer), m_slides10(viewer), m_slideImage(viewer), m_slides12(viewer),
      m_slideShow(viewer), m_appShareReset(viewer), m_appShareFrame(viewer),
      m_appShareUpdate(viewer), m_appSharePalette(viewer), m_appSharePointer(viewer),
      m_annotationImage(viewer), m_annotationShape(viewer), m_annotationText(viewer),
      m_annotationMove(viewer), m_annotationCanvasSize(viewer), m_annotationDelete(viewer),
      m_annotationClear(viewer) {}

// Rebuilt on every call. A new handler needs a member, a constructor entry and a pair here,
// because registerWith and unregisterFrom read nothing else.
std::vector<std::pair<int, EventHandler*>> ViewerEventHandlers::registrations() {
    return {
        {EventType::CONTENT_ALLOCATE, &m_contentAllocate},
        {EventType::CONTENT_DEALLOCATE, &m_contentDeallocate},
        {EventType::CONTENT_SHOW, &m_contentShow},
        {EventType::SLIDE_DECK, &m_slideDeck},
        {EventType::SLIDES_10, &m_slides10},
        {EventType::SLIDE_IMAGE, &m_slideImage},
        {EventType::SLIDES_12, &m_slides12},
        {EventType::SLIDE_SHOW, &m_slideShow},
        {EventType::APPSHARE_RESET, &m_appShareReset},
        {EventType::APPSHARE_FRAME, &m_appShareFrame},
        {EventType::APPSHARE_UPDATE, &m_appShareUpdate},
        {EventType::APPSHARE_PALETTE, &m_appSharePalette},
        {EventType::APPSHARE_POINTER, &m_appSharePointer},
        {EventType::ANNOTATION_IMAGE, &m_annotationImage},
        {EventType::ANNOTATION_SHAPE, &m_annotationShape},
        {EventType::ANNOTATION_TEXT, &m_annotationText},
        {EventType::ANNOTATION_MOVE, &m_annotationMove},
        {EventType::ANNOTATION_CANVAS_SIZE, &m_annotationCanvasSize},
        {EventType::ANNOTATION_DELETE, &m_annotationDelete},
        {EventType::ANNOTATION_CLEAR, &m_annotationClear},
    };
}

void ViewerEventHandlers::registerWith(EventHandlerManager& router) {
    // Pairs go to the router in list order, one registerHandler call each.
    for (const auto& [type, handler] : registrations()) {
        router.registerHandler(type, handler);
    }
}

// Walks the same list as registerWith, so every pair registered there is offered for removal.
void ViewerEventHandlers::unregisterFrom(EventHandlerManager& router) {
    for (const auto& [type, handler] : registrations()) {
        router.unregisterHandler(type, handler);
    }
}
