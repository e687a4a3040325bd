#include "ModalWatcher.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

ModalWatcher::ModalWatcher(Handler handler) : m_handler(std::move(handler)) {
    qApp->installEventFilter(this);
}

ModalWatcher::~ModalWatcher() {
    qApp->removeEventFilter(this);
}

void ModalWatcher::later(QDialog* dialog, std::function<void()> call) {
    QMetaObject::invokeMethod(dialog, std::move(call), Qt::QueuedConnection);
}

bool ModalWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
    if (dialog != nullptr) {
        // Handled from the event loop, not inside show(): exec() enters its loop after show()
        // returns, and a dialog closed before that would leave the loop running.
        QMetaObject::invokeMethod(
            this,
            [this, shown = QPointer<QDialog>(dialog)] {
                if (shown != nullptr && shown->isVisible()) {
                    m_handler(shown);
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
