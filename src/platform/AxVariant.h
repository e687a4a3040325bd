#pragma once

#include <QtGlobal>

// One parameter of a control event as the host's generic signal delivers it: a tagged value.
// A string points at NUL-terminated UTF-16 text that stays valid during the emission only.
struct AxVariant {
    enum Type { Empty, Int32, Bool, Double, String };

    Type type = Empty;
    qint32 i = 0;
    bool b = false;
    double d = 0.0;
    const char16_t* s = nullptr;
};
