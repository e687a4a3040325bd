/*
 * Starts the player: it scans the command line for a control-server switch, which ends the process
 * with status 1 and a message on stderr. Otherwise it builds the application and the
 * termination-signal handling, runs the player, and passes its status to ProgramEnd::exitProcess.
 */
#include "archive/ProgramEnd.h"
#include "platform/AxServer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"

#include <cstdio>

namespace {

// The control-server switches cannot work without COM: say so and end without running.
int refuseServerSwitch(const QString& serverSwitch) {
    // A switch ending in "activex" gets a hint to use the container instead; any other switch is
    // reported as unavailable.
    if (serverSwitch.endsWith(QLatin1String("activex"))) {
        std::fprintf(stderr,
                     "ombrevia: %s: no container can reach this process on this platform; play "
                     "a streamed recording with ombrevia-container <servlet URL>\n",
                     qPrintable(serverSwitch));
    } else {
        std::fprintf(stderr,
                     "ombrevia: %s: control registration does not exist on this platform (no "
                     "COM); nothing was done\n",
                     qPrintable(serverSwitch));
    }
    return 1;
}

// Every argv entry, the program name included, is decoded with the local 8-bit encoding.
QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

int runPlayer(int argc, char** argv) {
    OmbreviaApplication app(argc, argv);
    TerminationSignals terminationSignals;
    return ombreviaMain(app, app.arguments(), terminationSignals);
}

} // namespace

int main(int argc, char** argv) {
    // The switch is looked for before any application object exists, so a refused switch never
    // builds one.
    const QString serverSwitch = AxServer::serverSwitch(argumentList(argc, argv));
    if (!serverSwitch.isEmpty()) {
        return refuseServerSwitch(serverSwitch);
    }
    ProgramEnd::exitProcess(runPlayer(argc, argv));
}
