#pragma once

#include <QtPlugin>

class Archive;

// Everything that shows something derived from the current recording. An implementing class
// derives from its Qt widget class first and from View second, and names View in Q_INTERFACES,
// so that qobject_cast<View*> finds its View part. A View is known to the ViewManager for exactly
// its own lifetime.
class View {
public:
    View();
    virtual ~View();

    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // A recording, or the index of a streamed recording, has become available.
    virtual void archiveLoaded(Archive* archive);
    // Returns to the empty state, before the events are replayed from the start.
    virtual void reset() = 0;
};

Q_DECLARE_INTERFACE(View, "View")
