#include "player/DefaultProgressCallback.h"

#include "archive/NestedEventPass.h"
#include "player/CaptionWidth.h"

#include <QApplication>
#include <QProgressBar>

#include <algorithm>
#include <cstdlib>
#include <utility>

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
    // A bar repaints itself at once whenever its value shows a change; it is painted in the passes
    // of events instead, once a pass, however many values it took since the last one.
    m_progressBar->setUpdatesEnabled(false);
    connect(&m_progressDialog, &QProgressDialog::canceled, this,
            &DefaultProgressCallback::handleCancel);
    // A configured dialog would otherwise show itself, empty, a few seconds later.
    m_progressDialog.reset();
    m_progressDialog.hide();
    QWidget::hide();
}

DefaultProgressCallback::~DefaultProgressCallback() = default;

// The dialog sizes itself to its label and bar; it is kept wide enough for its caption too.
void DefaultProgressCallback::setTitle(std::string title) {
    const QString caption = QString::fromLatin1(title.c_str());
    m_progressDialog.setWindowTitle(caption);
    m_progressDialog.setMinimumWidth(captionWidth(caption));
}

// The whole report is a nested pass of events: a window given up during its pass goes only once
// the load's frames have returned. A cancel with no report shown (the program ending while
// nothing loads) runs no pass: the window that owns the callback may be on its way out.
void DefaultProgressCallback::progress(int total, int done, std::string label) {
    const NestedEventPass pass;
    bool newLabel = false;
    if (m_cancelled) {
        m_progressDialog.cancel();
        if (!m_shown) {
            return;
        }
    } else {
        if (!m_shown) {
            m_progressDialog.show();
            m_shown = true;
        }
        newLabel = showLabel(label);
        showProgress(total, std::min(done, total));
    }
    runPassOfEvents(newLabel || done <= 0 || done >= total);
}

// Setting the label, even to its own text, makes the dialog recompute its size; true when the
// label changed. The label shown is kept as given, so that a report of the same one, as most are,
// compares without a conversion.
bool DefaultProgressCallback::showLabel(const std::string& label) {
    if (label.empty() || label == m_label) {
        return false;
    }
    m_label = label;
    m_progressDialog.setLabelText(QString::fromLatin1(label.c_str()));
    return true;
}

// A pass of events at a step's start and end (a new label, nothing or everything done), and
// otherwise at most every kPassInterval: often enough for Cancel and repaints to answer, while a
// step reported once per event does not spend its time in the event loop.
void DefaultProgressCallback::runPassOfEvents(bool stepEdge) {
    const qint64 now = m_clock();
    if (!stepEdge && now - m_lastPass < kPassInterval) {
        return;
    }
    m_lastPass = now;
    m_progressBar->setUpdatesEnabled(true);
    QApplication::processEvents();
    m_progressBar->setUpdatesEnabled(false);
}

void DefaultProgressCallback::setClock(MonotonicClock::Source clock) {
    m_clock = std::move(clock);
}

// The bar takes a value only when it can show it: a new total, the start, the end, or a step of
// at least a thousandth of the total; each value it takes measures its text, and the index alone
// is reported once per event. The value goes to the bar itself, which paints it in the next pass:
// the modal dialog's own setValue would run a pass of events at every step.
void DefaultProgressCallback::showProgress(int total, int done) {
    const qint64 step = std::abs(qint64{done} - m_progressBar->value());
    if (total != m_progressBar->maximum() || done == 0 || done == total || step * kSteps >= total) {
        m_progressBar->setMaximum(total);
        m_progressBar->setValue(done);
    }
}

// Hidden for good until the next report: reset() also stops the dialog's own show timer, which
// would otherwise show it again over whatever follows the load.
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
