#pragma once

#include "platform/AxFactory.h"

// The program's factory: it serves one control class, "ArchiveViewer", under fixed identifiers.
class ArchiveViewerFactory : public AxFactory {
public:
    static const QString kClassName;

    ArchiveViewerFactory();

    QStringList featureList() const override;
    QObject* create(const QString& key, QWidget* parent, const char* name) override;
    const QMetaObject* metaObject(const QString& key) const override;
    QUuid classID(const QString& key) const override;
    QUuid interfaceID(const QString& key) const override;
    QUuid eventsID(const QString& key) const override;
};
