/*
 * Calls a meta-method with variant arguments. Each argument is converted to its parameter type and
 * kept alive in a local array while the call runs.
 */
#include "platform/AxMetaCall.h"

#include <array>

namespace {

// The ten generic arguments that QMetaMethod::invoke accepts. Methods with more parameters are
// refused.
constexpr int kMaxArguments = 10;

} // namespace

bool AxMetaCall::invoke(QObject* object, const QMetaMethod& method, const QVariantList& arguments,
                        QVariant* result) {
    const int count = method.parameterCount();
    if (count > kMaxArguments) {
        return false;
    }
    std::array<QVariant, kMaxArguments> converted;
    std::array<QGenericArgument, kMaxArguments> generic;
    for (int index = 0; index < count; ++index) {
        const QMetaType type = method.parameterMetaType(index);
        // A missing argument becomes a default value of the parameter's type, and extra arguments
        // are ignored.
        QVariant value = index < arguments.size() ? arguments.at(index) : QVariant(type);
        if (value.metaType() != type && !value.convert(type)) {
            return false;
        }
        // QGenericArgument keeps only a pointer, so the converted value must stay in converted
        // until the call returns.
        converted[index] = value;
        generic[index] = QGenericArgument(type.name(), converted[index].constData());
    }

    QVariant returned;
    QGenericReturnArgument returnArgument;
    const QMetaType returnType = method.returnMetaType();
    // Only a non-void return gets storage. Otherwise result ends up as an invalid variant.
    if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        returned = QVariant(returnType);
        returnArgument = QGenericReturnArgument(returnType.name(), returned.data());
    }
    // Unused slots stay default-constructed and are treated by invoke as absent arguments.
    const bool invoked = method.invoke(object, Qt::DirectConnection, returnArgument, generic[0],
                                       generic[1], generic[2], generic[3], generic[4], generic[5],
                                       generic[6], generic[7], generic[8], generic[9]);
    if (invoked && result) {
        *result = returned;
    }
    return invoked;
}
