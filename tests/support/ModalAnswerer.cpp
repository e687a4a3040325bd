#include "ModalAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

ModalAnswerer::ModalAnswerer() {
    qApp->installEventFilter(this);
}

ModalAnswerer::~ModalAnswerer() {
    qApp->removeEventFilter(this);
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = event->type() == QEvent::Show ? qobject_cast<QDialog*>(watched) : nullptr;
    if (dialog != nullptr && dialog->isModal()) {
        // Answered from the event loop, not inside show(): exec() enters its loop after show()
        // returns, and a dialog closed before that would leave the loop running.
        QMetaObject::invokeMethod(
            this, [this, shown = QPointer<QDialog>(dialog)] { answer(shown); },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void ModalAnswerer::answer(QDialog* dialog) {
    if (dialog == nullptr || !dialog->isVisible()) {
        return;
    }
    m_answered << dialog->windowTitle();
    auto* box = qobject_cast<QMessageBox*>(dialog);
    m_answeredTexts << (box != nullptr ? box->text() : QString());
    dialog->reject();
}
