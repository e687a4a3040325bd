#pragma once

#include "viewer/ContentWidget.h"

class QLabel;

// A page that shows one picture, centred on white (the welcome page).
class ContentLabel : public ContentWidget {
public:
    ContentLabel();
    ~ContentLabel() override;

    void setImage(const QImage* image) override;
    QWidget* widget() override;

    QLabel* label() const { return m_label; }

private:
    QLabel* m_label; // owned; parented by the stack once shown
};
