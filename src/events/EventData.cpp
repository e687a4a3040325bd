/*
 * Keeps a record, copied or zero-filled, with its type code and source archive.
 */
#include "events/EventData.h"

EventData::EventData(int type, unsigned size, const unsigned char* bytes, Archive* archive)
    : m_data(bytes == nullptr ? DataBuffer(size, true, 0) : DataBuffer(bytes, size)), m_type(type),
      m_archive(archive) {}

EventData::~EventData() = default;
