/*
 * Adds the caption's advance in the bold title-bar font to six line-high squares, three per side;
 * a line height of 16 adds 96 pixels.
 */
#include "TitleBarWidth.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

int titleBarWidthFor(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 2 * 3 * metrics.height();
}
