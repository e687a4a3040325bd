#pragma once

#include <QApplication>
#include <QString>

// The application object. Exceptions may not travel through Qt's event loop, so every event
// delivery is guarded here: the first error is kept and every running event loop ends with -1;
// the start-up code then shows it. Errors that the streaming layer catches in its own slots
// (its ErrorSink) are kept the same way while the application lives.
class OmbreviaApplication : public QApplication {
    Q_OBJECT
public:
    OmbreviaApplication(int& argc, char** argv);
    ~OmbreviaApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    bool hasError() const { return m_hasError; }
    // The first error's message: a runtime error's text, or "Unknown error" for any other
    // exception.
    QString errorMessage() const { return m_errorMessage; }
    // Keeps the error when it is the first, and ends every running event loop with -1.
    void recordError(const QString& message);
    void clearError();

private:
    bool m_hasError = false;
    QString m_errorMessage;
};
