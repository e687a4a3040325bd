#pragma once

#include "events/EventDataField.h"
#include "events/RawField.h"

#include <QString>

#include <vector>

class DataBuffer;

// Reads one record at a time by a list of field descriptors. The record is laid out once, at
// the first read after it was attached; a record whose fields do not fit raises the runtime
// error, so no read ever leaves the record.
class EventDataFieldList {
public:
    EventDataFieldList() = default;
    EventDataFieldList(const EventDataFieldList&) = default;
    EventDataFieldList& operator=(const EventDataFieldList&) = default;
    virtual ~EventDataFieldList();

    void clearFields();
    void addField(const EventDataField& field);
    // Attaches a record, neither copied nor owned; null detaches.
    void setData(DataBuffer* record);

    EventDataField getField(int fieldId) const;
    void getRawFieldData(int fieldId, RawField& out);
    void getRawData(int fieldId, DataBuffer& out);
    void getRawDataTerminated(int fieldId, DataBuffer& out);
    void getInt(int fieldId, short& value);
    void getUint(int fieldId, int& value);
    void getUint(int fieldId, unsigned short& value);
    void getUint(int fieldId, unsigned char& value);
    void getString(int fieldId, QString& value);
    void getStringList(int fieldId, std::vector<QString>& values);

    void layoutFields();

private:
    const EventDataField& fieldAt(int fieldId) const;
    const EventDataField& uintField(int fieldId) const;
    unsigned fixedFieldValue(int fieldId);
    unsigned referentValue(const EventDataField& field) const;
    int layoutFixedField(int fieldId, int pos);
    int layoutString(int fieldId, int pos);
    int layoutVarRawData(int fieldId, int pos);
    int layoutStringList(int fieldId, int pos);

    std::vector<EventDataField> m_fields;
    DataBuffer* m_data = nullptr;
    bool m_laidOut = false;
};
