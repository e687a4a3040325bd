#pragma once

#include <QStringList>
#include <QUuid>

class QObject;
class QWidget;
struct QMetaObject;

// Describes and makes the controls a program serves, by class name. The program installs one
// with AxServer; the identifiers are fixed per program.
class AxFactory {
public:
    AxFactory(const QUuid& typeLibId, const QUuid& appId);
    virtual ~AxFactory();

    AxFactory(const AxFactory&) = delete;
    AxFactory& operator=(const AxFactory&) = delete;

    virtual QStringList featureList() const = 0;
    // A new control for key, or null for a key this factory does not make.
    virtual QObject* create(const QString& key, QWidget* parent, const char* name) = 0;
    virtual const QMetaObject* metaObject(const QString& key) const = 0;
    virtual QUuid classID(const QString& key) const = 0;
    virtual QUuid interfaceID(const QString& key) const = 0;
    virtual QUuid eventsID(const QString& key) const = 0;

    QUuid typeLibID() const { return m_typeLibId; }
    QUuid appID() const { return m_appId; }

    // True while the process serves controls to a container.
    static bool isServer();
    // Stops serving further controls; the controls that exist stay. True when it was serving.
    static bool stopServer();

private:
    QUuid m_typeLibId;
    QUuid m_appId;
};
