#pragma once

class AxAggregated;
class AxClientSite;

// Second base of a control that a container hosts: it asks the container before a property
// changes and tells it afterwards, and can add an aggregated object to its identity.
class AxBindable {
public:
    AxBindable() = default;
    virtual ~AxBindable();

    AxBindable(const AxBindable&) = delete;
    AxBindable& operator=(const AxBindable&) = delete;

    // A new object the server owns from then on, or null (the default).
    virtual AxAggregated* createAggregate();

    AxClientSite* clientSite() const { return m_site; }

protected:
    // True when the container allows the change (or there is no container).
    bool requestPropertyChange(const char* property);
    void propertyChanged(const char* property);

private:
    friend class AxServer;
    AxClientSite* m_site = nullptr; // not owned
};
