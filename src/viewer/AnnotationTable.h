#pragma once

#include "viewer/AnnotationItem.h"

#include <QtGlobal>

#include <array>
#include <memory>
#include <vector>

// The annotations of a whiteboard by their 16-bit id: a table of pages of 256 entries, each page
// made on the first id that falls in it, so that a lookup is two array reads whatever the number
// of annotations. Owns the records.
class AnnotationTable {
public:
    AnnotationTable();
    ~AnnotationTable();

    AnnotationTable(const AnnotationTable&) = delete;
    AnnotationTable& operator=(const AnnotationTable&) = delete;

    // Null when the id has no entry; never adds one.
    AnnotationItem* find(ushort id) const;
    // Puts the record under the id, in place of any record there.
    void set(ushort id, std::unique_ptr<AnnotationItem> record);
    // The record under the id, taken out of the table; null when there is none.
    std::unique_ptr<AnnotationItem> take(ushort id);
    std::size_t size() const { return m_size; }
    // Every record, and the table left empty.
    std::vector<std::unique_ptr<AnnotationItem>> takeAll();

private:
    static constexpr int kPageSize = 256;
    using Page = std::array<std::unique_ptr<AnnotationItem>, kPageSize>;

    std::array<std::unique_ptr<Page>, 65536 / kPageSize> m_pages;
    std::size_t m_size = 0;
};
