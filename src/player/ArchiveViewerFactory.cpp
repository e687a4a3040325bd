/*
 * Exposes the viewer window as the single control class this factory can create, under fixed
 * type-library, application, class, interface and events identifiers. Each per-key query answers
 * only for kClassName. For any other key it returns null or a null QUuid, so an unknown class name
 * creates nothing and has no identifiers.
 */
#include "player/ArchiveViewerFactory.h"

#include "player/ArchiveViewer.h"

namespace {

const QUuid kTypeLibId{"{b341a4e3-fc79-4ce6-8d66-bbdd14ccb8ad}"};
const QUuid kAppId{"{ffce583a-f513-4315-b1e9-e9955494b7fe}"};
const QUuid kClassId{"{c4e426a6-4d70-49ab-8d9d-d1a57673388b}"};
const QUuid kInterfaceId{"{19ca2d10-d772-4cbf-969f-08de63d926cc}"};
const QUuid kEventsId{"{d158722f-2c86-43d4-a883-75a81c2b1880}"};

} // namespace

const QString ArchiveViewerFactory::kClassName = QStringLiteral("ArchiveViewer");

ArchiveViewerFactory::ArchiveViewerFactory() : AxFactory(kTypeLibId, kAppId) {}

QStringList ArchiveViewerFactory::featureList() const {
    return {kClassName};
}

QObject* ArchiveViewerFactory::create(const QString& key, QWidget* parent, const char* name) {
    // The new window is given the caller's parent and object name.
    return key == kClassName ? new ArchiveViewer(parent, name) : nullptr;
}

const QMetaObject* ArchiveViewerFactory::metaObject(const QString& key) const {
    return key == kClassName ? &ArchiveViewer::staticMetaObject : nullptr;
}

QUuid ArchiveViewerFactory::classID(const QString& key) const {
    return key == kClassName ? kClassId : QUuid();
}

QUuid ArchiveViewerFactory::interfaceID(const QString& key) const {
    return key == kClassName ? kInterfaceId : QUuid();
}

QUuid ArchiveViewerFactory::eventsID(const QString& key) const {
    return key == kClassName ? kEventsId : QUuid();
}
