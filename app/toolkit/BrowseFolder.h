// The folder picker: the desktop's folder dialog titled with language text
// 10101, opened at an initial folder when it exists.
#pragma once
#include <QString>
#include <string>

class QWidget;

class CBrowseFolder {
public:
    virtual ~CBrowseFolder() = default;
    // The chosen folder with a trailing '/', or empty when cancelled. A null
    // initial folder keeps the one stored before.
    QString Browse(const QString& initialFolder, QWidget* owner);
    QString GetFolder() const { return folder_; }
    QString GetInitialFolder() const { return initialFolder_; }
    // The chosen folder as the file system names it (with a trailing '/'):
    // a name that is not UTF-8 keeps its bytes here, which the text above
    // has lost. Empty when cancelled.
    const std::string& GetFolderPath() const { return folderPath_; }

    static constexpr int kTitleTextId = 10101;

private:
    QString folder_;
    QString initialFolder_;
    std::string folderPath_;
};
