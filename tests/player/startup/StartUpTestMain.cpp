#include "player/OmbreviaApplication.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

// The start-up tests run the program's own start-up on its own application object, whose event
// delivery keeps the first error.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    OmbreviaApplication app(argc, argv);
    // The tests read the program's debug lines.
    QLoggingCategory::setFilterRules(QStringLiteral("ombrevia.debug=true"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
