/*
 * Sets up the process once for each target. It makes a private directory under TMPDIR or /tmp and
 * exports it as TMPDIR, so later temporary files land inside it. It selects the offscreen Qt
 * platform and, unless OMBREVIA_FUZZ_LOG is exactly "1", installs a handler that drops Qt
 * messages. prepare runs before the application object is built, because Qt reads QT_QPA_PLATFORM
 * when that object is constructed.
 */
#include "FuzzEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

std::string g_temporaryDirectory;

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void removeTemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(g_temporaryDirectory, ignored);
}

void makeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ombrevia-fuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX in place; if it fails the run aborts, since the program's files
    // would have nowhere to go.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_temporaryDirectory = pattern;
    setenv("TMPDIR", g_temporaryDirectory.c_str(), 1);
    // Removes the whole directory tree at exit and ignores any error.
    std::atexit(removeTemporaryDirectory);
}

void prepare() {
    makeTemporaryDirectory();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* log = std::getenv("OMBREVIA_FUZZ_LOG");
    if (log == nullptr || std::string(log) != "1") {
        qInstallMessageHandler(dropMessage);
    }
}

} // namespace

void FuzzEnvironment::initialize(int* argc, char*** argv) {
    prepare();
    // Lives until exit: Qt's image readers and fonts need the application object.
    static std::unique_ptr<QGuiApplication> application =
        std::make_unique<QGuiApplication>(*argc, *argv);
}

void FuzzEnvironment::initializeWithWidgets(int* argc, char*** argv) {
    prepare();
    // Lives until exit: the widgets need the application object.
    static std::unique_ptr<QApplication> application = std::make_unique<QApplication>(*argc, *argv);
}

const std::string& FuzzEnvironment::temporaryDirectory() {
    return g_temporaryDirectory;
}

// abort lets the fuzzer report a crash and keep the input that caused it.
void fuzzCheckFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s at %s:%d\n", condition, file, line);
    std::abort();
}
