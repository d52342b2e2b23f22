// Associations of recording file extensions with the program, in the
// desktop's own form: a MIME type per extension (shared-mime-info XML under
// $XDG_DATA_HOME/mime/packages), a .desktop file that opens it with the
// program under $XDG_DATA_HOME/applications, and the default application in
// $XDG_CONFIG_HOME/mimeapps.list. The class name (for example "MDVR.264")
// names the MIME type and the .desktop file.
#pragma once
#include <QString>
#include <vector>

// True when the extension's MIME type is declared, its .desktop file opens
// it with exactly this program (letter case aside) and it is the default.
bool IsFileAssociated(const QString& extension, const QString& className, const QString& programPath);
// Writes the three parts and refreshes the desktop's MIME cache.
void RegisterFileAssociation(const QString& extension, const QString& programPath, const QString& className,
                             const QString& iconValue, const QString& description);
// Removes what RegisterFileAssociation wrote for the class.
void RemoveFileAssociation(const QString& extension, const QString& className);

// One MIME type the program declares: the extension and its comment.
struct MimeTypeEntry {
    QString extension;
    QString description;
};
// A shared-mime-info package declaring the extensions' types; the per-user
// association and the installed package are the same text.
QString MimePackageXml(const std::vector<MimeTypeEntry>& types);

// The names the association uses, for callers and tests.
QString AssociationMimeType(const QString& extension);
QString AssociationDesktopId(const QString& className);
// The .desktop Exec line for the program: the path quoted, then %f.
QString AssociationCommand(const QString& programPath);
