/*
 * Keeps the process-wide state that hosts controls for a container: the factory given to
 * startServing, one Hosted record per created control pairing it with its aggregate, and a list of
 * released controls waiting to be deleted. Property access and interface queries first look the
 * control up among the hosted records, so a control this server did not create, or has already
 * released, gets a refusal. release moves a control from the hosted records to the released list;
 * once none are hosted, a timer owned by m_quitContext requests the program's end after the quit
 * delay. shutDown deletes what is left and returns to a state from which startServing can begin
 * again.
 */
#include "platform/AxServer.h"

#include "archive/NestedEventPass.h"
#include "archive/ProgramEnd.h"
#include "platform/AxAggregated.h"
#include "platform/AxBindable.h"
#include "platform/AxFactory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaProperty>
#include <QObject>
#include <QTimer>

#include <algorithm>

// One control the server hosts: its identity for the aggregated object, and the aggregate.
class AxServer::Hosted : public AxUnknown {
public:
    // Becoming the aggregate's controlling unknown makes this record the identity the aggregated
    // object forwards its counting and queries to.
    Hosted(QObject* control, AxAggregated* aggregate) : m_control(control), m_aggregate(aggregate) {
        if (m_aggregate) {
            m_aggregate->m_controllingUnknown = this;
        }
    }

    long queryInterface(const QUuid& iid, void** iface) override {
        *iface = nullptr;
        if (iid == AxInterfaceId::IUnknown) {
            *iface = static_cast<AxUnknown*>(this);
            addRef();
            return AxResult::S_OK;
        }
        // Any id but IUnknown goes to the aggregate; a control made without one answers only
        // IUnknown.
        return m_aggregate ? m_aggregate->queryInterface(iid, iface) : AxResult::E_NOINTERFACE;
    }
    unsigned long addRef() override { return ++m_references; }
    // The count stops at zero and never destroys the record; m_hosted owns its lifetime.
    unsigned long release() override { return m_references > 0 ? --m_references : 0; }

    QObject* control() const { return m_control; }

private:
    QObject* m_control;
    std::unique_ptr<AxAggregated> m_aggregate;
    unsigned long m_references = 1;
};

namespace {

// Names without their prefix; serverSwitch accepts each with '-' or '/'.
const char* const kSwitches[] = {"regserver", "unregserver", "dumpidl", "activex"};

// An unknown name and a property declared not scriptable both give an invalid QMetaProperty, so
// callers only test isValid.
QMetaProperty scriptableProperty(const QObject* control, const char* name) {
    const QMetaObject* meta = control->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0) {
        return QMetaProperty();
    }
    const QMetaProperty property = meta->property(index);
    return property.isScriptable() ? property : QMetaProperty();
}

} // namespace

AxServer& AxServer::instance() {
    static AxServer server;
    return server;
}

AxServer::AxServer() = default;

AxServer::~AxServer() = default;

QString AxServer::serverSwitch(const QStringList& arguments) {
    // Starts at 1 to skip the program path; the match is of the whole argument, case-sensitive, so
    // "-activex" matches but "-ActiveX" or "-activex=1" do not.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        for (const char* name : kSwitches) {
            const QString word = QString::fromLatin1(name);
            if (argument == QLatin1Char('-') + word || argument == QLatin1Char('/') + word) {
                return argument;
            }
        }
    }
    return QString();
}

void AxServer::startServing(AxFactory* factory, int quitDelayMs) {
    m_factory = factory;
    // Clearing the flag lets a server stopped earlier serve again.
    m_stopped = false;
    m_quitDelayMs = quitDelayMs;
}

bool AxServer::stopServing() {
    // False when there is no factory or it was already stopped, so a second call returns false.
    const bool wasServing = isServing() && !m_stopped;
    m_stopped = true;
    return wasServing;
}

QObject* AxServer::createControl(const QString& key, AxClientSite* site) {
    // Ordered so that m_factory is dereferenced only after isServing has found it non-null.
    if (!isServing() || m_stopped || !m_factory->featureList().contains(key)) {
        return nullptr;
    }
    QObject* control = m_factory->create(key, nullptr, nullptr);
    if (control == nullptr) {
        return nullptr;
    }
    // Only an AxBindable control gets the site and an aggregate; any other is hosted with none.
    AxBindable* bindable = dynamic_cast<AxBindable*>(control);
    AxAggregated* aggregate = nullptr;
    if (bindable != nullptr) {
        bindable->m_site = site;
        aggregate = bindable->createAggregate();
    }
    // The record owns the aggregate but not the control, which release or shutDown deletes.
    m_hosted.push_back(std::make_unique<Hosted>(control, aggregate));
    return control;
}

bool AxServer::setProperty(QObject* control, const char* name, const QVariant& value) {
    if (find(control) == nullptr) {
        return false;
    }
    QMetaProperty property = scriptableProperty(control, name);
    // write can still fail for a value that does not convert to the property's type, giving false.
    return property.isValid() && property.isWritable() && property.write(control, value);
}

QVariant AxServer::property(QObject* control, const char* name) const {
    if (find(control) == nullptr) {
        return QVariant();
    }
    const QMetaProperty property = scriptableProperty(control, name);
    return property.isValid() && property.isReadable() ? property.read(control) : QVariant();
}

long AxServer::queryInterface(QObject* control, const QUuid& iid, void** iface) {
    Hosted* hosted = find(control);
    if (hosted == nullptr) {
        *iface = nullptr;
        return AxResult::E_NOINTERFACE;
    }
    return hosted->queryInterface(iid, iface);
}

// An unknown or already released control is ignored, so a second release of the same one does
// nothing.
void AxServer::release(QObject* control) {
    const auto found =
        std::find_if(m_hosted.begin(), m_hosted.end(),
                     [control](const auto& hosted) { return hosted->control() == control; });
    if (found == m_hosted.end()) {
        return;
    }
    // Erasing the record destroys the aggregate at once; the control itself lives until its later
    // deletion.
    m_hosted.erase(found);
    // Drops entries whose QPointer went null because their control has been deleted.
    m_released.erase(std::remove(m_released.begin(), m_released.end(), nullptr), m_released.end());
    // Kept so shutDown can still delete the control if no event loop gets to it.
    m_released.emplace_back(control);
    NestedEventPass::deleteLater(control);
    if (m_hosted.empty()) {
        // One context, reused: every timer armed while it lives is cancelled together when
        // shutDown resets it.
        if (!m_quitContext) {
            m_quitContext = std::make_unique<QObject>();
        }
        QTimer::singleShot(m_quitDelayMs, m_quitContext.get(), [] { ProgramEnd::request(0); });
    }
}

// A control's deletion gives up more for deletion from the event loop (its media players), which
// is delivered here: no event loop runs after the container's.
void AxServer::shutDown() {
    // Each record is popped, destroying its aggregate, before its control is deleted.
    while (!m_hosted.empty()) {
        QObject* control = m_hosted.back()->control();
        m_hosted.pop_back();
        delete control;
    }
    // A control already deleted shows as a null QPointer, and deleting null does nothing.
    for (const QPointer<QObject>& control : m_released) {
        delete control.data();
    }
    m_released.clear();
    // Runs the deferred deletions the deleted controls posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_factory = nullptr;
    m_stopped = false;
    m_quitContext.reset();
    // Together with resetting the context, neither a pending timer nor an end already requested
    // outlives the shutdown.
    ProgramEnd::clearRequest();
}

// A linear search by pointer identity.
AxServer::Hosted* AxServer::find(QObject* control) const {
    for (const auto& hosted : m_hosted) {
        if (hosted->control() == control) {
            return hosted.get();
        }
    }
    return nullptr;
}
