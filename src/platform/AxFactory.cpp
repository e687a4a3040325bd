/*
 * Stores a factory's identifiers and forwards its static server queries to the single AxServer
 * instance.
 */
#include "platform/AxFactory.h"

#include "platform/AxServer.h"

AxFactory::AxFactory(const QUuid& typeLibId, const QUuid& appId)
    : m_typeLibId(typeLibId), m_appId(appId) {}

AxFactory::~AxFactory() = default;

bool AxFactory::isServer() {
    return AxServer::instance().isServing();
}

bool AxFactory::stopServer() {
    return AxServer::instance().stopServing();
}
