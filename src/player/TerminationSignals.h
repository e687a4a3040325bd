#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the program as a closed window would when it is asked to terminate (SIGTERM, SIGINT,
// SIGHUP): the event loops end and the owners remove their temporary files, which a default
// signal death would leave behind. Before the program's event loop runs there is no loop to
// end: whoever runs then (a local load) listens to arrived() and asks hasArrived(). One may exist
// at a time; the previous handlers come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals();
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // A termination signal has been handled since construction.
    bool hasArrived() const { return m_arrived; }

signals:
    // A termination signal is being handled; the running event loops end right after.
    void arrived();

private:
    static void handle(int signal);
    void endProgram();

    QSocketNotifier* m_notifier = nullptr;
    bool m_arrived = false;
};
