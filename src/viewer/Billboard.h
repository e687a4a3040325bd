#pragma once

#include "viewer/View.h"

#include <QWidget>

class QImage;
class QKeyEvent;
class QLabel;
class QPixmap;
class QTextEdit;

// The panel that says what the recording is: the conference logo above a rich-text
// description. Ctrl+I opens the about box. Neither a load nor a reset changes it.
class Billboard : public QWidget, public View {
    Q_OBJECT
    Q_INTERFACES(View)
public:
    // Shows logo when given, else the text "Loading..." until the first setLogo.
    Billboard(QWidget* parent, const char* name, Qt::WindowFlags flags, const QString& info,
              const QPixmap* logo);
    ~Billboard() override;

    void setInfo(const QString& text);
    // Shows the image, or the built-in default logo when logo is null; an empty image leaves
    // the label blank. The image stays the caller's.
    void setLogo(const QImage* logo);

    void reset() override;

    QLabel* logoLabel() const { return m_logo; }
    QTextEdit* infoText() const { return m_info; }

public slots:
    void showAboutBox();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_logo;
    QTextEdit* m_info;
};
