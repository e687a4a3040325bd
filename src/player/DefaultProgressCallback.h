#pragma once

#include "archive/Archive.h"

#include <QProgressDialog>
#include <QWidget>

class QProgressBar;

// Shows a local load's progress in a modal dialog, keeps the window alive by processing pending
// events at every report, and turns the dialog's Cancel and the application's quit into a
// cancellation of the load. The widget itself is never shown; only its dialog is.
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

public slots:
    void handleCancel();
    void handleAppClosing();

private:
    // The finest step of a total that the dialog shows.
    static constexpr qint64 kSteps = 1000;

    void showProgress(int total, int done);

    QProgressDialog m_progressDialog;
    QProgressBar* m_progressBar;
    bool m_shown = false;
};
