#include "RecordingFileServlet.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Serves one recording file on the loopback interface over HTTP, the way a recording's web site
// does (its events and media from the servlet, its audio clips by their own URLs), and prints
// the URL to give the player; runs until it is ended (Ctrl+C).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <recording.vrk>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s cannot be read\n", argv[0], argv[1]);
        return 1;
    }
    RecordingFileServlet servlet;
    QString error;
    if (!servlet.start(file.readAll(), error)) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(servlet.url()));
    std::fflush(stdout);
    return app.exec();
}
