/*
 * Queues a control's events and delivers them later as signals of its own class. Each posted event
 * carries the clip and playback generations that were current when it was posted. On delivery
 * those are compared with the current ones, so events from a replaced clip or a restarted playback
 * can be dropped. Every delivered event, whether or not a matching signal exists, is also
 * announced through eventDelivered.
 */
#include "platform/AxControl.h"

#include "platform/AxMetaCall.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMetaMethod>

namespace {

// Registered once, at static initialisation, so that control events are told apart from every
// other event the object receives.
const QEvent::Type kControlEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// A control event waiting in the event queue, stamped with the generations it belongs to.
class PostedControlEvent : public QEvent {
public:
    PostedControlEvent(QByteArray signature, QVariantList arguments,
                       AxControl::EventLifetime lifetime, quint64 clipGeneration,
                       quint64 playbackGeneration)
        : QEvent(kControlEventType), signature(std::move(signature)),
          arguments(std::move(arguments)), lifetime(lifetime), clipGeneration(clipGeneration),
          playbackGeneration(playbackGeneration) {}

    const QByteArray signature;
    const QVariantList arguments;
    const AxControl::EventLifetime lifetime;
    const quint64 clipGeneration;
    const quint64 playbackGeneration;
};

} // namespace

AxControl::AxControl(QObject* parent) : QObject(parent) {}

AxControl::~AxControl() = default;

void AxControl::postControlEvent(const char* signature, const QVariantList& arguments,
                                 EventLifetime lifetime) {
    // The signature is normalised so that it matches the form indexOfSignal looks up at delivery.
    QCoreApplication::postEvent(
        this, new PostedControlEvent(QMetaObject::normalizedSignature(signature), arguments,
                                     lifetime, m_clipGeneration, m_playbackGeneration));
}

void AxControl::beginNewClip() {
    // A new clip also starts a new playback, so Playback events are dropped along with Clip
    // events.
    ++m_clipGeneration;
    ++m_playbackGeneration;
}

void AxControl::restartPlayback() {
    ++m_playbackGeneration;
}

bool AxControl::event(QEvent* event) {
    if (event->type() != kControlEventType) {
        return QObject::event(event);
    }
    const auto* posted = static_cast<PostedControlEvent*>(event);
    // A Playback event is also stale after a new clip, because staleClip applies to it as well.
    const bool staleClip =
        posted->lifetime != EventLifetime::Persistent && posted->clipGeneration != m_clipGeneration;
    // For example an event posted at playback generation 3 is dropped after a seek raises the
    // generation to 4.
    const bool stalePlayback = posted->lifetime == EventLifetime::Playback &&
                               posted->playbackGeneration != m_playbackGeneration;
    if (!staleClip && !stalePlayback) {
        deliver(posted->signature, posted->arguments);
    }
    // The event is consumed even when it is dropped.
    return true;
}

void AxControl::deliver(const QByteArray& signature, const QVariantList& arguments) {
    const int index = metaObject()->indexOfSignal(signature.constData());
    // Only signals declared by a subclass are emitted. An unknown signature gives -1, and the
    // signals of AxControl and QObject have lower indices, so neither kind is invoked.
    if (index >= staticMetaObject.methodCount()) {
        if (!AxMetaCall::invoke(this, metaObject()->method(index), arguments)) {
            qDebug("WARNING: control event %s has arguments of the wrong type",
                   signature.constData());
        }
    }
    // Announced even when no matching signal exists or the arguments did not convert.
    emit eventDelivered(QString::fromLatin1(signature), arguments);
}
