/*
 * Keeps every line in one flat vector numbered in append order, where each item stores its parent,
 * its row and its own children, and the top-level sections are listed separately. A Qt index
 * carries the item number as its internal id, so itemAt reads it back and parent() follows the
 * stored parent without any search. Between beginRebuild and endRebuild, appends skip the per-row
 * insert signals, and the single model reset tells the views about the whole rebuild at once.
 */
#include "player/PresentationIndexModel.h"

#include "archive/Assert.h"

PresentationIndexModel::PresentationIndexModel(QObject* parent) : QAbstractItemModel(parent) {}

void PresentationIndexModel::beginRebuild() {
    // Rebuilds cannot nest. The reset starts before the vectors are cleared, so the views let go
    // of their indexes before the items those indexes name disappear.
    OMBREVIA_ASSERT(!m_rebuilding);
    beginResetModel();
    m_rebuilding = true;
    m_items.clear();
    m_sections.clear();
}

void PresentationIndexModel::endRebuild() {
    OMBREVIA_ASSERT(m_rebuilding);
    // The flag is cleared before endResetModel, so any append made by a view reacting to the reset
    // is reported row by row again.
    m_rebuilding = false;
    endResetModel();
}

int PresentationIndexModel::appendSection(const QString& text) {
    return append(kNoItem, text);
}

int PresentationIndexModel::appendEntry(int section, const QString& text) {
    // An entry may only go under an existing top-level item, so the tree never gets deeper than
    // sections and their entries.
    OMBREVIA_ASSERT(section >= 0 && section < itemCount() && m_items[section].parent == kNoItem);
    return append(section, text);
}

QString PresentationIndexModel::text(int item) const {
    // An out-of-range number, kNoItem included, yields an empty string rather than failing.
    return item >= 0 && item < itemCount() ? m_items[item].text : QString();
}

QModelIndex PresentationIndexModel::indexOfItem(int item) const {
    if (item < 0 || item >= itemCount()) {
        return {};
    }
    // The row comes from the item itself, because it was fixed when the item was appended and
    // never changes.
    return createIndex(m_items[item].row, 0, static_cast<quintptr>(item));
}

int PresentationIndexModel::itemAt(const QModelIndex& index) const {
    // An index from another model, or one from an earlier fill, could carry a number that means
    // nothing here, so only this model's valid indexes are decoded.
    if (!index.isValid() || index.model() != this) {
        return kNoItem;
    }
    return static_cast<int>(index.internalId());
}

QModelIndex PresentationIndexModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) {
        return {};
    }
    // An invalid parent maps to kNoItem, which rowsUnder treats as the list of sections.
    const std::vector<int>& rows = rowsUnder(itemAt(parent));
    if (row >= static_cast<int>(rows.size())) {
        return {};
    }
    return createIndex(row, 0, static_cast<quintptr>(rows[row]));
}

QModelIndex PresentationIndexModel::parent(const QModelIndex& child) const {
    const int item = itemAt(child);
    // A section's parent is kNoItem, and indexOfItem turns that into an invalid index, which Qt
    // reads as the top level.
    return item == kNoItem ? QModelIndex() : indexOfItem(m_items[item].parent);
}

int PresentationIndexModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(rowsUnder(itemAt(parent)).size());
}

int PresentationIndexModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant PresentationIndexModel::data(const QModelIndex& index, int role) const {
    const int item = itemAt(index);
    if (item == kNoItem || role != Qt::DisplayRole) {
        return {};
    }
    return m_items[item].text;
}

QVariant PresentationIndexModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
    if (section != 0 || orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return QStringLiteral("Content");
}

Qt::ItemFlags PresentationIndexModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const Qt::ItemFlags selectable = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only entries are marked as never having children; a section may have none yet and gain some
    // later.
    const bool isEntry = m_items[itemAt(index)].parent != kNoItem;
    return isEntry ? selectable | Qt::ItemNeverHasChildren : selectable;
}

int PresentationIndexModel::append(int parent, const QString& text) {
    const int item = itemCount();
    // The new row is the number of siblings already present, so the third entry under a section
    // gets row 2.
    const int row = static_cast<int>(rowsUnder(parent).size());
    // Outside a rebuild the views have to be told about each row before it is added and again
    // after.
    if (!m_rebuilding) {
        beginInsertRows(indexOfItem(parent), row, row);
    }
    // The item first: appending it may move the children lists of the other items.
    m_items.push_back(Item{text, parent, row, {}});
    (parent == kNoItem ? m_sections : m_items[parent].children).push_back(item);
    if (!m_rebuilding) {
        endInsertRows();
    }
    return item;
}

const std::vector<int>& PresentationIndexModel::rowsUnder(int parent) const {
    return parent == kNoItem ? m_sections : m_items[parent].children;
}
