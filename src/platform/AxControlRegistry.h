#pragma once

#include "platform/AxControl.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// The controls that can be hosted, by class id. A factory answers null when its control cannot
// start. The built-in controls are registered on first use; a test may register a fake under
// the same id and put the original back afterwards.
class AxControlRegistry {
public:
    using Factory = std::function<std::unique_ptr<AxControl>()>;

    static AxControlRegistry& instance();

    // A class id with or without braces, in any case, as the registry keys it.
    static QString normalizedClassId(const QString& classId);

    void registerControl(const QString& classId, Factory factory);
    void unregisterControl(const QString& classId);
    Factory factory(const QString& classId) const;
    std::unique_ptr<AxControl> create(const QString& classId) const;

private:
    AxControlRegistry();

    QHash<QString, Factory> m_factories;
};
