#pragma once

class QWidget;

// The application's main window, set by the program's start-up (Qt has no main widget of its
// own any more). Null until set and after that window is destroyed.
namespace MainWidget {

QWidget* get();
void set(QWidget* widget);

} // namespace MainWidget
