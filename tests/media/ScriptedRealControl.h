#pragma once

#include "platform/AxControl.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

// A RealPlayer control for tests of the wrapper: it answers the wrapper's method calls from
// fields the test sets, records every call, and answers each command by posting the events
// scripted for it (by default the events that confirm the command).
class ScriptedRealControl : public AxControl {
    Q_OBJECT
public:
    struct Event {
        QByteArray signature;
        QVariantList arguments;
    };

    // The calls made on every control of a test, kept after the controls are gone.
    using Journal = std::shared_ptr<QStringList>;

    explicit ScriptedRealControl(Journal journal);

    // Registers a factory under the RealPlayer class id that creates controls writing to the
    // journal; *created tracks the latest one. uninstall() puts the original control back.
    static void install(Journal journal, ScriptedRealControl** created);
    static void uninstall();

    void post(const Event& event) {
        postControlEvent(event.signature.constData(), event.arguments);
    }

    QHash<QByteArray, QList<Event>> replies;
    // Told of every command as it is journalled, before its events are posted.
    std::function<void(const QString& call)> onCommand;
    int state = 0;
    int position = 0;
    int length = 0;
    bool muted = false;
    int errorCode = 0;
    QString errorText;

    Q_INVOKABLE void SetVolume(int volume);
    Q_INVOKABLE bool GetMute();
    Q_INVOKABLE void SetMute(bool muted);
    Q_INVOKABLE int GetPosition();
    Q_INVOKABLE void SetPosition(int milliseconds);
    Q_INVOKABLE int GetLength();
    Q_INVOKABLE void SetAutoStart(bool autoStart);
    Q_INVOKABLE void SetSource(const QString& url);
    Q_INVOKABLE void DoPlay();
    Q_INVOKABLE void DoStop();
    Q_INVOKABLE void DoPause();
    Q_INVOKABLE int GetPlayState();
    Q_INVOKABLE int GetLastErrorUserCode();
    Q_INVOKABLE QString GetLastErrorUserString();
    Q_INVOKABLE void SetAutoGoToURL(bool flag);
    Q_INVOKABLE void SetImageStatus(bool flag);
    Q_INVOKABLE void SetWantErrors(bool flag);

signals:
    void OnBuffering(int flags, int percent);

private:
    void command(const QByteArray& name, const QString& call);

    Journal m_journal;
};
