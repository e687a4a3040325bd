/*
 * Ties each View's registration in the ViewManager to its constructor and destructor.
 */
#include "viewer/View.h"

#include "viewer/ViewManager.h"

View::View() {
    ViewManager::instance()->registerView(this);
}

View::~View() {
    ViewManager::instance()->unregisterView(this);
}

void View::archiveLoaded(Archive*) {}
