#include "platform/AxServer.h"
#include "platform/AxAggregated.h"
#include "platform/AxBindable.h"
#include "platform/AxClientSite.h"
#include "platform/AxFactory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "RecordingSite.h"

#include <gtest/gtest.h>

namespace {

class CountingAggregate : public AxAggregated {
public:
    static inline const QUuid kInterface{"{11111111-2222-3333-4444-555555555555}"};

    long queryInterface(const QUuid& iid, void** iface) override {
        *iface = nullptr;
        if (iid != kInterface) {
            return AxResult::E_NOINTERFACE;
        }
        *iface = this;
        controllingUnknown()->addRef();
        return AxResult::S_OK;
    }
};

// A control with one property of each access kind; its url write goes through the container.
// Its part is given up for deletion from the event loop when the control goes, as a control's
// media players are.
class TestControl : public QWidget, public AxBindable {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl SCRIPTABLE true)
    Q_PROPERTY(QString internal READ url WRITE setUrl SCRIPTABLE false)
    Q_PROPERTY(QString readOnly READ url SCRIPTABLE true)
public:
    ~TestControl() override {
        if (part) {
            part->deleteLater();
        }
    }
    QString url() const { return m_url; }
    void setUrl(const QString& url) {
        if (!requestPropertyChange("url")) {
            return;
        }
        m_url = url;
        propertyChanged("url");
    }
    AxAggregated* createAggregate() override {
        ++aggregatesMade;
        return new CountingAggregate;
    }
    int aggregatesMade = 0;
    QPointer<QObject> part = new QObject;

private:
    QString m_url;
};

class TestFactory : public AxFactory {
public:
    TestFactory() : AxFactory(QUuid::createUuid(), QUuid::createUuid()) {}
    QStringList featureList() const override { return {"TestControl"}; }
    QObject* create(const QString& key, QWidget* parent, const char*) override {
        return key == "TestControl" ? new TestControl : (void(parent), nullptr);
    }
    const QMetaObject* metaObject(const QString& key) const override {
        return key == "TestControl" ? &TestControl::staticMetaObject : nullptr;
    }
    QUuid classID(const QString&) const override { return {}; }
    QUuid interfaceID(const QString&) const override { return {}; }
    QUuid eventsID(const QString&) const override { return {}; }
};

class AxServerTest : public ::testing::Test {
protected:
    ~AxServerTest() override { AxServer::instance().shutDown(); }

    AxServer& server = AxServer::instance();
    TestFactory factory;
    RecordingSite site;
};

} // namespace

TEST_F(AxServerTest, CreatesControlsOnlyWhileServingAndOnlyForItsClasses) {
    EXPECT_EQ(server.createControl("TestControl", &site), nullptr);
    EXPECT_FALSE(AxFactory::isServer());

    server.startServing(&factory);
    EXPECT_TRUE(AxFactory::isServer());
    EXPECT_EQ(server.createControl("Other", &site), nullptr);
    auto* control = qobject_cast<TestControl*>(server.createControl("TestControl", &site));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->aggregatesMade, 1);
    EXPECT_EQ(control->clientSite(), &site);

    EXPECT_TRUE(AxFactory::stopServer());
    EXPECT_FALSE(AxFactory::stopServer());
    EXPECT_EQ(server.createControl("TestControl", &site), nullptr);
    EXPECT_EQ(server.controlCount(), 1);
}

TEST_F(AxServerTest, WritesOnlyWritableScriptablePropertiesAndAsksTheSiteFirst) {
    server.startServing(&factory);
    QObject* control = server.createControl("TestControl", &site);

    EXPECT_TRUE(server.setProperty(control, "url", "http://host/a"));
    EXPECT_EQ(server.property(control, "url").toString(), "http://host/a");
    EXPECT_EQ(site.changed, QStringList{"url"});

    EXPECT_FALSE(server.setProperty(control, "internal", "http://host/b"));
    EXPECT_FALSE(server.setProperty(control, "readOnly", "http://host/b"));
    EXPECT_FALSE(server.setProperty(control, "missing", "x"));
    EXPECT_FALSE(server.property(control, "internal").isValid());

    site.allowEdits = false;
    server.setProperty(control, "url", "http://host/c");
    EXPECT_EQ(server.property(control, "url").toString(), "http://host/a");
    EXPECT_EQ(site.changed.size(), 1);
}

TEST_F(AxServerTest, AnswersInterfaceQueriesThroughTheAggregate) {
    server.startServing(&factory);
    QObject* control = server.createControl("TestControl", &site);
    void* iface = &site;
    EXPECT_EQ(server.queryInterface(control, CountingAggregate::kInterface, &iface),
              AxResult::S_OK);
    EXPECT_NE(iface, nullptr);
    EXPECT_EQ(server.queryInterface(control, AxInterfaceId::IObjectSafety, &iface),
              AxResult::E_NOINTERFACE);
    EXPECT_EQ(iface, nullptr);
    EXPECT_EQ(server.queryInterface(control, AxInterfaceId::IUnknown, &iface), AxResult::S_OK);
    EXPECT_NE(iface, nullptr);
}

namespace {

// Runs the application's loop until the server ends it (the answer is then 0) or until every
// event posted before has been delivered (7): a marker ends the loop one pass after those events,
// since Qt delivers an event posted during a pass in the next one, so that an end the server
// posted among them comes first. The application's loop, unlike a local one, leaves the thread
// ready for the next loop after an exit.
int runLoopUntilPostedEventsAreDelivered() {
    QObject markers;
    QTimer::singleShot(0, &markers, [&markers] {
        QTimer::singleShot(0, &markers, [] { QCoreApplication::exit(7); });
    });
    return QCoreApplication::exec();
}

} // namespace

// The loop ends only once the last control has been released, after that control's deletion, and
// not before the quit delay: a delay of 0 ends it with the events already posted, a long one
// leaves it running past them until shutDown cancels the end.
TEST_F(AxServerTest, ReleasingTheLastControlEndsTheEventLoopAfterTheQuitDelay) {
    const struct {
        int quitDelayMs;
        int loopEnd;
    } cases[] = {{0, 0}, {600'000, 7}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.quitDelayMs);
        server.startServing(&factory, test.quitDelayMs);
        QPointer<QObject> first = server.createControl("TestControl", &site);
        QPointer<QObject> second = server.createControl("TestControl", &site);
        server.release(first);
        EXPECT_EQ(runLoopUntilPostedEventsAreDelivered(), 7)
            << "the loop ended while a control was still hosted";
        EXPECT_TRUE(first.isNull());

        server.release(second);
        EXPECT_EQ(runLoopUntilPostedEventsAreDelivered(), test.loopEnd);
        EXPECT_TRUE(second.isNull()) << "the control is deleted before the loop ends";
        EXPECT_EQ(server.controlCount(), 0);
        server.shutDown();
    }
}

// An end of the loop that a release has scheduled does not survive shutDown into the next serving.
TEST_F(AxServerTest, ShutDownCancelsAScheduledEndOfTheLoop) {
    server.startServing(&factory, 0);
    server.release(server.createControl("TestControl", &site));
    server.shutDown();
    EXPECT_EQ(runLoopUntilPostedEventsAreDelivered(), 7);
}

// No event loop runs after the container's: shutDown deletes the controls still hosted, a control
// released before, and what each gave up for deletion from the event loop.
TEST_F(AxServerTest, ShutDownLeavesNothingForAnEventLoop) {
    server.startServing(&factory);
    const QPointer<TestControl> released =
        qobject_cast<TestControl*>(server.createControl("TestControl", &site));
    const QPointer<TestControl> hosted =
        qobject_cast<TestControl*>(server.createControl("TestControl", &site));
    ASSERT_TRUE(released && hosted);
    const QPointer<QObject> parts[] = {released->part, hosted->part};
    server.release(released);
    server.shutDown();
    EXPECT_TRUE(released.isNull());
    EXPECT_TRUE(hosted.isNull());
    for (const QPointer<QObject>& part : parts) {
        EXPECT_TRUE(part.isNull());
    }
}

TEST(AxServerSwitches, AreRecognisedOnlyAsWholeArgumentsAfterTheProgram) {
    struct Case {
        QStringList arguments;
        QString found;
    };
    const Case cases[] = {
        {{"ombrevia", "-regserver"}, "-regserver"},
        {{"ombrevia", "/unregserver"}, "/unregserver"},
        {{"ombrevia", "-dumpidl", "out.idl", "-version", "2.0"}, "-dumpidl"},
        {{"ombrevia", "x.vrk", "/activex"}, "/activex"},
        {{"ombrevia", "/tmp/regserver.vrk"}, ""},
        {{"ombrevia", "--regserver"}, ""},
        {{"ombrevia", "-RegServer"}, ""},
        {{"-activex"}, ""},
        {{"ombrevia"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AxServer::serverSwitch(c.arguments), c.found)
            << c.arguments.join(' ').toStdString();
    }
}

#include "AxServerTest.moc"
