/*
 * Default page behaviour: images and pointers are ignored unless a page overrides them.
 */
#include "viewer/ContentWidget.h"

ContentWidget::~ContentWidget() = default;

void ContentWidget::setImage(const QImage*) {}

void ContentWidget::setPointer(ushort, ushort, unsigned char) {}
