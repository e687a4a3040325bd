/*
 * Rejects each modal dialog the watcher passes, recording its title and, for a message box, its
 * text; non-modal dialogs stay open.
 */
#include "ModalAnswerer.h"

#include <QDialog>
#include <QMessageBox>

ModalAnswerer::ModalAnswerer() : m_watcher([this](QDialog* dialog) { answer(dialog); }) {}

void ModalAnswerer::answer(QDialog* dialog) {
    if (!dialog->isModal()) {
        return;
    }
    m_answered << dialog->windowTitle();
    auto* box = qobject_cast<QMessageBox*>(dialog);
    m_answeredTexts << (box != nullptr ? box->text() : QString());
    dialog->reject();
}
