/*
 * Serves the pointer pictures from compiled-in XPM data, and decodes each one into a static cache
 * on first request.
 */
#include "viewer/PointerPicture.h"

#include "images/pointer_arrow.xpm"
#include "images/pointer_hand.xpm"
#include "images/pointer_ibeam.xpm"
#include "images/pointer_wait.xpm"

namespace {

constexpr int kKinds = 4;

// Any kind outside 0-3 becomes the arrow, so a bad kind byte never indexes past the tables.
int knownKind(int kind) {
    return kind >= 0 && kind < kKinds ? kind : POINTER_ARROW;
}

} // namespace

const QImage& PointerPicture::image(int kind) {
    static const char* const* const pictures[kKinds] = {pointer_arrow_xpm, pointer_hand_xpm,
                                                        pointer_ibeam_xpm, pointer_wait_xpm};
    static QImage images[kKinds];
    QImage& picture = images[knownKind(kind)];
    // A null entry means the picture is not yet decoded. Each kind is decoded once, and the
    // returned reference lasts for the process.
    if (picture.isNull()) {
        picture = QImage(pictures[knownKind(kind)]);
    }
    return picture;
}

// The hot spots are indexed like the pictures, so an unknown kind gets the arrow's (0, 0).
QPoint PointerPicture::hotSpot(int kind) {
    static const QPoint hotSpots[kKinds] = {QPoint(0, 0), QPoint(8, 3), QPoint(5, 7),
                                            QPoint(15, 16)};
    return hotSpots[knownKind(kind)];
}
