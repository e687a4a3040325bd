/*
 * Converts the message to UTF-8 and throws it as std::runtime_error.
 */
#include "archive/RuntimeError.h"

#include <stdexcept>

void throwRuntimeError(const QString& message) {
    throw std::runtime_error(message.toUtf8().toStdString());
}
