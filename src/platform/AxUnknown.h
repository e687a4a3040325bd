#pragma once

#include <QUuid>

// Result codes of the control interfaces.
namespace AxResult {
constexpr long S_OK = 0;
constexpr long E_NOINTERFACE = static_cast<long>(0x80004002u);
constexpr long E_FAIL = static_cast<long>(0x80004005u);
} // namespace AxResult

// Interface identifiers a container may ask a control for.
namespace AxInterfaceId {
const QUuid IUnknown{"{00000000-0000-0000-C000-000000000046}"};
const QUuid IDispatch{"{00020400-0000-0000-C000-000000000046}"};
const QUuid IObjectSafety{"{CB5BDC81-93C1-11CF-8F20-00805F2CD064}"};
} // namespace AxInterfaceId

// The reference-counted identity of a hosted control: what an aggregated object forwards its
// own reference counting and interface queries to.
class AxUnknown {
public:
    virtual ~AxUnknown() = default;
    // Sets *iface to the interface, or to null with E_NOINTERFACE.
    virtual long queryInterface(const QUuid& iid, void** iface) = 0;
    virtual unsigned long addRef() = 0;
    virtual unsigned long release() = 0;
};
