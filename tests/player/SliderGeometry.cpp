/*
 * Builds a slider style option from the slider's current range, position, value, orientation and
 * ticks, then asks the slider's own style where the requested sub-control lies.
 */
#include "SliderGeometry.h"

#include <QSlider>
#include <QStyleOptionSlider>

QRect SliderGeometry::part(const QSlider& slider, QStyle::SubControl control) {
    QStyleOptionSlider options;
    options.initFrom(&slider);
    options.orientation = slider.orientation();
    options.minimum = slider.minimum();
    options.maximum = slider.maximum();
    // The style places the handle from sliderPosition, which can differ from value while the
    // slider is held down.
    options.sliderPosition = slider.sliderPosition();
    options.sliderValue = slider.value();
    options.tickPosition = slider.tickPosition();
    options.tickInterval = slider.tickInterval();
    return slider.style()->subControlRect(QStyle::CC_Slider, &options, control, &slider);
}
