#pragma once

#include <QObject>
#include <QVariantList>

// Base of a control hosted by AxWidget. A control offers its properties as Q_PROPERTYs, its
// methods as Q_INVOKABLEs and its events as signals of its own class.
//
// A control never emits an event inside the call or property write that caused it: it posts
// it, and the event is delivered when the event loop runs. An event tied to a clip or to a
// stretch of playback is dropped on delivery when the clip was replaced (beginNewClip) or the
// playback restarted by a seek or a stop (restartPlayback) after it was posted.
class AxControl : public QObject {
    Q_OBJECT
public:
    enum class EventLifetime {
        Persistent, // always delivered
        Clip,       // dropped when another clip was set since it was posted
        Playback,   // dropped also after a seek or a stop
    };

    explicit AxControl(QObject* parent = nullptr);
    ~AxControl() override;

signals:
    // Every delivered event: its normalised signature and its arguments, first parameter first.
    void eventDelivered(const QString& signature, const QVariantList& arguments);

protected:
    void postControlEvent(const char* signature, const QVariantList& arguments = {},
                          EventLifetime lifetime = EventLifetime::Persistent);
    void beginNewClip();
    void restartPlayback();

    bool event(QEvent* event) override;

private:
    void deliver(const QByteArray& signature, const QVariantList& arguments);

    quint64 m_clipGeneration = 0;
    quint64 m_playbackGeneration = 0;
};
