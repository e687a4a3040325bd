#include "archive/Archive.h"

Archive::ProgressCallback::~ProgressCallback() {
    if (m_archive != nullptr && m_archive->m_attachedCallback == this) {
        m_archive->m_attachedCallback = nullptr;
    }
}

void Archive::ProgressCallback::setTitle(std::string) {}

void Archive::ProgressCallback::hide() {}

void Archive::ProgressCallback::progress(int, int, std::string) {}

void Archive::ProgressCallback::setCancelled(bool cancelled) {
    m_cancelled = cancelled;
    if (!cancelled) {
        return;
    }
    if (m_archive != nullptr) {
        m_archive->setCancelled(true);
    }
    progress(0, 0, std::string());
}

void Archive::ProgressCallback::setError(bool error, const QString& message) {
    m_error = error;
    m_errorMessage = error ? message : QString();
}

Archive::~Archive() {
    if (m_attachedCallback != nullptr && m_attachedCallback->m_archive == this) {
        m_attachedCallback->m_archive = nullptr;
    }
}

IndexEntry* Archive::getIndexEntry(unsigned eventNum) {
    return eventNum < m_eventIndex.size() ? &m_eventIndex[eventNum] : nullptr;
}

void Archive::attachProgressCallback(ProgressCallback* callback) {
    if (callback == nullptr) {
        return;
    }
    if (callback->m_archive == nullptr) {
        callback->m_archive = this;
    }
    if (callback->m_archive == this) {
        m_attachedCallback = callback;
    }
}
