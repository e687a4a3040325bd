/*
 * Turns off selection and handles the navigation keys itself by looking them up in a fixed table
 * that maps each key to an action on the vertical or horizontal scroll bar. Any other key skips
 * QTreeView's own key handling, so the current line never moves.
 */
#include "player/PresentationIndexView.h"

#include <QKeyEvent>
#include <QScrollBar>

PresentationIndexView::PresentationIndexView(QWidget* parent) : QTreeView(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
}

void PresentationIndexView::keyPressEvent(QKeyEvent* event) {
    if (scrollFor(event->key())) {
        event->accept();
        return;
    }
    // QWidget's handler ignores the event, which passes it on to the widgets around the list.
    QWidget::keyPressEvent(event);
}

// Scrolls the lines as the key asks; false for a key that does not scroll.
bool PresentationIndexView::scrollFor(int key) {
    struct KeyAction {
        int key;
        bool vertical;
        QAbstractSlider::SliderAction action;
    };
    static constexpr KeyAction kKeyActions[] = {
        {Qt::Key_Up, true, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Down, true, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_PageUp, true, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, true, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_Home, true, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, true, QAbstractSlider::SliderToMaximum},
        {Qt::Key_Left, false, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Right, false, QAbstractSlider::SliderSingleStepAdd},
    };
    // The key is matched by a linear scan of the eight entries in the table.
    for (const KeyAction& keyAction : kKeyActions) {
        if (keyAction.key == key) {
            QScrollBar* bar = keyAction.vertical ? verticalScrollBar() : horizontalScrollBar();
            bar->triggerAction(keyAction.action);
            return true;
        }
    }
    return false;
}
