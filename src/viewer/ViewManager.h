#pragma once

#include <set>

class Archive;
class View;

// The process-wide registry of every View that exists; broadcasts the arrival of a recording
// and the order to return to the empty state. Created on first use and never destroyed.
class ViewManager {
public:
    static ViewManager* instance();

    virtual ~ViewManager();

    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;

    void registerView(View* view);
    void unregisterView(View* view);

    void resetAll();
    void archiveLoaded(Archive* archive);

private:
    ViewManager() = default;

    template <typename Call> void broadcast(Call call);

    std::set<View*> m_views;
};
