#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

// Marks code that runs events while its callers' frames are live: a wait for a media control, a
// pass of events during a progress report, a modal box or dialog. Whatever is destroyed during
// such a pass takes those frames' objects with it, and Qt's own deferred deletion offers no
// protection there, since an object given up inside the pass is deleted as soon as the pass gets
// back to its own level. Objects given up through deleteLater here are deleted only once the
// outermost pass has ended and control has gone back to the event loop beneath it.
class NestedEventPass {
public:
    NestedEventPass();
    ~NestedEventPass();

    NestedEventPass(const NestedEventPass&) = delete;
    NestedEventPass& operator=(const NestedEventPass&) = delete;

    static bool isRunning();
    // Outside a pass as QObject::deleteLater; during one, held back until the outermost pass ends.
    static void deleteLater(QObject* object);

private:
    static int s_depth;
    static std::vector<QPointer<QObject>> s_heldBack;
};
