/*
 * Ties recording file extensions to this program and lets the user change those ties.
 * SetAssociation and IsAssociated derive a class name from the extension and use it with the
 * program's path to write, remove or test one extension. The start-up check goes over a fixed list
 * and shows a prompt whose OK button associates that whole list. The settings dialog shows one
 * check box per extension, adds extensions met in the search results, and writes the boxes back on
 * OK. Both dialogs write through SetAssociation.
 */
#include "AssocDialogs.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <cstring>
#include "DialogUnits.h"
#include "FileAssociation.h"
#include "Language.h"
#include "MainWindow.h"
#include "Setting.h"

namespace {

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

QString ProgramPath()
{
    return QString::fromStdString(CSetting::GetInstance()->GetExePath());
}

constexpr int kMaxExtensionChars = 63;

} // namespace

const std::vector<QString>& StartupExtensions()
{
    static const std::vector<QString> extensions = {".264", ".avi", ".grec", ".h264", ".mdv"};
    return extensions;
}

QString AssociationClassName(const QString& extension)
{
    return QStringLiteral("MDVR") + extension;
}

// Turning off first tests that the extension belongs to this class name and program path, so an
// extension tied to another program is left as it is. Turning on has no such test and registers in
// every case.
void SetAssociation(const QString& extension, bool on)
{
    const QString className = AssociationClassName(extension);
    if (on)
        RegisterFileAssociation(extension, ProgramPath(), className, ProgramPath() + ",0", className);
    else if (IsFileAssociated(extension, className, ProgramPath()))
        RemoveFileAssociation(extension, className);
}

bool IsAssociated(const QString& extension)
{
    return IsFileAssociated(extension, AssociationClassName(extension), ProgramPath());
}

// One missing extension is enough: the prompt appears once and the loop ends, as its OK button
// writes the whole list. The auto-check setting is not read here.
void RunStartupAssociationCheck()
{
    for (const QString& extension : StartupExtensions()) {
        if (!IsAssociated(extension)) {
            CDlgRelation prompt;
            prompt.exec();
            return;
        }
    }
}

CDlgRelation::CDlgRelation(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Text(10701));
    text_ = new QLabel(Text(10702), this);
    text_->setWordWrap(true);
    askAgain_ = new QCheckBox(Text(10703), this);
    askAgain_->setChecked(true);
    ok_ = new CxTextButton(this);
    ok_->setText(Text(10001));
    cancel_ = new CxTextButton(this);
    cancel_->setText(Text(10003));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(askAgain_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &CDlgRelation::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgRelation::reject);
}

void CDlgRelation::accept()
{
    for (const QString& extension : StartupExtensions())
        SetAssociation(extension, true);
    CSetting::GetInstance()->SetAutoCheck(askAgain_->isChecked());
    QDialog::accept();
}

// Cancel changes no association but still saves the check box, so the choice about asking again is
// kept when the offer is refused. Qt also calls this for the Escape key.
void CDlgRelation::reject()
{
    CSetting::GetInstance()->SetAutoCheck(askAgain_->isChecked());
    QDialog::reject();
}

// The main window's list is copied under its lock, so OnInitDialog can read results_ later without
// holding it. With neither results nor a main window, results_ stays empty and just the fixed rows
// appear.
CDlgFileRelation::CDlgFileRelation(const std::vector<FileRecord>* results, QWidget* parent)
    : CDlgPopupBase(kTemplateId, parent)
{
    resize(DluSize(200, 170));
    if (results) {
        results_ = *results;
    } else if (CTramvueDlg* main = CTramvueDlg::GetMainWindow()) {
        CScopedLock lock(main->GetResultsLock());
        results_ = *main->GetFileRecords();
    }
}

int CDlgFileRelation::OnCreateClient()
{
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(1);
    ok_ = new CxTextButton(this);
    cancel_ = new CxTextButton(this);
    connect(ok_, &QPushButton::clicked, this, &CDlgFileRelation::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgFileRelation::reject);
    return 0;
}

bool CDlgFileRelation::OnInitDialog()
{
    setWindowTitle(Text(10632));
    ok_->setText(Text(10001));
    cancel_->setText(Text(10003));
    list_->setHeaderLabels({Text(10660)});
    list_->header()->resizeSection(0, 280);
    for (const char* extension : {".mdv", ".avi", ".264", ".grec", ".h264"})
        AddRow(QString::fromLatin1(extension));
    for (const FileRecord& record : results_) {
        const char* path = record.paths[0];
        // Both lengths are capped, so reading stops after MAX_PATH_LEN bytes even without a
        // terminating zero. "/card/A.MDV" yields ".MDV"; a path with no dot, or an empty one, adds
        // no row.
        const char* dot = static_cast<const char*>(memrchr(path, '.', strnlen(path, MAX_PATH_LEN)));
        if (!dot)
            continue;
        const QString extension =
            QString::fromUtf8(dot, int(strnlen(dot, MAX_PATH_LEN - size_t(dot - path))))
                .left(kMaxExtensionChars);
        bool known = false;
        // Case is ignored, so ".MDV" matches the fixed ".mdv" row and is not listed twice.
        for (const QString& existing : extensions_)
            known = known || existing.compare(extension, Qt::CaseInsensitive) == 0;
        if (!known)
            AddRow(extension);
    }
    return true;
}

// The row and its entry in extensions_ are added together, so row n stands for extensions_[n].
// accept() relies on that: sorting or removing rows alone would change the wrong extension.
void CDlgFileRelation::AddRow(const QString& extension)
{
    auto* item = new QTreeWidgetItem(list_, QStringList{extension});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, IsAssociated(extension) ? Qt::Checked : Qt::Unchecked);
    extensions_.push_back(extension);
}

// list_ is null until OnCreateClient has run, so an earlier resize is ignored. At width 300 the
// list is 284 wide and the buttons start at 130 and 212, 7 apart.
void CDlgFileRelation::OnSizeClient(int, int width, int height)
{
    if (!list_)
        return;
    list_->setGeometry(8, 36, std::max(width - 16, 0), std::max(height - 90, 0));
    ok_->setGeometry(width - 170, height - 46, 75, 24);
    cancel_->setGeometry(width - 88, height - 46, 75, 24);
}

void CDlgFileRelation::accept()
{
    for (int row = 0; row < list_->topLevelItemCount() && size_t(row) < extensions_.size(); ++row)
        SetAssociation(extensions_[size_t(row)], list_->topLevelItem(row)->checkState(0) == Qt::Checked);
    CDlgPopupBase::accept();
}
