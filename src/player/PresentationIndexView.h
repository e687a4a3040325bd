#pragma once

#include <QTreeView>

// The tree view of the index list. Its highlight shows where the recording is, so the user
// selects nothing in it: a press or a drag leaves the lines as they are (a click still reports
// its line, and the list seeks there), and the navigation keys scroll the lines instead of moving
// through them. Other keys go on to the widgets around the list.
class PresentationIndexView : public QTreeView {
    Q_OBJECT

public:
    explicit PresentationIndexView(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool scrollFor(int key);
};
