#pragma once

class QGraphicsItem;

// How a move changes an annotation's geometry. It follows the canvas item the annotation was
// added as, kept apart from the type: a shape byte from 9 up may equal ITEM_IMAGE or ITEM_TEXT,
// yet such a shape is a rectangle outline that a move never reshapes.
enum class MoveGeometry { None, Polyline, Box, Line, Image, Text };

// One annotation of a whiteboard: its canvas item and its neighbours in z order.
struct AnnotationItem {
    QGraphicsItem* item = nullptr; // owned by the whiteboard's canvas
    AnnotationItem* above = nullptr;
    AnnotationItem* below = nullptr;
    unsigned type = 0; // the AnnotationShape it was added with, ITEM_IMAGE or ITEM_TEXT
    MoveGeometry geometry = MoveGeometry::None;
};
