#include "BrowseFolder.h"
#include <QFileDialog>
#include <QFileInfo>
#include "Language.h"

QString CBrowseFolder::Browse(const QString& initialFolder, QWidget* owner)
{
    if (!initialFolder.isNull())
        initialFolder_ = initialFolder;
    const QString start = !initialFolder_.isEmpty() && QFileInfo(initialFolder_).isDir() ? initialFolder_ : QString();
    QString chosen = QFileDialog::getExistingDirectory(owner, CLanguage::GetInstance()->GetString(kTitleTextId),
                                                       start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty() && !chosen.endsWith('/'))
        chosen += '/';
    folder_ = chosen;
    return folder_;
}
