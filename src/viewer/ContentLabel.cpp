#include "viewer/ContentLabel.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

ContentLabel::ContentLabel() : m_label(std::make_unique<QLabel>()) {
    m_label->setObjectName("ContentLabel_label");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setAutoFillBackground(true);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_label->setPalette(palette);
}

ContentLabel::~ContentLabel() = default;

void ContentLabel::setImage(const QImage* image) {
    m_label->setPixmap(QPixmap::fromImage(*image));
}

QWidget* ContentLabel::widget() {
    return m_label.get();
}
