#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

// Where an error raised inside a slot or a timer of the streaming layer ends. Qt does not let an
// exception leave a slot, so every entry point runs its body through guard(), which catches what
// it raises and hands the message to the one handler of the process. Without a handler the
// message is logged and the application's event loops end with -1.
class ErrorSink {
public:
    using Handler = std::function<void(const QString& message)>;

    // Installs the handler; returns the one it replaces.
    static Handler setHandler(Handler handler);
    static void report(const QString& message);

    template <typename Body> static void guard(Body&& body) {
        try {
            std::forward<Body>(body)();
        } catch (const std::exception& error) {
            report(QString::fromUtf8(error.what()));
        } catch (...) {
            report(QStringLiteral("Unknown error"));
        }
    }
};
