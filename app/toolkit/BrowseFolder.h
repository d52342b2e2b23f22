// The folder picker: the desktop's folder dialog titled with language text
// 10101, opened at an initial folder when it exists.
#pragma once
#include <QString>

class QWidget;

class CBrowseFolder {
public:
    virtual ~CBrowseFolder() = default;
    // The chosen folder with a trailing '/', or empty when cancelled. A null
    // initial folder keeps the one stored before.
    QString Browse(const QString& initialFolder, QWidget* owner);
    QString GetFolder() const { return folder_; }
    QString GetInitialFolder() const { return initialFolder_; }

    static constexpr int kTitleTextId = 10101;

private:
    QString folder_;
    QString initialFolder_;
};
