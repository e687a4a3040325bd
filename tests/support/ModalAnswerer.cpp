#include "ModalAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

ModalAnswerer::ModalAnswerer() {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::answerActiveModal);
    m_timer.start(20);
}

void ModalAnswerer::answerActiveModal() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog->isVisible()) {
        m_answered << dialog->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(dialog);
        m_answeredTexts << (box != nullptr ? box->text() : QString());
        dialog->reject();
    }
}
