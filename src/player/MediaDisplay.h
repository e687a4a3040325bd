#pragma once

#include <QString>
#include <QWidget>

// The one-line time and status display under the player's slider: the current position and the
// recording's length as hours, minutes and seconds, then a status text, in green on black.
class MediaDisplay : public QWidget {
    Q_OBJECT

public:
    explicit MediaDisplay(double duration, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void setPosition(double seconds);
    void setDuration(double seconds);
    void setText(const QString& text);

    // The line as drawn: "hh:mm:ss / hh:mm:ss", eight blanks, the status text.
    QString displayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_currentTime = 0;
    double m_totalTime;
    QString m_statusText;
};
