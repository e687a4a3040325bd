#pragma once

#include <QUuid>
#include <QtGlobal>

// How a control tells its container which of its interfaces are safe for untrusted callers
// (scripts) and untrusted data.
class AxObjectSafety {
public:
    static constexpr quint32 INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
    static constexpr quint32 INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

    virtual ~AxObjectSafety() = default;

    virtual long GetInterfaceSafetyOptions(const QUuid& iid, quint32* supported,
                                           quint32* enabled) = 0;
    virtual long SetInterfaceSafetyOptions(const QUuid& iid, quint32 mask, quint32 enabled) = 0;
};
