#pragma once

#include <QObject>

#include <functional>

class QDialog;

// Hands every dialog the application shows to a handler, from the event loop once the dialog is
// up (queued after its show, so that a modal dialog's own loop runs it), for as long as the
// watcher lives. Tests answer boxes and dialogs this way as they open, without polling.
class ModalWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QDialog*)>;

    explicit ModalWatcher(Handler handler);
    ~ModalWatcher() override;

    // Runs the call at a later round of the dialog's loop, unless the dialog is gone by then.
    static void later(QDialog* dialog, std::function<void()> call);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_handler;
};
