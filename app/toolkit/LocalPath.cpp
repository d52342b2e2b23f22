/*
 * Turns a path text shown by Qt back into the bytes the file system holds, and such bytes into a
 * text. LocalPathOf first tries the text's own encoding and walks the folders part by part only
 * when that names nothing. A walk that fails anywhere returns the plain encoding, so the result
 * may name no existing file.
 */
#include "LocalPath.h"
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <vector>
#include "PathUtil.h"

std::string LocalPathOf(const QString& shown)
{
    const QByteArray direct = QFile::encodeName(shown);
    std::string whole(direct.constData(), size_t(direct.size()));
    if (shown.isEmpty() || FileExists(whole))
        return whole;
    std::string found = shown.startsWith(QLatin1Char('/')) ? "/" : "";
    const QStringList parts = shown.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QByteArray bytes = QFile::encodeName(part);
        std::string next = found + std::string(bytes.constData(), size_t(bytes.size()));
        if (!FileExists(next)) {
            std::vector<DirEntry> entries;
            if (!ListDirectory(found.empty() ? std::string("./") : found, entries))
                return whole;
            // Different bytes can decode to the same text, as two undecodable bytes both show as
            // U+FFFD, so the names are counted and the walk gives up rather than pick one of
            // several.
            int matches = 0;
            for (const DirEntry& entry : entries) {
                if (QFile::decodeName(QByteArray::fromStdString(entry.name)) == part) {
                    next = found + entry.name;
                    ++matches;
                }
            }
            if (matches != 1)
                return whole;
        }
        found = next + "/";
    }
    // Each part leaves a '/' behind it; it goes unless the text had one, and the root stays "/".
    if (!shown.endsWith(QLatin1Char('/')) && found.size() > 1)
        found.pop_back();
    return found;
}

std::string LocalPathOfUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The encoded form still holds the bytes that the decoded text lost.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString ShownPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
