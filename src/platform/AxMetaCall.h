#pragma once

#include <QMetaMethod>
#include <QVariant>
#include <QVariantList>

// Invokes a meta-method with arguments given as variants, converted to the method's parameter
// types. Used by the control host for method calls and by controls to emit their named events.
class AxMetaCall {
public:
    // Calls method on object with the first parameterCount() of arguments (missing ones are
    // default-constructed). Returns false when an argument cannot be converted or the call
    // fails; *result receives the return value (invalid for void).
    static bool invoke(QObject* object, const QMetaMethod& method, const QVariantList& arguments,
                       QVariant* result = nullptr);
};
