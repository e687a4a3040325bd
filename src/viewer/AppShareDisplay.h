#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class AppShareManager;

// Shows a shared screen and the presenter's pointer above it. The screen is kept as a pixmap
// that each refresh brings up to date only where the manager's image changed, so that a small
// update costs in proportion to its area.
class AppShareDisplay : public QWidget {
    Q_OBJECT

public:
    static constexpr ushort kHiddenPosition = 0xFFFF;

    explicit AppShareDisplay(AppShareManager* manager, QWidget* parent = nullptr);

    // Brings the shown screen up to date with the manager's image.
    void refresh();
    // Moves the pointer's hot spot to (x, y) and shows it; (0xFFFF, 0xFFFF) hides it.
    void setPointer(ushort x, ushort y, uchar kind);

    const QPixmap& screen() const { return m_screen; }
    bool isPointerShown() const { return m_pointerShown; }
    QPoint pointerPosition() const { return m_pointerPosition; }
    int pointerKind() const { return m_pointerKind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect pointerRect() const;

    AppShareManager* m_manager; // not owned
    QPixmap m_screen;
    QPoint m_pointerPosition;
    int m_pointerKind = 0;
    bool m_pointerShown = false;
};
