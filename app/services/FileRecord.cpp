/*
 * Compares two records by start time alone, as a strict less-than.
 */
#include "FileRecord.h"
#include "TimeUtil.h"

bool FileRecordStartsBefore(const FileRecord& a, const FileRecord& b)
{
    return CompareSystemTime(a.start, b.start) < 0;
}
