#pragma once

#include "ModalWatcher.h"

#include <QStringList>

class QDialog;

// Answers modal boxes and dialogs while a test runs code that opens them: from its construction
// on, once a modal dialog's own event loop runs, it notes the dialog's window title and rejects
// it (the OK of a message box).
class ModalAnswerer {
public:
    ModalAnswerer();

    // Window titles of the modal widgets answered so far, in order.
    const QStringList& answered() const { return m_answered; }
    // The texts of the message boxes among them (an empty text for other dialogs).
    const QStringList& answeredTexts() const { return m_answeredTexts; }

private:
    void answer(QDialog* dialog);

    QStringList m_answered;
    QStringList m_answeredTexts;
    ModalWatcher m_watcher;
};
