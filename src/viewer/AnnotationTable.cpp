#include "viewer/AnnotationTable.h"

AnnotationTable::AnnotationTable() = default;

AnnotationTable::~AnnotationTable() = default;

AnnotationItem* AnnotationTable::find(ushort id) const {
    const Page* page = m_pages[id / kPageSize].get();
    return page == nullptr ? nullptr : (*page)[id % kPageSize];
}

void AnnotationTable::set(ushort id, AnnotationItem* record) {
    std::unique_ptr<Page>& page = m_pages[id / kPageSize];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(nullptr);
    }
    AnnotationItem*& entry = (*page)[id % kPageSize];
    m_size += (entry == nullptr ? 1 : 0) - (record == nullptr ? 1 : 0);
    entry = record;
}

void AnnotationTable::erase(ushort id) {
    if (find(id) != nullptr) {
        set(id, nullptr);
    }
}

std::vector<AnnotationItem*> AnnotationTable::takeAll() {
    std::vector<AnnotationItem*> records;
    records.reserve(m_size);
    for (std::unique_ptr<Page>& page : m_pages) {
        if (!page) {
            continue;
        }
        for (AnnotationItem* record : *page) {
            if (record != nullptr) {
                records.push_back(record);
            }
        }
        page.reset();
    }
    m_size = 0;
    return records;
}
