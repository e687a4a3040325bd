#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the program as a closed window would when it is asked to terminate (SIGTERM, SIGINT,
// SIGHUP): the event loops end and the owners remove their temporary files, which a default
// signal death would leave behind. A load in progress is cancelled through the application's
// aboutToQuit. One may exist at a time; the previous handlers come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static void handle(int signal);
    void endProgram();

    QSocketNotifier* m_notifier = nullptr;
};
