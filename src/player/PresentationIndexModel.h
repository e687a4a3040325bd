#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <vector>

// The lines of the index list in one column: sections at the top level and their entries under
// them, in the order they were added. Items are only ever appended, so an item's number names
// the same item until the model is emptied. A rebuild empties and refills the model and tells
// its views once, at its end, instead of item by item.
class PresentationIndexModel : public QAbstractItemModel {
    Q_OBJECT

public:
    static constexpr int kNoItem = -1;

    explicit PresentationIndexModel(QObject* parent = nullptr);

    void beginRebuild();
    void endRebuild();

    // Both return the new item's number.
    int appendSection(const QString& text);
    int appendEntry(int section, const QString& text);

    int itemCount() const { return static_cast<int>(m_items.size()); }
    QString text(int item) const;
    QModelIndex indexOfItem(int item) const;
    // The item an index names, or kNoItem for an invalid index.
    int itemAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Item {
        QString text;
        int parent; // kNoItem for a section
        int row;
        std::vector<int> children;
    };

    int append(int parent, const QString& text);
    const std::vector<int>& rowsUnder(int parent) const;

    std::vector<Item> m_items;
    std::vector<int> m_sections;
    bool m_rebuilding = false;
};
