// Writes the installed program's desktop entry and MIME package at build
// time, with the same type names and XML as the per-user association.
// Usage: tramvue_assocgen <desktop template> <desktop out> <mime xml out> <extension>...
#include <QFile>
#include <QString>
#include <cstdio>
#include <vector>
#include "FileAssociation.h"

namespace {

bool WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "assocgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: tramvue_assocgen <desktop template> <desktop out> <mime xml out> <extension>...\n");
        return 2;
    }
    QFile templateFile(QString::fromLocal8Bit(argv[1]));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "assocgen: cannot read %s\n", argv[1]);
        return 1;
    }
    QString desktop = QString::fromUtf8(templateFile.readAll());

    std::vector<MimeTypeEntry> types;
    QString mimeList;
    for (int i = 4; i < argc; ++i) {
        const QString extension = QString::fromLocal8Bit(argv[i]);
        // The class name the association dialog gives each extension.
        types.push_back({extension, QStringLiteral("MDVR") + extension});
        mimeList += AssociationMimeType(extension) + ';';
    }
    desktop.replace(QStringLiteral("@MIME_TYPES@"), mimeList);
    const bool ok = WriteFile(QString::fromLocal8Bit(argv[2]), desktop) &&
                    WriteFile(QString::fromLocal8Bit(argv[3]), MimePackageXml(types));
    return ok ? 0 : 1;
}
