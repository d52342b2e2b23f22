// The preview picture of one file group: its first channel opened with a
// short-lived player that draws into an off-screen window, its first picture
// captured as a BMP file in the process's private temporary folder.
#pragma once
#include <QString>
#include "FileRecord.h"
#include "RecordTypes.h"

// False when the group does not open (nothing made). True once it opened:
// picture then names the captured file, or a removed one when the capture
// failed. No password prompt is ever shown: the group opens without a
// matching password, and a worker takes a request for one as declined.
bool CapturePreviewPicture(const FileRecord& record, const PluginName& plugin, QString& picture);
