// Paths as the file system holds them, beside the texts Qt shows for them.
// Qt 6 reads every file name as UTF-8: a name in another encoding (Latin-1,
// as an old camera or a Windows copy writes it) comes back from a file
// dialog or QFile::decodeName with U+FFFD in place of its bytes, and that
// text names no file. The program keeps paths as bytes and finds the bytes
// again where Qt hands it only such a text.
#pragma once
#include <QString>
#include <string>

class QUrl;

// The bytes of the existing file or folder that the text shows: the text's
// own UTF-8 when that exists, else each missing part matched against the
// names of its folder as Qt shows them (the UTF-8 bytes when none or more
// than one matches).
std::string LocalPathOf(const QString& shown);
// The bytes of a local file: URL as it was sent (a drop keeps them
// percent-encoded); empty for any other URL.
std::string LocalPathOfUrl(const QUrl& url);
// The text to show for a path's bytes.
QString ShownPath(const std::string& path);
