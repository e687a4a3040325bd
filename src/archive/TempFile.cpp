#include "archive/TempFile.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// Names longer than this are made without their suffix.
constexpr std::size_t kMaxNameWithSuffix = 1037;

// Creates "<pattern>" whose last six characters before the suffix are replaced; returns the
// path, or an empty string.
std::string createExclusively(std::string pattern, int suffixLength) {
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemps(path.data(), suffixLength);
    if (fd < 0) {
        qDebug("WARNING: could not create a temporary file %s: %s", pattern.c_str(),
               std::strerror(errno));
        return {};
    }
    ::close(fd);
    return std::string(path.data());
}

// The path from the working directory; as given when the working directory is unknown.
std::string absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::absolute(path, error);
    return error ? path : resolved.string();
}

} // namespace

TempFile::TempFile(const std::string& suffix, bool autoDelete) : m_autoDelete(autoDelete) {
    createName(suffix);
}

TempFile::~TempFile() {
    if (m_autoDelete && !m_name.empty()) {
        std::remove(m_name.c_str());
    }
}

// A relative folder is taken from the working directory, so that every name made in it is
// absolute: the players open local clips by absolute path only.
std::string TempFile::temporaryDirectory() {
    for (const char* variable : {"TMPDIR", "TMP"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return absolute(value);
        }
    }
    return "/tmp";
}

void TempFile::createName(const std::string& suffix) {
    std::string stem = temporaryDirectory();
    if (stem.back() != '/') {
        stem += '/';
    }
    stem += "tempXXXXXX";
    const bool withSuffix = stem.size() + suffix.size() < kMaxNameWithSuffix;
    m_name = withSuffix ? createExclusively(stem + suffix, static_cast<int>(suffix.size()))
                        : createExclusively(stem, 0);
}
