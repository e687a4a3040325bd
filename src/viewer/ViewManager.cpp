#include "viewer/ViewManager.h"

#include "viewer/View.h"

ViewManager* ViewManager::instance() {
    static ViewManager* const s_instance = new ViewManager;
    return s_instance;
}

// Walks the Views in pointer order. The next View is looked up in the live set after each call
// returns, so a View that a call destroys (and that has thus left the set) is never called.
template <typename Call> void ViewManager::broadcast(Call call) {
    auto next = m_views.begin();
    while (next != m_views.end()) {
        View* const view = *next;
        call(view);
        next = m_views.upper_bound(view);
    }
}

ViewManager::~ViewManager() {
    m_views.clear();
}

void ViewManager::registerView(View* view) {
    m_views.insert(view);
}

void ViewManager::unregisterView(View* view) {
    m_views.erase(view);
}

void ViewManager::resetAll() {
    broadcast([](View* view) { view->reset(); });
}

void ViewManager::archiveLoaded(Archive* archive) {
    broadcast([archive](View* view) { view->archiveLoaded(archive); });
}
