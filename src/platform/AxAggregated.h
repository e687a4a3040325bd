#pragma once

#include "platform/AxUnknown.h"

// An object a control adds to its identity (such as the safety-options answer). The server
// owns it, destroys it with the control, and gives it the control's controlling unknown.
class AxAggregated {
public:
    virtual ~AxAggregated();

    // Sets *iface for the interfaces this object implements; E_NOINTERFACE otherwise.
    virtual long queryInterface(const QUuid& iid, void** iface) = 0;

    AxUnknown* controllingUnknown() const { return m_controllingUnknown; }

private:
    friend class AxServer;
    AxUnknown* m_controllingUnknown = nullptr; // not owned
};
