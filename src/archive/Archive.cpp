/*
 * Keeps a two-way link between progress callbacks and the archive they are attached to, so that
 * whichever side is destroyed first clears the other's pointer. The callback's display methods do
 * nothing here, and cancelling is forwarded to the archive.
 */
#include "archive/Archive.h"

#include <algorithm>

Archive::ProgressCallback::~ProgressCallback() {
    if (m_attachedTo != nullptr) {
        m_attachedTo->detachProgressCallback(this);
    }
}

void Archive::ProgressCallback::setTitle(std::string) {}

void Archive::ProgressCallback::hide() {}

void Archive::ProgressCallback::progress(int, int, std::string) {}

void Archive::ProgressCallback::setCancelled(bool cancelled) {
    m_cancelled = cancelled;
    // Only setting the flag is forwarded; clearing it just records false.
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
    // Unlinks each attached callback so that its destructor does not call back into this destroyed
    // archive.
    for (ProgressCallback* callback : m_attachedCallbacks) {
        if (callback->m_archive == this) {
            callback->m_archive = nullptr;
        }
        callback->m_attachedTo = nullptr;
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
    // A callback already pointing at another archive is left alone, and attaching to this one
    // twice adds no duplicate.
    if (callback->m_archive != this || callback->m_attachedTo == this) {
        return;
    }
    // A callback sits on at most one archive's list, so it leaves its previous list first.
    if (callback->m_attachedTo != nullptr) {
        callback->m_attachedTo->detachProgressCallback(callback);
    }
    m_attachedCallbacks.push_back(callback);
    callback->m_attachedTo = this;
}

void Archive::detachProgressCallback(ProgressCallback* callback) {
    m_attachedCallbacks.erase(
        std::remove(m_attachedCallbacks.begin(), m_attachedCallbacks.end(), callback),
        m_attachedCallbacks.end());
    callback->m_attachedTo = nullptr;
}
