#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class AxAggregated;
class AxClientSite;
class AxFactory;
class QObject;

// The in-process server side of hosted controls: a container starts it with the program's
// factory, creates controls by class name for its site, reads and writes their properties
// through their meta-objects, and releases them. The event loop ends a delay (a second unless
// the container says otherwise) after the last control is released. There is no registration,
// no other process and no type library.
class AxServer {
public:
    static constexpr int kDefaultQuitDelayMs = 1000;

    static AxServer& instance();

    // The server switches a program recognises as whole arguments ("-regserver",
    // "/regserver", "-unregserver", "-dumpidl", "-activex" and their "/" forms): the first one
    // among arguments (the program's own path, the first, excluded), or an empty string.
    static QString serverSwitch(const QStringList& arguments);

    // Serves the factory's controls from now on; the factory stays the caller's. The event loop
    // ends quitDelayMs after the last control is released.
    void startServing(AxFactory* factory, int quitDelayMs = kDefaultQuitDelayMs);
    bool isServing() const { return m_factory != nullptr; }
    // Refuses further controls; true when it was serving and had not stopped yet.
    bool stopServing();

    // A new control for the site, or null when not serving, stopped, or the key is not one of
    // the factory's. The control's aggregate, if any, is made once, here.
    QObject* createControl(const QString& key, AxClientSite* site);
    // Writes a property that is writable and scriptable; false for any other.
    bool setProperty(QObject* control, const char* name, const QVariant& value);
    // Reads a readable, scriptable property; an invalid QVariant otherwise.
    QVariant property(QObject* control, const char* name) const;
    // The aggregated object's answer for iid, or E_NOINTERFACE.
    long queryInterface(QObject* control, const QUuid& iid, void** iface);
    // Destroys the control (later, from the event loop, and never inside a nested pass of
    // events, where its frames may be live) and its aggregate; when it was the last, the event
    // loop ends the quit delay later.
    void release(QObject* control);
    int controlCount() const { return static_cast<int>(m_hosted.size()); }

    // Back to a process that serves nothing: deletes the controls still hosted or released and not
    // yet deleted, and what they gave up for deletion from the event loop, and cancels an end of
    // the event loop that a release has scheduled. The container program calls it once its loop
    // has ended (no event loop runs after that), tests between cases.
    void shutDown();

private:
    class Hosted;

    AxServer();
    ~AxServer();

    Hosted* find(QObject* control) const;

    AxFactory* m_factory = nullptr; // not owned
    bool m_stopped = false;
    int m_quitDelayMs = kDefaultQuitDelayMs;
    // The context of the scheduled end of the event loop: deleting it cancels the end.
    std::unique_ptr<QObject> m_quitContext;
    std::vector<std::unique_ptr<Hosted>> m_hosted;
    // Released controls, until deleted.
    std::vector<QPointer<QObject>> m_released;
};
