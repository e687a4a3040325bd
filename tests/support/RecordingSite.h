#pragma once

#include "platform/AxClientSite.h"

#include <QStringList>

// A container's site for tests: notes every property a control asks to change and every change
// it reports, and allows the changes unless told otherwise.
class RecordingSite : public AxClientSite {
public:
    bool onRequestEdit(const char* property) override {
        requested << property;
        return allowEdits;
    }
    void onChanged(const char* property) override { changed << property; }

    bool allowEdits = true;
    QStringList requested;
    QStringList changed;
};
