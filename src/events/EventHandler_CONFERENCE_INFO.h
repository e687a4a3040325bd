#pragma once

#include "events/TypedEventHandler.h"

#include <QString>

class Billboard;

// Turns the conference-information record into the Billboard's description and logo, and in
// the standalone program shows the main window, which stays hidden until then.
class EventHandler_CONFERENCE_INFO : public TypedEventHandler {
public:
    EventHandler_CONFERENCE_INFO() : TypedEventHandler(EventType::CONFERENCE_INFO) {}

    void setBillboard(Billboard* billboard) { m_billboard = billboard; }

    void handleEvent(const IndexEntry* entry, EventData* eventData) override;

    // "&" to "&amp;" first, then ">" and "<".
    static QString escapeHtml(const QString& text);
    // The description's rich text from the record's start time and its five strings.
    static QString buildInfoText(unsigned startTime, const QString& presenterFirst,
                                 const QString& presenterSecond, const QString& italicLine,
                                 const QString& secondBoldLine, const QString& firstBoldLine);

private:
    void showLogo(EventData* eventData, int encoding, unsigned offset, unsigned size);

    Billboard* m_billboard = nullptr; // not owned
};
