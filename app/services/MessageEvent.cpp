/*
 * Carries window-style messages through Qt's event system, either queued or delivered at once.
 * Attached data is copied into the event, and wParam and lParam then point at those copies.
 */
#include "MessageEvent.h"
#include <cstring>


QEvent::Type CMessageEvent::EventType()
{
    // The static is initialised once, even with several threads calling, so all messages share one
    // type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CMessageEvent::CMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam)
{
}

CMessageEvent::~CMessageEvent() = default;

void CMessageEvent::AttachRecord(const void* record, size_t size)
{
    record_.reset(new uint8_t[size]);
    std::memcpy(record_.get(), record, size);
    recordSize_ = size;
    // Valid only while the event lives: a receiver that needs the record later must copy it.
    wParam_ = reinterpret_cast<WPARAM>(record_.get());
}

void CMessageEvent::AttachFrameTime(int64_t time)
{
    frameTime_ = std::make_unique<int64_t>(time);
    lParam_ = reinterpret_cast<LPARAM>(frameTime_.get());
}

bool PostMessage(QObject* receiver, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!receiver)
        return false;
    // The queue takes ownership and deletes the event after delivery, so it must be on the heap.
    QCoreApplication::postEvent(receiver, new CMessageEvent(message, wParam, lParam));
    return true;
}

bool PostRecordMessage(QObject* receiver, unsigned message, const void* record, size_t size, int64_t frameTime)
{
    if (!receiver || !record)
        return false;
    auto* event = new CMessageEvent(message, 0, 0);
    event->AttachRecord(record, size);
    event->AttachFrameTime(frameTime);
    QCoreApplication::postEvent(receiver, event);
    return true;
}

bool SendMessage(QObject* receiver, unsigned message, WPARAM wParam, LPARAM lParam)
{
    if (!receiver)
        return false;
    // sendEvent returns after delivery and does not take ownership, so a local event is enough.
    CMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(receiver, &event);
    return true;
}
