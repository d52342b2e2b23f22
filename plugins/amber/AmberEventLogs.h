// The device event logs of fendra_amber's recorders: one "mdvr.log" in the
// folder above the recordings, or "Alarm_*.bin" and "Operate_*.bin" files in
// the recording folder. Each reader reports the events of one file as
// EventRecords through the caller's callback.
#pragma once
#include <cstdint>
#include <cstdio>
#include "RecordTypes.h"

class CEventLogReader {
public:
    virtual ~CEventLogReader() = default;
    // Reports the events of one day, of every kind the log holds.
    virtual void ReadDay(const char* path, int year, int month, int day) = 0;
    virtual void Read(const char* path) {}

    void SetCallBack(EventCallBack callback, void* user)
    {
        callback_ = callback;
        user_ = user;
    }

protected:
    // The record is reused for every event of a file.
    void Report(int32_t category, int32_t code);
    // Whether a record's time is a date and a time of day: a record whose
    // time is none (month 13, 31 February, hour 24, bytes of 255) is no event.
    static bool IsEventTime(const SYSTEMTIME& t);

    EventRecord event_{};

private:
    EventCallBack callback_ = nullptr;
    void* user_ = nullptr;
};

class CMdvrLogReader : public CEventLogReader {
public:
    // Alarm records only.
    void Read(const char* path) override;
    void ReadDay(const char* path, int year, int month, int day) override;
    // The alarm records of one day.
    void ReadAlarmsOfDay(const char* path, int year, int month, int day);

private:
    // Only records of the day when year is not 0; allKinds: operation and
    // device events too, else alarms only.
    void ReadRecords(const char* path, bool allKinds, int year, int month, int day);
    void ReportAlarmFlags(uint8_t byte12, uint8_t byte13);
};

class CBinLogReader : public CEventLogReader {
public:
    void Read(const char* path) override;
    void ReadDay(const char* path, int year, int month, int day) override;

private:
    void ReadAlarms(FILE* file);
    void ReadOperations(FILE* file);
};

// The reader a log's file name asks for, or null.
CEventLogReader* CreateEventLogReader(const char* path);
// Every event of the logs that belong to a recording folder (ends with '/');
// of "mdvr.log", which holds every day's, the alarms of the folder's day
// when the folder is a day folder.
void SearchEventLogs(const char* folder, void* user, EventCallBack callback);
