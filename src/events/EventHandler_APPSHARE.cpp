/*
 * Turns shared-screen records into changes of the content's AppShareManager: each handler attaches
 * the record, reads its fields, looks up the screen by content id and, after changing it, asks the
 * Viewer to refresh that content. Whole frames fetch one media block through RecordReads; update
 * records pass the raw rectangle bytes together with the archive to the screen. Pointer records
 * skip the screen and go straight to the Viewer.
 */
#include "events/EventHandler_APPSHARE.h"

#include "events/EventData.h"
#include "events/RawField.h"
#include "events/RecordFields.h"
#include "events/RecordReads.h"
#include "viewer/AppShareManager.h"
#include "viewer/Viewer.h"

namespace {

// The largest 16-bit value, passed as both pointer coordinates with kind 0 when a screen is reset.
constexpr unsigned short kHidden = 0xFFFF;
constexpr unsigned char kPaletteInRecord = 1;

} // namespace

void EventHandler_APPSHARE_RESET::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, AppShareResetField::ContentId);
    AppShareManager* screen = m_viewer->getAppShareManager(contentId);
    if (screen == nullptr) {
        return;
    }
    screen->reset();
    m_viewer->setPointer(contentId, kHidden, kHidden, 0);
    m_viewer->refreshAppShare(contentId);
}

void EventHandler_APPSHARE_FRAME::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, AppShareFrameField::ContentId);
    const unsigned char encoding = RecordReads::uint8(m_fields, AppShareFrameField::Encoding);
    const unsigned offset = RecordReads::uint32(m_fields, AppShareFrameField::BlockOffset);
    const unsigned size = RecordReads::uint32(m_fields, AppShareFrameField::BlockSize);
    AppShareManager* screen = m_viewer->getAppShareManager(contentId);
    if (screen == nullptr) {
        return;
    }
    const DataBuffer block = RecordReads::mediaBytes(eventData, offset, size);
    if (block.size() == 0) {
        return;
    }
    // The block size is narrowed to int for setImage.
    screen->setImage(static_cast<int>(block.size()), encoding, block.data());
    m_viewer->refreshAppShare(contentId);
}

void EventHandler_APPSHARE_UPDATE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, AppShareUpdateField::ContentId);
    // An 8-bit count caps a record at 255 rectangles; the count goes to the screen separately from
    // the byte length of the rectangle field.
    const unsigned char count = RecordReads::uint8(m_fields, AppShareUpdateField::RectangleCount);
    RawField records;
    // The rectangle field is read before the screen lookup, so its bytes are taken even when the
    // event is then dropped.
    m_fields.getRawFieldData(AppShareUpdateField::Rectangles, records);
    AppShareManager* screen = m_viewer->getAppShareManager(contentId);
    if (screen == nullptr) {
        return;
    }
    screen->updateRects(count, records.data, records.length, eventData->archive());
    m_viewer->refreshAppShare(contentId);
}

void EventHandler_APPSHARE_PALETTE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, AppSharePaletteField::ContentId);
    const unsigned char paletteType =
        RecordReads::uint8(m_fields, AppSharePaletteField::PaletteType);
    AppShareManager* screen = m_viewer->getAppShareManager(contentId);
    if (screen == nullptr) {
        return;
    }
    // The palette bytes are read from the record only for type 1; other types never touch that
    // field.
    if (paletteType == kPaletteInRecord) {
        RawField palette;
        m_fields.getRawFieldData(AppSharePaletteField::Palette, palette);
        screen->setPalette(palette.data, palette.length);
    } else {
        screen->buildPalette(paletteType);
    }
    m_viewer->refreshAppShare(contentId);
}

void EventHandler_APPSHARE_POINTER::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, AppSharePointerField::ContentId);
    const unsigned short x = RecordReads::uint16(m_fields, AppSharePointerField::X);
    const unsigned short y = RecordReads::uint16(m_fields, AppSharePointerField::Y);
    const unsigned char kind = RecordReads::uint8(m_fields, AppSharePointerField::PointerKind);
    // No screen lookup guards the pointer: the coordinates and kind go to the Viewer for any
    // content id.
    m_viewer->setPointer(contentId, x, y, kind);
}
