#include "player/DefaultProgressCallback.h"

#include "archive/NestedEventPass.h"

#include <QApplication>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>

DefaultProgressCallback::DefaultProgressCallback(QWidget* parent, const char* name)
    : QWidget(parent), m_progressDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      m_progressBar(new QProgressBar(&m_progressDialog)) {
    setObjectName(QString::fromLatin1(name));
    m_progressDialog.setObjectName(QString::fromLatin1(name));
    m_progressDialog.setModal(true);
    m_progressDialog.setAutoClose(false);
    m_progressDialog.setMinimumDuration(100);
    m_progressDialog.setBar(m_progressBar);
    connect(&m_progressDialog, &QProgressDialog::canceled, this,
            &DefaultProgressCallback::handleCancel);
    // A configured dialog would otherwise show itself, empty, a few seconds later.
    m_progressDialog.reset();
    m_progressDialog.hide();
    QWidget::hide();
}

DefaultProgressCallback::~DefaultProgressCallback() = default;

void DefaultProgressCallback::setTitle(std::string title) {
    m_progressDialog.setWindowTitle(QString::fromLatin1(title.c_str()));
}

// The whole report is a nested pass of events, since the dialog's own value changes process
// events too: a window given up meanwhile goes only once the load's frames have returned.
void DefaultProgressCallback::progress(int total, int done, std::string label) {
    const NestedEventPass pass;
    if (m_cancelled) {
        m_progressDialog.cancel();
    } else {
        if (!m_shown) {
            m_progressDialog.show();
            m_shown = true;
        }
        if (!label.empty()) {
            m_progressDialog.setLabelText(QString::fromLatin1(label.c_str()));
        }
        showProgress(total, std::min(done, total));
    }
    QApplication::processEvents();
}

// The dialog takes a value only when its bar can show it: a new total, the start, the end, or a
// step of at least a thousandth of the total. Each value the dialog takes measures the bar's text
// and runs a pass of events of its own, and the index alone is reported once per event.
void DefaultProgressCallback::showProgress(int total, int done) {
    const qint64 step = std::abs(qint64{done} - m_progressDialog.value());
    if (total != m_progressDialog.maximum() || done == 0 || done == total ||
        step * kSteps >= total) {
        m_progressDialog.setMaximum(total);
        m_progressDialog.setValue(done);
    }
}

// Hidden for good until the next report: the dialog's own show timer, started by a report of
// no progress yet and stopped only by a full bar, would otherwise show it again over whatever
// follows the load.
void DefaultProgressCallback::hide() {
    QWidget::hide();
    m_shown = false;
    m_progressDialog.reset();
    m_progressDialog.hide();
}

void DefaultProgressCallback::handleCancel() {
    setCancelled(true);
}

void DefaultProgressCallback::handleAppClosing() {
    if (!m_cancelled) {
        setCancelled(true);
    }
}
