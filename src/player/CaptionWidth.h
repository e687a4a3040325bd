#pragma once

#include <QString>

class QMessageBox;

// The width a window needs for its whole caption to show in its title bar: the caption in the
// title bar's font, in bold as window managers draw it, with room on either side for the
// window's icon and buttons (a centred caption keeps as much room on its other side).
int captionWidth(const QString& caption);

// A message box sizes itself to its text; this makes it at least as wide as its caption needs.
void fitCaption(QMessageBox& box);
