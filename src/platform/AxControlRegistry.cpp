#include "platform/AxControlRegistry.h"

#include "platform/AxRealPlayerControl.h"
#include "platform/AxWindowsMediaControl.h"

AxControlRegistry& AxControlRegistry::instance() {
    static AxControlRegistry registry;
    return registry;
}

AxControlRegistry::AxControlRegistry() {
    registerControl(AxWindowsMediaControl::kClassId, &AxWindowsMediaControl::create);
    registerControl(AxRealPlayerControl::kClassId, &AxRealPlayerControl::create);
}

QString AxControlRegistry::normalizedClassId(const QString& classId) {
    QString id = classId.trimmed();
    if (id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}'))) {
        id = id.mid(1, id.size() - 2);
    }
    return id.toUpper();
}

void AxControlRegistry::registerControl(const QString& classId, Factory factory) {
    m_factories.insert(normalizedClassId(classId), std::move(factory));
}

void AxControlRegistry::unregisterControl(const QString& classId) {
    m_factories.remove(normalizedClassId(classId));
}

AxControlRegistry::Factory AxControlRegistry::factory(const QString& classId) const {
    return m_factories.value(normalizedClassId(classId));
}

std::unique_ptr<AxControl> AxControlRegistry::create(const QString& classId) const {
    const Factory found = factory(classId);
    return found ? found() : nullptr;
}
