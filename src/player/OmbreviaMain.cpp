#include "player/OmbreviaMain.h"

#include "archive/Globals.h"
#include "archive/ProgramEnd.h"
#include "platform/AxFactory.h"
#include "player/ArchiveViewer.h"
#include "player/CaptionWidth.h"
#include "player/FirstFrameReporter.h"
#include "player/OmbreviaApplication.h"
#include "player/TerminationSignals.h"
#include "viewer/MainWidget.h"

#include <QMessageBox>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// Shows the box from inside an event loop of its own: an error that ended the event loops
// before the program's own loop ran would otherwise end the box's loop at once.
int showFatalError(OmbreviaApplication& app, const QString& message) {
    QTimer::singleShot(0, &app, [message] {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ombrevia error"), message,
                        QMessageBox::Ok);
        fitCaption(box);
        box.exec();
        QCoreApplication::exit(-1);
    });
    app.exec();
    return -1;
}

// Destroys the window and the media players it gave up for deletion from the event loop.
void closeWindow(std::unique_ptr<ArchiveViewer>& window) {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool namesARecording(const QStringList& arguments) {
    return arguments.size() >= 2 &&
           arguments.last().endsWith(QLatin1String("vrk"), Qt::CaseInsensitive);
}

// A termination signal during the open cancels the load as its Cancel button does, and the
// program then ends as it does after a cancelled load.
int runStandalone(OmbreviaApplication& app, const QStringList& arguments,
                  const TerminationSignals& terminationSignals) {
    g_isStandalone = true;
    auto window = std::make_unique<ArchiveViewer>();
    MainWidget::set(window.get());
    window->setGeometry(40, 40, 760, 560);
    if (FirstFrameReporter::isRequested()) {
        new FirstFrameReporter(window.get());
    }
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app,
                     [] { ProgramEnd::request(0); });
    QObject::connect(&terminationSignals, &TerminationSignals::arrived, window->progressCallback(),
                     &DefaultProgressCallback::handleAppClosing);
    if (namesARecording(arguments)) {
        window->openRecording(arguments.last());
    } else {
        window->openFileDialog();
    }
    if (app.hasError()) {
        closeWindow(window);
        return showFatalError(app, app.errorMessage());
    }
    if (window->openCancelled() || terminationSignals.hasArrived()) {
        closeWindow(window);
        return 0;
    }
    // A recording without conference information would otherwise never show the window.
    window->show();
    const int result = app.exec();
    closeWindow(window);
    return app.hasError() ? showFatalError(app, app.errorMessage()) : result;
}

} // namespace

int ombreviaMain(OmbreviaApplication& app, const QStringList& arguments,
                 const TerminationSignals& terminationSignals) {
    ProgramEnd::clearRequest();
    try {
        if (AxFactory::isServer()) {
            g_isStandalone = false;
            const int result = app.exec();
            return app.hasError() ? showFatalError(app, app.errorMessage()) : result;
        }
        return runStandalone(app, arguments, terminationSignals);
    } catch (const std::runtime_error& error) {
        return showFatalError(app, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return showFatalError(app, QStringLiteral("Unknown error"));
    }
}
