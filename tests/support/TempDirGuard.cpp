#include "TempDirGuard.h"

#include <QDir>

// TMPDIR is saved, along with whether it was set at all, before being pointed at the private
// folder, so the destructor can either restore it or unset it.
TempDirGuard::TempDirGuard()
    : m_oldTmpDir(qgetenv("TMPDIR")), m_hadTmpDir(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
}

TempDirGuard::~TempDirGuard() {
    if (m_hadTmpDir) {
        qputenv("TMPDIR", m_oldTmpDir);
    } else {
        qunsetenv("TMPDIR");
    }
}

QStringList TempDirGuard::files() const {
    // Hidden and System are included so that dot-files and special entries left behind are counted
    // too.
    return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
