#pragma once

#include "viewer/ContentWidget.h"

#include <memory>

class QLabel;

// A page that shows one picture, centred on white (the welcome page).
class ContentLabel : public ContentWidget {
public:
    ContentLabel();
    ~ContentLabel() override;

    void setImage(const QImage* image) override;
    QWidget* widget() override;

    QLabel* label() const { return m_label.get(); }

private:
    std::unique_ptr<QLabel> m_label; // parented by the stack once shown
};
