/*
 * Runs the welcome page: a centred label on opaque white shows each image given to setImage as a
 * pixmap.
 */
#include "viewer/ContentLabel.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

ContentLabel::ContentLabel() : m_label(new QLabel) {
    m_label->setObjectName("ContentLabel_label");
    m_label->setAlignment(Qt::AlignCenter);
    // Without auto-fill, the palette's white Window colour would not be painted behind the
    // picture.
    m_label->setAutoFillBackground(true);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_label->setPalette(palette);
}

// Deleting the label takes it off the stack that shows it.
ContentLabel::~ContentLabel() {
    delete m_label;
}

void ContentLabel::setImage(const QImage* image) {
    // Dereferences image, so it must not be null.
    m_label->setPixmap(QPixmap::fromImage(*image));
}

QWidget* ContentLabel::widget() {
    return m_label;
}
