/*
 * Tests TempFile, which creates a file named "temp" plus a unique part and the given suffix, with
 * mode 0600, and removes it on destruction when its second argument is true. temporaryDirectory
 * takes TMPDIR or TMP and falls back to /tmp when neither is set. A relative folder resolves
 * against the working directory. When the folder path is too long, the suffix is dropped, and when
 * the folder cannot be used, m_name is left empty.
 */
#include "archive/TempFile.h"

#include "TempDirGuard.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

TEST(TempFile, CreatesAPrivateFileWithPrefixAndSuffix) {
    TempDirGuard tmp;
    std::string name;
    {
        // The true second argument has the file removed when this object goes out of scope; the
        // checks after the block rely on that.
        TempFile file(".decompressed_recording", true);
        name = file.m_name;
        const QFileInfo info(QString::fromStdString(name));
        EXPECT_EQ(info.absolutePath(), QFileInfo(tmp.path()).absoluteFilePath());
        EXPECT_TRUE(info.fileName().startsWith("temp"));
        EXPECT_TRUE(info.fileName().endsWith(".decompressed_recording"));
        struct stat status {};
        ASSERT_EQ(::stat(name.c_str(), &status), 0);
        // Only the permission bits are compared: the file must be readable and writable by its
        // owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(name)));
    EXPECT_TRUE(tmp.files().isEmpty());
}

TEST(TempFile, NamesAreUniqueAndKeptWithoutAutoDelete) {
    TempDirGuard tmp;
    std::string kept;
    {
        TempFile first("tempAV_fmds", true);
        TempFile second("tempAV_fmds", true);
        EXPECT_NE(first.m_name, second.m_name);
        // With false the file survives destruction, so it is the only one left in the folder and
        // has to be removed by hand below.
        TempFile clip(".wma", false);
        kept = clip.m_name;
    }
    EXPECT_EQ(tmp.files(), QStringList{QFileInfo(QString::fromStdString(kept)).fileName()});
    std::remove(kept.c_str());
}

TEST(TempFile, FallsBackFromTmpDirToTmpThenSlashTmp) {
    TempDirGuard tmp;
    // TMP is saved to be put back afterwards, and TMPDIR is cleared so that the value of TMP
    // decides the folder.
    const QByteArray oldTmp = qgetenv("TMP");
    qunsetenv("TMPDIR");
    qputenv("TMP", QFile::encodeName(tmp.path()));
    EXPECT_EQ(TempFile::temporaryDirectory(), tmp.path().toStdString());
    qunsetenv("TMP");
    EXPECT_EQ(TempFile::temporaryDirectory(), "/tmp");
    qputenv("TMP", oldTmp);
}

// A relative folder in either variable names a folder under the working directory, and the
// files made there have absolute paths, as the players open local clips only by those.
TEST(TempFile, ARelativeFolderIsTakenFromTheWorkingDirectory) {
    TempDirGuard tmp;
    // The working directory and TMP belong to the whole process, so both are restored at the end.
    const QString oldDirectory = QDir::currentPath();
    const QByteArray oldTmp = qgetenv("TMP");
    ASSERT_TRUE(QDir(tmp.path()).mkpath("runs/x/tmp"));
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const std::string expected = QDir::current().filePath("runs/x/tmp").toStdString();
    // TMPDIR is cleared before each round so that the TMP round is not answered by what the TMPDIR
    // round set.
    for (const char* variable : {"TMPDIR", "TMP"}) {
        SCOPED_TRACE(variable);
        qunsetenv("TMPDIR");
        qputenv(variable, "runs/x/tmp");
        EXPECT_EQ(TempFile::temporaryDirectory(), expected);
        TempFile clip(".wma", true);
        ASSERT_FALSE(clip.m_name.empty());
        // rfind starting at position 0 checks that the name begins with the absolute folder
        // followed by "/temp".
        EXPECT_EQ(clip.m_name.rfind(expected + "/temp", 0), 0u) << clip.m_name;
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(clip.m_name)));
    }
    ASSERT_TRUE(QDir::setCurrent(oldDirectory));
    qputenv("TMP", oldTmp);
}

TEST(TempFile, LongDirectoryDropsTheSuffixAndOverflowsNothing) {
    TempDirGuard tmp;
    QString deep = tmp.path();
    // Each mkpath adds one 200-character component, keeping every component short while the whole
    // path grows past 1040 characters.
    while (deep.size() < 1040) {
        deep += "/" + QString(200, 'd');
        ASSERT_TRUE(QDir().mkpath(deep));
    }
    qputenv("TMPDIR", QFile::encodeName(deep));
    TempFile file(".temp_media_file", true);
    ASSERT_FALSE(file.m_name.empty());
    // The suffix is left out of the name, yet the file is still created.
    EXPECT_EQ(file.m_name.find(".temp_media_file"), std::string::npos);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file.m_name)));
}

TEST(TempFile, UnusableDirectoryGivesAnEmptyName) {
    TempDirGuard tmp;
    // A folder that does not exist cannot hold the file, so construction yields an empty name
    // instead of throwing.
    qputenv("TMPDIR", QFile::encodeName(tmp.path() + "/missing"));
    TempFile file(".rm", true);
    EXPECT_TRUE(file.m_name.empty());
}

} // namespace
