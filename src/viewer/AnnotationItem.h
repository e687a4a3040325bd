#pragma once

class QGraphicsItem;

// One annotation of a whiteboard: its canvas item and its neighbours in z order.
struct AnnotationItem {
    QGraphicsItem* item = nullptr; // owned by the whiteboard's canvas
    AnnotationItem* above = nullptr;
    AnnotationItem* below = nullptr;
    unsigned type = 0; // the AnnotationShape it was added with
};
