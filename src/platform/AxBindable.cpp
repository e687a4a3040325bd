/*
 * Lets a hosted control ask its container's site before a property changes and tell it afterwards.
 * With no site, every change is allowed and notices are skipped.
 */
#include "platform/AxBindable.h"

#include "platform/AxClientSite.h"

AxBindable::~AxBindable() = default;

AxAggregated* AxBindable::createAggregate() {
    return nullptr;
}

bool AxBindable::requestPropertyChange(const char* property) {
    // With no site the change is allowed.
    return m_site == nullptr || m_site->onRequestEdit(property);
}

void AxBindable::propertyChanged(const char* property) {
    if (m_site != nullptr) {
        m_site->onChanged(property);
    }
}
