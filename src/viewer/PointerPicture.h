#pragma once

#include <QImage>
#include <QPoint>

// The presenter's pointer shapes, as the kind byte of a pointer event names them.
enum PointerKind { POINTER_ARROW = 0, POINTER_HAND = 1, POINTER_IBEAM = 2, POINTER_WAIT = 3 };

// The built-in pointer pictures (transparent background), shared by every display and decoded
// once per kind. Any kind outside the table is shown as the arrow.
class PointerPicture {
public:
    static const QImage& image(int kind);
    // The pixel of the picture that is placed at the pointer's position.
    static QPoint hotSpot(int kind);
};
