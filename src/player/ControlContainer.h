#pragma once

#include "platform/AxClientSite.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// Hosts one "ArchiveViewer" control the way a web page would: creates it from the serving
// process, shows it at 760 by 560, writes the servlet URL into its url property, and releases it
// when its window is closed. The process's event loop ends about a second after that.
class ControlContainer : public QObject, public AxClientSite {
    Q_OBJECT
public:
    explicit ControlContainer(QString servletUrl, QObject* parent = nullptr);
    ~ControlContainer() override;

    // The hosted control while it lives, or null.
    QWidget* control() const { return m_control; }
    // The control refused the servlet URL, or no control could be made.
    bool failed() const { return m_failed; }

    bool onRequestEdit(const char* property) override;
    void onChanged(const char* property) override;

public slots:
    // Creates and shows the control and gives it the URL. A refusal is reported on stderr, and
    // the control is released.
    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void releaseControl();

    QString m_servletUrl;
    QPointer<QWidget> m_control;
    bool m_failed = false;
};
