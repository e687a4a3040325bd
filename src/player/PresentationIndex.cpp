#include "player/PresentationIndex.h"

#include "archive/Archive.h"
#include "archive/Assert.h"
#include "player/ArchivePlayer.h"
#include "player/PresentationIndexModel.h"
#include "player/PresentationIndexView.h"

#include <QPointer>
#include <QVBoxLayout>

PresentationIndex::PresentationIndex(QWidget* parent)
    : QWidget(parent), m_list(new PresentationIndexView(this)),
      m_model(new PresentationIndexModel(this)), m_builder(*m_model),
      m_current(PresentationIndexModel::kNoItem) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);

    m_list->setObjectName("m_list");
    m_list->setModel(m_model);
    m_list->setIndentation(10);
    m_list->setSortingEnabled(false);
    m_list->setRootIsDecorated(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every line is one line of text; with equal heights the view finds a line's place without
    // walking the lines before it, which keeps highlighting cheap in a long list.
    m_list->setUniformRowHeights(true);

    // Connected after the tree view's own handler, so that this one sees the view already reset.
    connect(m_model, &QAbstractItemModel::modelReset, this, &PresentationIndex::listRebuilt);
}

PresentationIndex::~PresentationIndex() = default;

QTreeView* PresentationIndex::list() const {
    return m_list;
}

void PresentationIndex::setArchivePlayer(ArchivePlayer* player) {
    OMBREVIA_ASSERT(m_archivePlayer == 0);
    m_archivePlayer = player;
    connect(m_list, &QAbstractItemView::clicked, this, &PresentationIndex::handleSingleClick);
    connect(player, &ArchivePlayer::positionChanged, this,
            &PresentationIndex::handlePositionChanged);
}

void PresentationIndex::archiveLoaded(Archive* archive) {
    OMBREVIA_ASSERT(m_archivePlayer);
    m_builder.build(archive);
}

void PresentationIndex::reset() {
    m_current = PresentationIndexModel::kNoItem;
}

void PresentationIndex::handleSingleClick(const QModelIndex& index) {
    const int item = m_model->itemAt(index);
    if (index.column() == -1 || item == PresentationIndexModel::kNoItem || !m_archivePlayer) {
        return;
    }
    const double time = m_builder.itemTime(item);
    // The seek reports its position before it returns, and of two entries at one time that
    // report would highlight the later one. Reports are ignored meanwhile, and the clicked line
    // is highlighted once the seek has gone there. The seek may wait for a media control and run
    // events, during which this list may go.
    const QPointer<PresentationIndex> alive(this);
    m_inClick = true;
    m_archivePlayer->goToPosition(time);
    if (!alive) {
        return;
    }
    m_inClick = false;
    // A player that cannot seek yet, or a download that does not reach the time, leaves the
    // position elsewhere; the highlight then goes to the line at the position.
    if (m_archivePlayer->position() == time) {
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        m_current = PresentationIndexModel::kNoItem;
        handlePositionChanged(m_archivePlayer->position());
    }
}

void PresentationIndex::handlePositionChanged(double seconds) {
    if (m_inClick) {
        return;
    }
    const int target = m_builder.lineAt(seconds);
    if (target == PresentationIndexModel::kNoItem || target == m_current) {
        return;
    }
    // After a reset the target is often the line still highlighted: selecting it again must not
    // throw a user who scrolled away back to it. The list scrolls only when the line changes.
    const QModelIndex index = m_model->indexOfItem(target);
    const bool lineChanges = !m_list->selectionModel()->isSelected(index);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    if (lineChanges) {
        m_list->scrollTo(index);
    }
    m_current = target;
}

// A rebuild, also one that a record's error cut short, ends with every section open and no line
// highlighted: the numbers of the lines before it name nothing now.
void PresentationIndex::listRebuilt() {
    m_current = PresentationIndexModel::kNoItem;
    m_list->expandAll();
}
