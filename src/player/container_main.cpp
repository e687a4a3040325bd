#include "archive/ProgramEnd.h"
#include "platform/AxServer.h"
#include "player/ArchiveViewerFactory.h"
#include "player/ControlContainer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"

#include <QTimer>

#include <cstdio>

namespace {

int runContainer(int argc, char** argv) {
    OmbreviaApplication app(argc, argv);
    TerminationSignals terminationSignals;
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: ombrevia-container <servlet URL>\n");
        return 2;
    }
    // The loop ends through the server, about a second after the control has been released.
    app.setQuitOnLastWindowClosed(false);
    ArchiveViewerFactory factory;
    AxServer::instance().startServing(&factory);
    ControlContainer container(arguments[1]);
    QTimer::singleShot(0, &container, &ControlContainer::open);
    const int result = ombreviaMain(app, arguments, terminationSignals);
    AxServer::instance().shutDown();
    return container.failed() ? 1 : result;
}

} // namespace

// Plays a streamed recording: the program serves its control to this container, which hosts one
// ArchiveViewer and gives it the servlet URL from the command line.
int main(int argc, char** argv) {
    ProgramEnd::exitProcess(runContainer(argc, argv));
}
