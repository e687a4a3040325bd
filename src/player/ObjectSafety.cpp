/*
 * Answers the safety interface. queryInterface hands out only the safety interface itself, and the
 * get and set calls accept only the dispatch and unknown interface ids.
 */
#include "player/ObjectSafety.h"

namespace {

bool isSafeInterface(const QUuid& iid) {
    return iid == AxInterfaceId::IDispatch || iid == AxInterfaceId::IUnknown;
}

} // namespace

long ObjectSafety::queryInterface(const QUuid& iid, void** iface) {
    *iface = nullptr;
    if (iid != AxInterfaceId::IObjectSafety) {
        return AxResult::E_NOINTERFACE;
    }
    *iface = static_cast<AxObjectSafety*>(this);
    // The reference is counted on the controlling unknown; without one, none is added.
    if (controllingUnknown() != nullptr) {
        controllingUnknown()->addRef();
    }
    return AxResult::S_OK;
}

long ObjectSafety::GetInterfaceSafetyOptions(const QUuid& iid, quint32* supported,
                                             quint32* enabled) {
    if (!isSafeInterface(iid)) {
        *supported = 0;
        *enabled = 0;
        return AxResult::E_NOINTERFACE;
    }
    *supported = kSupportedOptions;
    *enabled = m_enabledOptions;
    return AxResult::S_OK;
}

long ObjectSafety::SetInterfaceSafetyOptions(const QUuid& iid, quint32 mask, quint32 enabled) {
    if (!isSafeInterface(iid)) {
        return AxResult::E_NOINTERFACE;
    }
    if ((mask & ~kSupportedOptions) != 0) {
        return AxResult::E_FAIL;
    }
    // Only masked bits change: old bits 0b10, mask 0b01 and enabled 0b11 give 0b11.
    m_enabledOptions = (m_enabledOptions & ~mask) | (enabled & mask);
    return AxResult::S_OK;
}
