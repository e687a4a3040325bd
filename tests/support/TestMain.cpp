#include <QApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

// Every test executable runs on the offscreen platform unless told otherwise, so that test
// discovery and CI need no display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The tests read the program's debug lines.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrevia.debug=true"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Objects whose deletion was deferred (media players, for one) go before the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
