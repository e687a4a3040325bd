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

void ViewerEventHandlers::registerWith(EventHandlerManager& router) {
    router.registerHandler(EventType::CONTENT_ALLOCATE, &m_contentAllocate);
    router.registerHandler(EventType::CONTENT_DEALLOCATE, &m_contentDeallocate);
    router.registerHandler(EventType::CONTENT_SHOW, &m_contentShow);
    router.registerHandler(EventType::SLIDE_DECK, &m_slideDeck);
    router.registerHandler(EventType::SLIDES_10, &m_slides10);
    router.registerHandler(EventType::SLIDE_IMAGE, &m_slideImage);
    router.registerHandler(EventType::SLIDES_12, &m_slides12);
    router.registerHandler(EventType::SLIDE_SHOW, &m_slideShow);
    router.registerHandler(EventType::APPSHARE_RESET, &m_appShareReset);
    router.registerHandler(EventType::APPSHARE_FRAME, &m_appShareFrame);
    router.registerHandler(EventType::APPSHARE_UPDATE, &m_appShareUpdate);
    router.registerHandler(EventType::APPSHARE_PALETTE, &m_appSharePalette);
    router.registerHandler(EventType::APPSHARE_POINTER, &m_appSharePointer);
    router.registerHandler(EventType::ANNOTATION_IMAGE, &m_annotationImage);
    router.registerHandler(EventType::ANNOTATION_SHAPE, &m_annotationShape);
    router.registerHandler(EventType::ANNOTATION_TEXT, &m_annotationText);
    router.registerHandler(EventType::ANNOTATION_MOVE, &m_annotationMove);
    router.registerHandler(EventType::ANNOTATION_CANVAS_SIZE, &m_annotationCanvasSize);
    router.registerHandler(EventType::ANNOTATION_DELETE, &m_annotationDelete);
    router.registerHandler(EventType::ANNOTATION_CLEAR, &m_annotationClear);
}
