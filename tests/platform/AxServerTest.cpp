#include "platform/AxServer.h"
#include "platform/AxAggregated.h"
#include "platform/AxBindable.h"
#include "platform/AxClientSite.h"
#include "platform/AxFactory.h"

#include <QElapsedTimer>
#include <QEventLoop>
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
class TestControl : public QWidget, public AxBindable {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl SCRIPTABLE true)
    Q_PROPERTY(QString internal READ url WRITE setUrl SCRIPTABLE false)
    Q_PROPERTY(QString readOnly READ url SCRIPTABLE true)
public:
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

TEST_F(AxServerTest, ReleasingTheLastControlEndsTheEventLoopAboutASecondLater) {
    server.startServing(&factory);
    QObject* first = server.createControl("TestControl", &site);
    QPointer<QObject> second = server.createControl("TestControl", &site);
    server.release(first);

    // Runs the loop for a while to see that it does not end while a control is hosted.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7) << "the loop ended while a control was still hosted";

    QElapsedTimer elapsed;
    elapsed.start();
    server.release(second);
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    EXPECT_EQ(loop.exec(), 0);
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(server.controlCount(), 0);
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
