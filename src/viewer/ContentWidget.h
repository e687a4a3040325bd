#pragma once

#include <QtGlobal>

class QImage;
class QWidget;

// One page of the content area: owns the widget that the Viewer stacks and can show a picture
// and, where it has a canvas, the presenter's pointer. The caller keeps every image it passes;
// a page copies what it shows.
class ContentWidget {
public:
    ContentWidget() = default;
    virtual ~ContentWidget();

    ContentWidget(const ContentWidget&) = delete;
    ContentWidget& operator=(const ContentWidget&) = delete;

    virtual void setImage(const QImage* image);
    // Moves the pointer's hot spot to (x, y) and shows it; (0xFFFF, 0xFFFF) hides it.
    virtual void setPointer(ushort x, ushort y, unsigned char kind);
    virtual QWidget* widget() = 0;
};
