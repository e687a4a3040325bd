#pragma once

#include "viewer/ContentWidget.h"

#include <QLabel>
#include <QPointer>

// A page that shows one picture, centred on white (the welcome page).
class ContentLabel : public ContentWidget {
public:
    ContentLabel();
    ~ContentLabel() override;

    void setImage(const QImage* image) override;
    QWidget* widget() override;

    QLabel* label() const { return m_label; }

private:
    // The page deletes its label unless the stack that shows it has deleted it already.
    QPointer<QLabel> m_label;
};
