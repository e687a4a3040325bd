/*
 * Maps normalised class ids to factories. A single instance is built on first use, and its
 * constructor registers the two built-in controls. The built-in factories check at each creation
 * whether FFmpeg can play their audio and return null when it cannot.
 */
#include "platform/AxControlRegistry.h"

#include "platform/AxRealPlayerControl.h"
#include "platform/AxWindowsMediaControl.h"

#include <QDebug>

namespace {

// The factory of a built-in control: null, with a warning, when this FFmpeg cannot play the
// audio of its format and codec.
template <class Control>
AxControlRegistry::Factory builtIn(const char* format, const char* codec, const char* audio) {
    // The check runs on each create() call, not once at registration. The strings passed in are
    // expected to outlive the factory.
    return [format, codec, audio]() -> std::unique_ptr<AxControl> {
        if (!AudioEngine::canPlay(format, codec)) {
            qDebug("WARNING: this FFmpeg cannot play %s audio", audio);
            return nullptr;
        }
        return std::make_unique<Control>();
    };
}

} // namespace

AxControlRegistry& AxControlRegistry::instance() {
    static AxControlRegistry registry;
    return registry;
}

AxControlRegistry::AxControlRegistry() {
    registerControl(AxWindowsMediaControl::kClassId,
                    builtIn<AxWindowsMediaControl>("asf", "wmav2", "Windows Media"));
    registerControl(AxRealPlayerControl::kClassId,
                    builtIn<AxRealPlayerControl>("rm", "cook", "RealMedia"));
}

QString AxControlRegistry::normalizedClassId(const QString& classId) {
    // For example " {abc-1} " becomes "ABC-1": it is trimmed, one pair of braces is stripped and
    // the result is upper-cased.
    QString id = classId.trimmed();
    if (id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}'))) {
        id = id.mid(1, id.size() - 2);
    }
    return id.toUpper();
}

void AxControlRegistry::registerControl(const QString& classId, Factory factory) {
    // Insertion replaces any factory already under that id, which lets a test swap in a fake.
    m_factories.insert(normalizedClassId(classId), std::move(factory));
}

void AxControlRegistry::unregisterControl(const QString& classId) {
    m_factories.remove(normalizedClassId(classId));
}

AxControlRegistry::Factory AxControlRegistry::factory(const QString& classId) const {
    // An unknown id gives an empty function.
    return m_factories.value(normalizedClassId(classId));
}

std::unique_ptr<AxControl> AxControlRegistry::create(const QString& classId) const {
    const Factory found = factory(classId);
    // Null both for an unknown id and for a factory that refuses to start its control.
    return found ? found() : nullptr;
}
