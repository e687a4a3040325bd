#pragma once

#include "archive/Archive.h"
#include "archive/MonotonicClock.h"

#include <QProgressDialog>
#include <QWidget>

#include <functional>
#include <string>

class QProgressBar;

// Shows a local load's progress in a modal dialog, keeps the window alive by processing pending
// events at each step's start and end and at most every few milliseconds between, and turns the
// dialog's Cancel and the application's quit into a cancellation of the load. The widget itself is
// never shown; only its dialog is.
class DefaultProgressCallback : public QWidget, public Archive::ProgressCallback {
    Q_OBJECT
public:
    DefaultProgressCallback(QWidget* parent, const char* name);
    ~DefaultProgressCallback() override;

    void setTitle(std::string title) override;
    void progress(int total, int done, std::string label) override;
    // Hides the widget and the dialog, which stays hidden until a later report shows it again.
    void hide() override;

    QProgressDialog* dialog() { return &m_progressDialog; }
    // The monotonic clock, in milliseconds, that spaces the passes of events; tests set their own.
    void setClock(MonotonicClock::Source clock);

public slots:
    void handleCancel();
    void handleAppClosing();

private:
    // The finest step of a total that the dialog shows.
    static constexpr qint64 kSteps = 1000;
    // The longest time between two passes of events during a step, in milliseconds.
    static constexpr qint64 kPassInterval = 10;

    bool showLabel(const std::string& label);
    void showProgress(int total, int done);
    void runPassOfEvents(bool stepEdge);

    QProgressDialog m_progressDialog;
    QProgressBar* m_progressBar;
    bool m_shown = false;
    std::string m_label;
    MonotonicClock::Source m_clock = &MonotonicClock::milliseconds;
    qint64 m_lastPass = 0;
};
