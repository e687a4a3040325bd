#pragma once

#include "archive/IndexEntry.h"

#include <QString>

#include <string>
#include <vector>

class DataBuffer;
class TempFile;

// A recording as the rest of the program sees it: the event index, each event's record and the
// media data that records refer to by byte offset.
class Archive {
public:
    // Reports the progress and errors of a long load, and lets the user cancel it.
    class ProgressCallback {
    public:
        virtual ~ProgressCallback();

        virtual void setTitle(std::string title);
        virtual void hide();
        virtual void progress(int total, int done, std::string label);

        void setCancelled(bool cancelled);
        void setError(bool error, const QString& message);
        QString getErrorMessage() const { return m_errorMessage; }

        Archive* m_archive = nullptr; // not owned; cleared when that archive is destroyed
        bool m_cancelled = false;
        bool m_error = false;
        bool m_newerMinorVersion = false;
        QString m_errorMessage;

    private:
        friend class Archive;
        Archive* m_attachedTo = nullptr; // the archive that will clear m_archive
    };

    Archive() = default;
    virtual ~Archive();

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    virtual bool isValid() = 0;
    virtual void invalidate() = 0;
    virtual int getVersion() = 0;
    virtual int getNumEvents() = 0;
    virtual unsigned getCrc() = 0;
    virtual void load(ProgressCallback* callback, bool indexOnly) = 0;
    virtual void load(std::string filename, ProgressCallback* callback, bool indexOnly) = 0;
    virtual int load(const QString& url, const QString& proxyHost, int proxyPort) = 0;
    virtual double getDuration() = 0;
    virtual bool getEventData(unsigned eventNum, DataBuffer& data) = 0;
    virtual int getEventData(unsigned eventNum, char* buffer, unsigned length) = 0;
    virtual void getMediaData(unsigned offset, unsigned length, DataBuffer& data) = 0;
    virtual bool saveMediaData(unsigned offset, unsigned length, TempFile& file) = 0;
    virtual bool isCancelled() = 0;
    virtual void setCancelled(bool cancelled) = 0;

    // The entry numbered eventNum, or null past the end. Valid until the index is filled again.
    IndexEntry* getIndexEntry(unsigned eventNum);

    std::vector<IndexEntry> m_eventIndex;

protected:
    // Points the callback at this archive (when it points nowhere yet) for the load to come.
    void attachProgressCallback(ProgressCallback* callback);

private:
    friend class ProgressCallback;
    void detachProgressCallback(ProgressCallback* callback);

    std::vector<ProgressCallback*> m_attachedCallbacks;
};
