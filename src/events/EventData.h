#pragma once

#include "archive/DataBuffer.h"

class Archive;

// One dispatched event: its type code, its record and the recording it came from.
class EventData {
public:
    // The record holds size bytes copied from bytes, or zeros for the caller to fill when
    // bytes is null.
    EventData(int type, unsigned size, const unsigned char* bytes, Archive* archive);
    virtual ~EventData();

    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;

    DataBuffer* data() { return &m_data; }
    int type() const { return m_type; }
    Archive* archive() const { return m_archive; }

private:
    DataBuffer m_data;
    int m_type;
    Archive* m_archive; // not owned
};
