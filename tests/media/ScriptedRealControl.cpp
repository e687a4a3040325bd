/*
 * Gives the wrapper tests a control whose getters return fields the test sets. Every call is
 * recorded in a shared journal, and each command answers by posting the events scripted for it.
 * `install` puts a factory for these controls under the RealPlayer class id and remembers the one
 * it replaced; `uninstall` restores it.
 */
#include "ScriptedRealControl.h"

#include "media/RealPlayer.h"
#include "platform/AxControlRegistry.h"

namespace {

// The factory that `install` replaced, empty if none was registered.
AxControlRegistry::Factory g_original;

QString flagText(bool flag) {
    return QLatin1String(flag ? "true" : "false");
}

} // namespace

ScriptedRealControl::ScriptedRealControl(Journal journal) : m_journal(std::move(journal)) {
    // Default replies confirm each command. The seek events carry 0 for both positions.
    replies["DoPlay()"] = {{"OnClipOpened()", {}}, {"OnStateChange(int,int)", {0, 3}}};
    replies["DoPause()"] = {{"OnStateChange(int,int)", {3, 4}}};
    replies["DoStop()"] = {{"OnStateChange(int,int)", {3, 0}}, {"OnClipClosed()", {}}};
    replies["SetPosition(int)"] = {{"OnPreSeek(int,int)", {0, 0}}, {"OnPostSeek(int,int)", {0, 0}}};
    replies["SetMute(bool)"] = {{"OnMuteChange(bool)", {true}}};
}

void ScriptedRealControl::install(Journal journal, ScriptedRealControl** created) {
    g_original = AxControlRegistry::instance().factory(QString::fromLatin1(RealPlayer::k_classId));
    AxControlRegistry::instance().registerControl(
        QString::fromLatin1(RealPlayer::k_classId), [journal, created] {
            auto control = std::make_unique<ScriptedRealControl>(journal);
            *created = control.get();
            return control;
        });
}

void ScriptedRealControl::uninstall() {
    const QString classId = QString::fromLatin1(RealPlayer::k_classId);
    // An empty saved factory means nothing was registered before, so the class id is unregistered.
    if (g_original) {
        AxControlRegistry::instance().registerControl(classId, g_original);
    } else {
        AxControlRegistry::instance().unregisterControl(classId);
    }
}

void ScriptedRealControl::command(const QByteArray& name, const QString& call) {
    *m_journal << call;
    if (onCommand) {
        onCommand(call);
    }
    // Names with no script, such as `SetSource(QString)` by default, get an empty list, so nothing
    // is posted.
    for (const Event& event : replies.value(name)) {
        post(event);
    }
}

void ScriptedRealControl::SetVolume(int volume) {
    *m_journal << QStringLiteral("SetVolume(%1)").arg(volume);
}

bool ScriptedRealControl::GetMute() {
    return muted;
}

void ScriptedRealControl::SetMute(bool mute) {
    // Updated before journalling, so `GetMute` reports the new value while the replies are posted.
    muted = mute;
    command("SetMute(bool)", QStringLiteral("SetMute(%1)").arg(flagText(mute)));
}

int ScriptedRealControl::GetPosition() {
    return position;
}

void ScriptedRealControl::SetPosition(int milliseconds) {
    command("SetPosition(int)", QStringLiteral("SetPosition(%1)").arg(milliseconds));
}

int ScriptedRealControl::GetLength() {
    return length;
}

void ScriptedRealControl::SetAutoStart(bool autoStart) {
    *m_journal << QStringLiteral("SetAutoStart(%1)").arg(flagText(autoStart));
}

void ScriptedRealControl::SetSource(const QString& url) {
    command("SetSource(QString)", QStringLiteral("SetSource(%1)").arg(url));
}

void ScriptedRealControl::DoPlay() {
    command("DoPlay()", QStringLiteral("DoPlay()"));
}

void ScriptedRealControl::DoStop() {
    command("DoStop()", QStringLiteral("DoStop()"));
}

void ScriptedRealControl::DoPause() {
    command("DoPause()", QStringLiteral("DoPause()"));
}

int ScriptedRealControl::GetPlayState() {
    return state;
}

int ScriptedRealControl::GetLastErrorUserCode() {
    return errorCode;
}

QString ScriptedRealControl::GetLastErrorUserString() {
    return errorText;
}

void ScriptedRealControl::SetAutoGoToURL(bool flag) {
    *m_journal << QStringLiteral("SetAutoGoToURL(%1)").arg(flagText(flag));
}

void ScriptedRealControl::SetImageStatus(bool flag) {
    *m_journal << QStringLiteral("SetImageStatus(%1)").arg(flagText(flag));
}

void ScriptedRealControl::SetWantErrors(bool flag) {
    *m_journal << QStringLiteral("SetWantErrors(%1)").arg(flagText(flag));
}
