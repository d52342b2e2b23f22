// The event that carries one private message to a widget. Posting is safe
// from any thread. The event owns the heap blocks it carries (side-data
// records and frame times), so a message whose receiver is gone, or one the
// receiver ignores, frees them with the event.
#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cstdint>
#include <memory>
#include "ShellMessages.h"

class CMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();

    CMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam);
    ~CMessageEvent() override;

    unsigned Message() const { return message_; }
    WPARAM WParam() const { return wParam_; }
    LPARAM LParam() const { return lParam_; }

    // Takes a heap copy of a record for wParam and of a 64-bit time for
    // lParam (the side-data messages); both are freed with the event.
    void AttachRecord(const void* record, size_t size);
    void AttachFrameTime(int64_t time);
    const void* Record() const { return record_.get(); }
    size_t RecordSize() const { return recordSize_; }
    int64_t FrameTime() const { return frameTime_ ? *frameTime_ : 0; }

private:
    unsigned message_;
    WPARAM wParam_;
    LPARAM lParam_;
    std::unique_ptr<uint8_t[]> record_;
    size_t recordSize_ = 0;
    std::unique_ptr<int64_t> frameTime_;
};

// Queues the message for the receiver's thread; false (nothing kept) when the
// receiver is null. PostMessage works from any thread.
bool PostMessage(QObject* receiver, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
// Posts a side-data message with copies of the record and the frame time.
bool PostRecordMessage(QObject* receiver, unsigned message, const void* record, size_t size, int64_t frameTime);
// Delivers the message at once on the calling (interface) thread, as a sent
// message; false when the receiver is null.
bool SendMessage(QObject* receiver, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);
