/*
 * Keeps the main window in a function-local QPointer, which becomes null by itself when that
 * widget is destroyed.
 */
#include "viewer/MainWidget.h"

#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& mainWidget() {
    static QPointer<QWidget> widget;
    return widget;
}

} // namespace

QWidget* MainWidget::get() {
    return mainWidget().data();
}

void MainWidget::set(QWidget* widget) {
    mainWidget() = widget;
}
