#pragma once

#include <QStringList>

class OmbreviaApplication;
class TerminationSignals;

// The program once its application object exists. Started as a control server it serves
// controls until the last one is released. Started by hand it opens the recording that the last
// argument names (when it ends in "vrk", in any case) or one the file dialog asks for, and plays
// it in a window. Returns the exit code: the event loop's, 0 when the open was given up, -1 after
// a fatal error, which is shown in the "Ombrevia error" box first. Asked to terminate (SIGTERM,
// SIGINT, SIGHUP) through terminationSignals, it ends as a closed window would, and a local load
// in progress is cancelled.
int ombreviaMain(OmbreviaApplication& app, const QStringList& arguments,
                 const TerminationSignals& terminationSignals);
