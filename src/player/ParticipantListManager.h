#pragma once

#include <QObject>
#include <QString>

// The source of the participant list's changes. Nothing in the program emits them; the window
// holds one, and the panel's participant list is switched off.
class ParticipantListManager : public QObject {
    Q_OBJECT
public:
    ParticipantListManager() = default;

signals:
    void participantAdded(QString name, QString email, bool flag);
    void participantRemoved(QString name);
    void participantListCleared();
};
