/*
 * Tests AxWidget against a scripted control that SetUp registers in AxControlRegistry under a
 * made-up class ID and hosts; TearDown removes the registration. Calls, property access and the
 * generic signal go through the host. The tests check signature normalisation and argument
 * conversion, and that only the control's own invokable methods and properties can be reached.
 * They also check that events are posted and delivered last parameter first, and that pending
 * events are dropped by lifetime or when the control is replaced or deleted.
 */
#include "platform/AxWidget.h"
#include "platform/AxControlRegistry.h"
#include "platform/AxVariant.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The first test hosts it again with braces and lowercase letters, which the host treats as the
// same ID.
const char* const kFakeClassId = "0A1B2C3D-0000-1111-2222-333344445555";

// A scripted control: a property, a few methods and events of each lifetime.
class ScriptedControl : public AxControl {
    Q_OBJECT
    Q_PROPERTY(int Level READ level WRITE setLevel)
    Q_PROPERTY(double Clock READ clock)
public:
    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    // Each read raises a mutable counter, so reads of 1.0 and then 2.0 prove the host reads the
    // control each time instead of keeping a value.
    double clock() const { return ++m_reads; }

    Q_INVOKABLE QString Echo(const QString& text, int times) { return text.repeated(times); }
    Q_INVOKABLE void Touch() { ++touched; }
    // Posts one event with the default lifetime, one tied to playback and one tied to the clip, so
    // a restart can be checked against each kind.
    Q_INVOKABLE void FireAll() {
        postControlEvent("Status(const QString&, int)", {QStringLiteral("ready"), 7});
        postControlEvent("Position(double)", {1.5}, EventLifetime::Playback);
        postControlEvent("Finished()", {}, EventLifetime::Clip);
    }
    // As the lifetime test shows, beginning a new clip drops both the Playback and the Clip
    // events, while restarting playback drops only the Playback one.
    Q_INVOKABLE void NewClip() { beginNewClip(); }
    Q_INVOKABLE void Seek() { restartPlayback(); }

    int touched = 0;

signals:
    void Status(const QString& text, int code);
    void Position(double seconds);
    void Finished();

private:
    int m_level = 3;
    mutable double m_reads = 0;
};

class AxWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        AxControlRegistry::instance().registerControl(
            kFakeClassId, [] { return std::make_unique<ScriptedControl>(); });
        ASSERT_TRUE(host.setControl(kFakeClassId));
    }
    void TearDown() override { AxControlRegistry::instance().unregisterControl(kFakeClassId); }

    QStringList deliveredNames(QSignalSpy& spy) {
        // Delivers what was posted before the spy is read; the first signal argument is the
        // normalised signature.
        QCoreApplication::processEvents();
        QStringList names;
        for (const QList<QVariant>& call : spy) {
            names << call.at(0).toString();
        }
        return names;
    }

    AxWidget host;
};

TEST_F(AxWidgetTest, ClassIdIgnoresBracesAndCaseAndUnknownIdsLeaveTheHostEmpty) {
    AxWidget other;
    EXPECT_TRUE(other.setControl(QStringLiteral("{0a1b2c3d-0000-1111-2222-333344445555}")));
    EXPECT_FALSE(other.isNull());
    EXPECT_FALSE(other.setControl(QStringLiteral("0A1B2C3D-0000-1111-2222-999999999999")));
    EXPECT_TRUE(other.isNull());
    EXPECT_EQ(other.controlObject(), nullptr);

    // Replaces the factory for the same ID with one that makes no control, so hosting fails and
    // the emptied host answers no call.
    AxControlRegistry::instance().registerControl(kFakeClassId, [] { return nullptr; });
    EXPECT_FALSE(other.setControl(kFakeClassId));
    EXPECT_FALSE(other.dynamicCall("Touch()").isValid());
}

TEST_F(AxWidgetTest, DynamicCallNormalisesTheSignatureAndConvertsArguments) {
    EXPECT_EQ(host.dynamicCall("Echo(const QString&, int)", QStringLiteral("ab"), 3).toString(),
              QStringLiteral("ababab"));
    EXPECT_EQ(
        host.dynamicCall("Echo(QString,int)", QStringLiteral("x"), QStringLiteral("2")).toString(),
        QStringLiteral("xx"));

    const QVariant voidResult = host.dynamicCall("Touch()");
    EXPECT_FALSE(voidResult.isValid());
    EXPECT_EQ(static_cast<ScriptedControl*>(host.controlObject())->touched, 1);
}

TEST_F(AxWidgetTest, OnlyTheControlsOwnMethodsCanBeCalled) {
    // Unknown members, a wrong signature, a signal and QObject's own slots are all refused with an
    // invalid result.
    for (const char* member : {"Missing()", "Echo(int)", "Status(QString,int)", "deleteLater()",
                               "eventDelivered(QString,QVariantList)"}) {
        EXPECT_FALSE(host.dynamicCall(member).isValid()) << member;
    }
    // "x" cannot become the int parameter, so the call is refused, and the control stays hosted.
    EXPECT_FALSE(
        host.dynamicCall("Echo(QString,int)", QStringLiteral("a"), QStringLiteral("x")).isValid());
    EXPECT_FALSE(host.isNull());
}

TEST_F(AxWidgetTest, PropertiesReachTheControlWithLiveValues) {
    EXPECT_EQ(host.property("Level").toInt(), 3);
    EXPECT_TRUE(host.setProperty("Level", 9));
    EXPECT_EQ(host.controlObject()->property("Level").toInt(), 9);
    EXPECT_EQ(host.property("Clock").toDouble(), 1.0);
    EXPECT_EQ(host.property("Clock").toDouble(), 2.0);

    EXPECT_FALSE(host.setProperty("Unknown", 1));
    EXPECT_FALSE(host.property("Unknown").isValid());
    // objectName belongs to QObject and is refused; a refused write must also not leave a dynamic
    // property behind.
    EXPECT_FALSE(host.setProperty("objectName", QStringLiteral("x")));
    EXPECT_TRUE(host.controlObject()->dynamicPropertyNames().isEmpty());
}

TEST_F(AxWidgetTest, EventsArePostedAndDeliveredLastParameterFirst) {
    QSignalSpy generic(&host, &AxWidget::signal);
    QString text;
    int code = 0;
    QObject::connect(&host, &AxWidget::signal, [&](const QString& name, int argc, void* argv) {
        if (name == QLatin1String("Status(QString,int)")) {
            ASSERT_EQ(argc, 2);
            const auto* parameters = static_cast<const AxVariant*>(argv);
            // Index 0 holds the last parameter, the int code, and index 1 holds the string.
            EXPECT_EQ(parameters[0].type, AxVariant::Int32);
            code = parameters[0].i;
            EXPECT_EQ(parameters[1].type, AxVariant::String);
            text = QString::fromUtf16(parameters[1].s);
        }
    });
    QSignalSpy named(host.controlObject(), SIGNAL(Status(QString, int)));

    host.dynamicCall("FireAll()");
    // Nothing reaches either spy inside the call; the events are only posted.
    EXPECT_EQ(generic.count(), 0);
    EXPECT_EQ(named.count(), 0);

    EXPECT_EQ(deliveredNames(generic),
              (QStringList{"Status(QString,int)", "Position(double)", "Finished()"}));
    EXPECT_EQ(text, QStringLiteral("ready"));
    EXPECT_EQ(code, 7);
    // The control's own Status signal is emitted as well, with the code as its second argument.
    ASSERT_EQ(named.count(), 1);
    EXPECT_EQ(named.at(0).at(1).toInt(), 7);
}

TEST_F(AxWidgetTest, StaleEventsAreDroppedByTheirLifetime) {
    struct Case {
        const char* restart;
        QStringList delivered;
    };
    const Case cases[] = {
        {"NewClip()", {"Status(QString,int)"}},
        {"Seek()", {"Status(QString,int)", "Finished()"}},
    };
    for (const Case& item : cases) {
        QSignalSpy generic(&host, &AxWidget::signal);
        host.dynamicCall("FireAll()");
        // The restart comes after the posting but before the delivery, so it decides which pending
        // events are dropped.
        host.dynamicCall(item.restart);
        EXPECT_EQ(deliveredNames(generic), item.delivered) << item.restart;
    }

    QSignalSpy afterRestart(&host, &AxWidget::signal);
    host.dynamicCall("FireAll()");
    // Events posted after a restart are all delivered again.
    EXPECT_EQ(deliveredNames(afterRestart).size(), 3);
}

TEST_F(AxWidgetTest, PendingEventsDieWithTheControl) {
    QSignalSpy generic(&host, &AxWidget::signal);
    host.dynamicCall("FireAll()");
    // Replacing the control drops every event the old one still had pending.
    ASSERT_TRUE(host.setControl(kFakeClassId));
    EXPECT_TRUE(deliveredNames(generic).isEmpty());

    auto* doomed = new AxWidget;
    ASSERT_TRUE(doomed->setControl(kFakeClassId));
    doomed->dynamicCall("FireAll()");
    delete doomed;
    // Delivers what the deleted host's control had posted; the test requires only that this
    // returns.
    QCoreApplication::processEvents();
}

} // namespace

#include "AxWidgetTest.moc"
