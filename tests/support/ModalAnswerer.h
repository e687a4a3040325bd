#pragma once

#include <QObject>
#include <QStringList>

class QDialog;

// Answers modal boxes and dialogs while a test runs code that opens them: from its construction
// on it watches the application for a modal dialog being shown and, once the dialog's own event
// loop runs, notes its window title and rejects it (the OK of a message box).
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    ModalAnswerer();
    ~ModalAnswerer() override;

    // Window titles of the modal widgets answered so far, in order.
    const QStringList& answered() const { return m_answered; }
    // The texts of the message boxes among them (an empty text for other dialogs).
    const QStringList& answeredTexts() const { return m_answeredTexts; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDialog* dialog);

    QStringList m_answered;
    QStringList m_answeredTexts;
};
