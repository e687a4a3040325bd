#include "DemoRecording.h"

#include <QGuiApplication>

#include <cstdio>

// Writes the demonstration recording to the path given as the only argument.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <recording.vrk>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    if (!DemoRecording::write(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: could not write the demonstration recording\n", argv[0]);
        return 1;
    }
    return 0;
}
