#pragma once

#include <QRect>
#include <QStyle>

class QSlider;

// Where the slider's style draws its parts, for tests that click or press on them.
class SliderGeometry {
public:
    static QRect part(const QSlider& slider, QStyle::SubControl control);
};
