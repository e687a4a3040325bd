#include "player/CaptionWidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room on each side of the caption, in lines of its font: an icon or up to three buttons, and
// some to spare for a window manager whose title font is larger than the program's.
constexpr int kSideRoomInLines = 5;

} // namespace

// The title-bar font as the platform theme gives it, by the class name Qt files it under.
// QFontDatabase::systemFont(QFontDatabase::TitleFont) is not the same: where the theme names no
// title-bar font it gives the font database's default, not the application's font that this
// lookup falls back to (on the offscreen platform DejaVu LGC Sans 12 against Sans Serif 9, a
// third wider).
int captionWidth(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 2 * kSideRoomInLines * metrics.height();
}

// The box fixes its own size whenever it lays itself out, from its layout's minimum: a spacer as
// wide as the caption needs, across the layout's columns, keeps that minimum wide enough.
void fitCaption(QMessageBox& box) {
    if (auto* layout = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = layout->contentsMargins();
        const int width = captionWidth(box.windowTitle()) - margins.left() - margins.right();
        layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                        layout->rowCount(), 0, 1, layout->columnCount());
    }
}
