/*
 * Each handler that acts attaches its record to the shared field list, reads the fields it needs
 * by their RecordFields.h positions and makes one Viewer call. The SLIDES_10 and SLIDES_12
 * handlers neither attach nor read their records.
 */
#include "events/EventHandler_SLIDES.h"

#include "events/RecordFields.h"
#include "events/RecordReads.h"
#include "viewer/Viewer.h"

void EventHandler_SLIDE_DECK::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    // SlideCount also counts the slide titles in the record, so the layout reads that many strings
    // after the subtitle.
    const unsigned short deckId = RecordReads::uint16(m_fields, SlideDeckField::DeckId);
    const unsigned short slideCount = RecordReads::uint16(m_fields, SlideDeckField::SlideCount);
    m_viewer->addSlideDeck(deckId, slideCount);
}

void EventHandler_SLIDES_10::handleEvent(const IndexEntry*, EventData*) {}

void EventHandler_SLIDE_IMAGE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short deckId = RecordReads::uint16(m_fields, SlideImageField::DeckId);
    const unsigned short slide = RecordReads::uint16(m_fields, SlideImageField::SlideNumber);
    const unsigned char encoding = RecordReads::uint8(m_fields, SlideImageField::Encoding);
    // The 4-byte offset and the 3-byte size both come back as unsigned values through uint32.
    const unsigned offset = RecordReads::uint32(m_fields, SlideImageField::BlockOffset);
    const unsigned size = RecordReads::uint32(m_fields, SlideImageField::BlockSize);
    // The Viewer takes the offset and size before the encoding, which is not the order of the
    // record.
    m_viewer->setSlideImage(deckId, slide, offset, size, encoding);
}

void EventHandler_SLIDES_12::handleEvent(const IndexEntry*, EventData*) {}

void EventHandler_SLIDE_SHOW::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, SlideShowField::ContentId);
    const unsigned short deckId = RecordReads::uint16(m_fields, SlideShowField::DeckId);
    const unsigned short slide = RecordReads::uint16(m_fields, SlideShowField::SlideNumber);
    m_viewer->showSlide(contentId, deckId, slide);
}
