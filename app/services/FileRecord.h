// The program's record of one recording file group: what a plug-in reported
// for the group, followed by the path of the group's preview picture.
#pragma once
#include "RecordTypes.h"

struct FileRecord : FileGroupRecord {
    char previewPath[MAX_PATH_LEN];     // empty until the preview page captured one
};
// The group part is copied as a block of the plug-in's layout.
static_assert(sizeof(FileRecord) == 4856);

// Orders by start time; equal times compare equal (callers keep arrival order).
bool FileRecordStartsBefore(const FileRecord& a, const FileRecord& b);
