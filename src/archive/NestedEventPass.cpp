#include "archive/NestedEventPass.h"

#include <QCoreApplication>

int NestedEventPass::s_depth = 0;
std::vector<QPointer<QObject>> NestedEventPass::s_heldBack;

NestedEventPass::NestedEventPass() {
    ++s_depth;
}

// Handed to Qt from the frame that opened the outermost pass, an object is deleted only when
// control has left that frame too.
NestedEventPass::~NestedEventPass() {
    if (--s_depth > 0) {
        return;
    }
    std::vector<QPointer<QObject>> heldBack;
    heldBack.swap(s_heldBack);
    for (const QPointer<QObject>& object : heldBack) {
        if (object) {
            object->deleteLater();
        }
    }
}

bool NestedEventPass::isRunning() {
    return s_depth > 0;
}

void NestedEventPass::deleteLater(QObject* object) {
    if (isRunning()) {
        s_heldBack.emplace_back(object);
    } else {
        object->deleteLater();
    }
}
