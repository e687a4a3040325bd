#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Answers modal boxes and dialogs while a test runs code that opens them: a timer finds the
// active modal widget, notes its window title and rejects it (the OK of a message box).
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    ModalAnswerer();

    // Window titles of the modal widgets answered so far, in order.
    const QStringList& answered() const { return m_answered; }
    // The texts of the message boxes among them (an empty text for other dialogs).
    const QStringList& answeredTexts() const { return m_answeredTexts; }

private:
    void answerActiveModal();

    QTimer m_timer;
    QStringList m_answered;
    QStringList m_answeredTexts;
};
