#pragma once

#include <QString>

// Raises std::runtime_error carrying the message as UTF-8: the program's way of reporting a
// fatal error. Only the application's top level catches it.
[[noreturn]] void throwRuntimeError(const QString& message);
