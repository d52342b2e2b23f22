#include "BrowseFolder.h"
#include <QFileDialog>
#include <QFileInfo>
#include "Language.h"
#include "LocalPath.h"
#include "PathUtil.h"

namespace {

// Qt's own folder dialog refuses a folder whose name is not UTF-8 ("not
// found": the text it shows names no folder); this one takes the folder the
// text stands for.
class CFolderDialog : public QFileDialog {
public:
    CFolderDialog(QWidget* owner, const QString& title, const QString& start) : QFileDialog(owner, title, start)
    {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
    }
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && !QFileInfo::exists(chosen.front()) && IsFolder(LocalPathOf(chosen.front()))) {
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

QString CBrowseFolder::Browse(const QString& initialFolder, QWidget* owner)
{
    if (!initialFolder.isNull())
        initialFolder_ = initialFolder;
    const QString start = !initialFolder_.isEmpty() && QFileInfo(initialFolder_).isDir() ? initialFolder_ : QString();
    CFolderDialog dialog(owner, CLanguage::GetInstance()->GetString(kTitleTextId), start);
    folderPath_.clear();
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        folderPath_ = LocalPathOf(dialog.selectedFiles().front());
    if (!folderPath_.empty() && folderPath_.back() != '/')
        folderPath_ += '/';
    folder_ = ShownPath(folderPath_);
    return folder_;
}
