/*
 * Stores annotation records in up to 256 pages of 256 slots, found by the high and low byte of the
 * 16-bit id. m_size counts the non-null slots and is kept up to date by set(), take() and
 * takeAll(). Only set() makes pages, and only takeAll() frees them.
 */
#include "viewer/AnnotationTable.h"

#include <utility>

AnnotationTable::AnnotationTable() = default;

AnnotationTable::~AnnotationTable() = default;

AnnotationItem* AnnotationTable::find(ushort id) const {
    // For a ushort, id / 256 is at most 255, so both reads stay in range; id 0x1234 is slot 0x34
    // of page 0x12.
    const Page* page = m_pages[id / kPageSize].get();
    return page == nullptr ? nullptr : (*page)[id % kPageSize].get();
}

void AnnotationTable::set(ushort id, std::unique_ptr<AnnotationItem> record) {
    std::unique_ptr<Page>& page = m_pages[id / kPageSize];
    if (!page) {
        page = std::make_unique<Page>();
    }
    std::unique_ptr<AnnotationItem>& entry = (*page)[id % kPageSize];
    // Empty to filled adds 1, filled to null subtracts 1, and replacing a record or storing null
    // into an empty slot leaves the count alone.
    m_size += (entry == nullptr ? 1 : 0) - (record == nullptr ? 1 : 0);
    entry = std::move(record);
}

std::unique_ptr<AnnotationItem> AnnotationTable::take(ushort id) {
    if (find(id) == nullptr) {
        return nullptr;
    }
    --m_size;
    // Moving out leaves the slot null; the page itself is kept.
    return std::move((*m_pages[id / kPageSize])[id % kPageSize]);
}

std::vector<std::unique_ptr<AnnotationItem>> AnnotationTable::takeAll() {
    std::vector<std::unique_ptr<AnnotationItem>> records;
    records.reserve(m_size);
    for (std::unique_ptr<Page>& page : m_pages) {
        if (!page) {
            continue;
        }
        for (std::unique_ptr<AnnotationItem>& record : *page) {
            if (record != nullptr) {
                records.push_back(std::move(record));
            }
        }
        // Each page is freed once emptied, so afterwards find() gives null for every id.
        page.reset();
    }
    m_size = 0;
    return records;
}
