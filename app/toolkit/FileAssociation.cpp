/*
 * Ties a file extension to the program by writing a MIME package, a .desktop file and a
 * default-application entry under the user's XDG folders. The helpers derive the paths, the MIME
 * type and the command from the extension, class name and program path, so registering, checking
 * and removing agree only when given the same values. IsFileAssociated reads the files back and
 * compares them with the text registration would write, which means a change to the written format
 * has to be matched there. Registration and removal both end by rebuilding the MIME cache.
 */
#include "FileAssociation.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>
#include <cstdlib>
#include "IniFile.h"

extern char** environ;

namespace {

QString XdgFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    // Only an absolute path is accepted; an unset, empty or relative variable falls through to the
    // folder under HOME. Either way the result ends in '/', so callers append names directly.
    if (value && *value == '/')
        return QDir::cleanPath(QString::fromLocal8Bit(value)) + '/';
    const char* home = std::getenv("HOME");
    return QDir::cleanPath(QString::fromLocal8Bit(home ? home : "/") + '/' + fallbackUnderHome) + '/';
}

QString DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
QString ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

// Letters, digits, '-' and '.' only: the names become file names.
QString Sanitize(const QString& text)
{
    // Dots, underscores and spaces turn into '-', other characters outside the set are dropped,
    // and leading dashes go. "MDVR.264" becomes "mdvr-264" and ".264" becomes "264"; if nothing
    // remains the name is "x".
    QString out;
    for (QChar c : text.toLower()) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out += c;
        else if (c == '.' || c == '_' || c == ' ')
            out += '-';
    }
    while (out.startsWith('-'))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("x") : out;
}

QString MimeXmlPath(const QString& className)
{
    return DataHome() + QStringLiteral("mime/packages/tramvue-%1.xml").arg(Sanitize(className));
}

QString DesktopPath(const QString& className)
{
    return DataHome() + QStringLiteral("applications/") + AssociationDesktopId(className);
}

QString EscapeXml(QString text)
{
    // '&' has to be replaced first, or the ampersands of the entities added after it would be
    // escaped again.
    text.replace('&', QStringLiteral("&amp;")).replace('<', QStringLiteral("&lt;"))
        .replace('>', QStringLiteral("&gt;")).replace('"', QStringLiteral("&quot;"));
    return text;
}

// A desktop-entry value: no line breaks can end the entry early.
QString EntryValue(QString text)
{
    // Backslashes are doubled first, so those added for line breaks stay single.
    text.replace('\\', QStringLiteral("\\\\")).replace('\n', QStringLiteral("\\n")).replace('\r', QStringLiteral("\\r"));
    return text;
}

bool WriteWhole(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the previous file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

QString ReadWhole(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as no text, which IsFileAssociated treats as not
    // associated.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The value of "key=" in a desktop file, as written (escapes kept).
QString DesktopValue(const QString& text, const QString& key)
{
    for (const QString& line : text.split('\n')) {
        // The '=' belongs to the prefix, so a longer key beginning with the same letters does not
        // match. The first matching line wins, whatever group it stands in.
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

void RefreshMimeDatabase()
{
    const char* tool = "/usr/bin/update-mime-database";
    // Without the tool the written files stay in place and only the cache is left as it was.
    if (access(tool, X_OK) != 0)
        return;
    // posix_spawn takes writable char pointers, so both strings are local copies that must outlive
    // the call.
    std::string folder = (DataHome() + QStringLiteral("mime")).toStdString();
    std::string program = tool;
    char* argv[] = {program.data(), folder.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool, nullptr, nullptr, argv, environ) == 0) {
        int status = 0;
        // Waiting reaps the child and means the tool has finished when this returns; the caller is
        // blocked until then.
        waitpid(pid, &status, 0);
    }
}

}  // namespace

QString AssociationMimeType(const QString& extension)
{
    return QStringLiteral("application/x-tramvue-") + Sanitize(extension);
}

QString AssociationDesktopId(const QString& className)
{
    return QStringLiteral("tramvue-%1.desktop").arg(Sanitize(className));
}

QString AssociationCommand(const QString& programPath)
{
    // Quoted as the desktop-entry rules ask: \ " ` $ escaped, % doubled.
    QString quoted = programPath;
    // The backslash goes first for the same reason as in EntryValue. A path /opt/a$b becomes
    // "/opt/a\$b" in quotes, and EntryValue later doubles that backslash when the line is written.
    quoted.replace('\\', QStringLiteral("\\\\")).replace('"', QStringLiteral("\\\""))
          .replace('`', QStringLiteral("\\`")).replace('$', QStringLiteral("\\$"))
          .replace('%', QStringLiteral("%%"));
    return QStringLiteral("\"%1\" %f").arg(quoted);
}

QString MimePackageXml(const std::vector<MimeTypeEntry>& types)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    for (const MimeTypeEntry& type : types) {
        // The extension must carry its leading dot: ".264" gives the pattern "*.264". The weight
        // lies above the standard's default of 50, so this glob is preferred to an ordinary one
        // for the same extension.
        xml += QStringLiteral("  <mime-type type=\"%1\">\n"
                              "    <comment>%2</comment>\n"
                              "    <glob pattern=\"*%3\" weight=\"60\"/>\n"
                              "  </mime-type>\n")
                   .arg(AssociationMimeType(type.extension), EscapeXml(type.description),
                        EscapeXml(type.extension.toLower()));
    }
    return xml + QStringLiteral("</mime-info>\n");
}

bool IsFileAssociated(const QString& extension, const QString& className, const QString& programPath)
{
    const QString xml = ReadWhole(MimeXmlPath(className));
    const QString mime = AssociationMimeType(extension);
    // The package holds the extension in lower case, while the caller may pass it in any case.
    if (!xml.contains(QStringLiteral("type=\"%1\"").arg(mime)) ||
        !xml.contains(QStringLiteral("pattern=\"*%1\"").arg(EscapeXml(extension)), Qt::CaseInsensitive))
        return false;
    const QString desktop = ReadWhole(DesktopPath(className));
    // DesktopValue returns the value still escaped, so the expected command is escaped the same
    // way before comparing.
    if (DesktopValue(desktop, QStringLiteral("Exec")).compare(EntryValue(AssociationCommand(programPath)),
                                                              Qt::CaseInsensitive) != 0)
        return false;
    const std::string list = (ConfigHome() + QStringLiteral("mimeapps.list")).toStdString();
    const QString chosen = QString::fromStdString(
        IniGetString(list, "Default Applications", mime.toStdString().c_str(), ""));
    return chosen == AssociationDesktopId(className);
}

void RegisterFileAssociation(const QString& extension, const QString& programPath, const QString& className,
                             const QString& iconValue, const QString& description)
{
    const QString mime = AssociationMimeType(extension);
    // The file is named after the class alone and rewritten whole, so one class name carries one
    // extension.
    WriteWhole(MimeXmlPath(className), MimePackageXml({{extension, description}}));
    // The icon value names the program and an icon index; the path is the icon.
    QString icon = iconValue;
    // Cutting at the last comma keeps earlier commas in the path: "/opt/a,b/app,1" becomes
    // "/opt/a,b/app".
    const int comma = icon.lastIndexOf(',');
    if (comma > 0)
        icon.truncate(comma);
    // Passing all values to one arg() call fills the markers in a single pass, so a '%' inside the
    // command or description is not taken for a marker.
    WriteWhole(DesktopPath(className),
               QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nIcon=%3\n"
                              "MimeType=%4;\nNoDisplay=true\nTerminal=false\n")
                   .arg(EntryValue(description), EntryValue(AssociationCommand(programPath)),
                        EntryValue(icon), mime));
    const QString list = ConfigHome() + QStringLiteral("mimeapps.list");
    QDir().mkpath(ConfigHome());
    IniWriteString(list.toStdString(), "Default Applications", mime.toStdString().c_str(),
                   AssociationDesktopId(className).toStdString().c_str());
    // Comes last because the tool builds its cache from the package file written above.
    RefreshMimeDatabase();
}

void RemoveFileAssociation(const QString& extension, const QString& className)
{
    // A file that is already gone only makes remove() return false, and the remaining steps still
    // run.
    QFile::remove(MimeXmlPath(className));
    QFile::remove(DesktopPath(className));
    const QString list = ConfigHome() + QStringLiteral("mimeapps.list");
    IniWriteString(list.toStdString(), "Default Applications", AssociationMimeType(extension).toStdString().c_str(),
                   nullptr);
    RefreshMimeDatabase();
}
