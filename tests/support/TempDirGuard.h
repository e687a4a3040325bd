#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

// Points TMPDIR at a fresh private folder for the life of a test, so that the test can see
// which temporary files the code left behind; restores the old value afterwards.
class TempDirGuard {
public:
    TempDirGuard();
    ~TempDirGuard();

    TempDirGuard(const TempDirGuard&) = delete;
    TempDirGuard& operator=(const TempDirGuard&) = delete;

    QString path() const { return m_dir.path(); }
    // Names of the files now in the folder, sorted.
    QStringList files() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldTmpDir;
    bool m_hadTmpDir;
};
