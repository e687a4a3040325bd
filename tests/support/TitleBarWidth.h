#pragma once

#include <QString>

// The width a title bar needs to show a caption whole: the caption in the bold title-bar font,
// and room for three square buttons a line high on either side of it. Tests hold the program's
// windows to it.
int titleBarWidthFor(const QString& caption);
