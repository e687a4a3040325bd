#pragma once

#include <string>

// A temporary file of this user in the temporary directory (TMPDIR, then TMP, else /tmp; a
// relative one taken from the working directory, so that the file's path is absolute), named
// "temp" + a unique part + the suffix. The constructor creates the file, empty, exclusively and
// with mode 0600, so no other user can plant or read it; its owner then fills it by name. With
// auto-delete the destructor removes it.
class TempFile {
public:
    TempFile(const std::string& suffix, bool autoDelete);
    virtual ~TempFile();

    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    static std::string temporaryDirectory();

    // The path of the file; empty when no file could be created.
    std::string m_name;
    bool m_autoDelete;

private:
    void createName(const std::string& suffix);
};
