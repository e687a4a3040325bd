#pragma once

#include <QObject>

class QWidget;

// A measuring aid for the start-up benchmark, off unless the environment variable
// OMBREVIA_EXIT_AT_FIRST_FRAME is set: once the window's first paint (of it or any widget in it)
// has been drawn and flushed, prints "ombrevia: first frame at <seconds>" (the monotonic clock,
// which the process that started this one can subtract its start time from) and ends the event loop
// with 0.
class FirstFrameReporter : public QObject {
    Q_OBJECT
public:
    static bool isRequested();
    explicit FirstFrameReporter(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    bool m_painted = false;
};
