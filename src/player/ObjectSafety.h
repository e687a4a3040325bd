#pragma once

#include "platform/AxAggregated.h"
#include "platform/AxObjectSafety.h"

// The control's answer to a container asking whether it is safe for scripts and untrusted
// data: it claims safety only for its dispatch and unknown interfaces, refuses option bits it
// does not support, and keeps the bits the container enables.
class ObjectSafety : public AxAggregated, public AxObjectSafety {
public:
    static constexpr quint32 kSupportedOptions =
        INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

    long queryInterface(const QUuid& iid, void** iface) override;

    long GetInterfaceSafetyOptions(const QUuid& iid, quint32* supported, quint32* enabled) override;
    long SetInterfaceSafetyOptions(const QUuid& iid, quint32 mask, quint32 enabled) override;

private:
    quint32 m_enabledOptions = 0;
};
