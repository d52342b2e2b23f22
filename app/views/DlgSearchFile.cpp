/*
 * Runs a dialog that picks a disk, a day folder on it, a time span and a set of ticked I/O names,
 * and turns them into searchPath_, start_, end_ and ioChecks_. The setters have to run before the
 * first exec, where OnInitDialog fills the controls. Choosing a disk refills the day folders, and
 * choosing either one reloads the row names through the owner_ callback. The name list has one
 * extra last row that ticks or clears the others. accept closes the dialog only when the input
 * passes its checks.
 */
#include "DlgSearchFile.h"
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include "DlgMsgTip.h"
#include "Language.h"
#include "TextEncoding.h"
#include "UITool.h"

namespace {

constexpr int kDiskTextMax = 64;
constexpr int kNameTextMax = 259;

QComboBox* MakeSortedCombo(QWidget* parent, int id)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::number(id));
    box->setEditable(true);
    // This policy covers only text the user types and confirms; entries added by the code get
    // their place from AddSorted.
    box->setInsertPolicy(QComboBox::InsertAlphabetically);
    return box;
}

QDateTimeEdit* MakeTimeEdit(QWidget* parent, int id)
{
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// Adds a text to a combo box in sorted order, as a sorted list box does.
void AddSorted(QComboBox* box, const QString& text)
{
    // Stops at the first entry that sorts after the text: "/b" goes to index 1 between "/a" and
    // "/c". An equal entry is passed over, so a duplicate lands behind it.
    int at = 0;
    while (at < box->count() && box->itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    box->insertItem(at, text);
}

} // namespace

CDlgSearchFile::CDlgSearchFile(QWidget* parent)
    : QDialog(parent),
      end_(QDate(2011, 3, 26), QTime(23, 59, 59)),
      start_(QDate(2011, 3, 26), QTime(0, 0, 1))
{
    dayFolder_ = MakeSortedCombo(this, kDayFolderId);
    ioList_ = new QTreeWidget(this);
    ioList_->setObjectName(QString::number(kIoListId));
    ioList_->setRootIsDecorated(false);
    startEdit_ = MakeTimeEdit(this, kStartId);
    endEdit_ = MakeTimeEdit(this, kEndId);
    disk_ = MakeSortedCombo(this, kDiskId);
    disk_->lineEdit()->setMaxLength(kDiskTextMax);
    ok_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    ok_->setDefault(true);

    auto* grid = new QGridLayout(this);
    const int labelIds[] = {1059, 1061, 1060, 1062, 1095};
    QWidget* fields[] = {disk_, dayFolder_, startEdit_, endEdit_, ioList_};
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(labelIds[i]));
        label->setAlignment(i < 4 ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignTop));
        // OnInitDialog gives the labels their texts by position, so labelIds, fields and its
        // labelTexts must keep the same order.
        labels_.push_back(label);
        grid->addWidget(label, i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    grid->addLayout(buttons, 5, 0, 1, 2);

    connect(ok_, &QPushButton::clicked, this, &CDlgSearchFile::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgSearchFile::reject);
    // activated comes only from a user's choice, not from setCurrentIndex, so the fill methods can
    // select entries without setting off these handlers.
    connect(disk_, &QComboBox::activated, this, &CDlgSearchFile::OnDiskChanged);
    connect(dayFolder_, &QComboBox::activated, this, &CDlgSearchFile::LoadFolderIoNames);
    connect(ioList_, &QTreeWidget::itemChanged, this, &CDlgSearchFile::OnIoItemChanged);
}

CDlgSearchFile::~CDlgSearchFile() = default;

void CDlgSearchFile::SetTimeRange(const QDateTime& /*date*/, const QDateTime& start, const QDateTime& end)
{
    start_ = start;
    end_ = end;
}

// Has to come before OnInitDialog, which creates ioCount_ + 1 rows; accept later looks rows up by
// ioCount_ and would get null for one that was not created. Names beyond kMaxIoNames are dropped,
// and null arrays give empty names and cleared ticks.
void CDlgSearchFile::SetIoNames(const QString names[], const int checks[], int count)
{
    ioCount_ = std::clamp(count, 0, kMaxIoNames);
    for (int i = 0; i < ioCount_; ++i) {
        ioNames_[i] = names ? names[i] : QString();
        ioChecks_[i] = checks ? checks[i] : 0;
    }
}

// The caller provides room for ioCount_ values.
void CDlgSearchFile::GetIoChecks(int* states) const
{
    if (states)
        std::copy(ioChecks_, ioChecks_ + ioCount_, states);
}

int CDlgSearchFile::exec()
{
    if (!initialised_)
        OnInitDialog();
    return QDialog::exec();
}

bool CDlgSearchFile::OnInitDialog()
{
    initialised_ = true;
    startEdit_->setDateTime(start_);
    endEdit_->setDateTime(end_);
    disk_->setEditText(m_strPath);
    dayFolder_->setEditText(dayFolderText_);

    CLanguage* language = CLanguage::GetInstance();
    const int labelTexts[] = {11100, 11101, 11102, 11103, 10017};
    for (size_t i = 0; i < labels_.size(); ++i)
        labels_[i]->setText(language->GetString(labelTexts[i]));
    ok_->setText(language->GetString(10001));
    cancel_->setText(language->GetString(10003));

    FillDiskList();
    FillDayFolderList();
    FillIoList();
    setWindowTitle(language->GetString(11104));

    // Only the value 1 ticks a row. Checks of 1, 0, 1 tick rows 0 and 2 and leave the last row,
    // index 3, clear; with no names at all the last row is ticked.
    bool all = true;
    for (int i = 0; i < ioCount_; ++i) {
        if (ioChecks_[i] == 1)
            ioList_->topLevelItem(i)->setCheckState(0, Qt::Checked);
        else
            all = false;
    }
    if (all)
        ioList_->topLevelItem(ioCount_)->setCheckState(0, Qt::Checked);

    // Comes last because it reads the edits back into start_ and end_ and renames existing rows,
    // so both must be filled by now.
    LoadFolderIoNames();
    return true;
}

void CDlgSearchFile::FillDiskList()
{
    const std::vector<QString> drives = drives_ ? *drives_ : GetLocalDrives();
    for (const QString& drive : drives)
        AddSorted(disk_, drive);
    if (m_strPath.isEmpty() && disk_->count() > 0)
        disk_->setCurrentIndex(disk_->count() - 1);
}

void CDlgSearchFile::FillDayFolderList()
{
    dayFolder_->clear();
    dayFolders_.clear();
    QString disk = GetSelectedDisk();
    if (disk.isEmpty())
        return;
    if (!disk.endsWith('/'))
        disk += '/';
    // The pattern asks only for two hyphens: "2011-03-26" matches, but so would "a-b-c". Links to
    // folders are left out.
    const QStringList found = QDir(disk).entryList({QStringLiteral("*-*-*")},
                                                   QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& folder : found) {
        dayFolders_.push_back(folder);
        AddSorted(dayFolder_, folder);
    }
    if (dayFolder_->count() > 0)
        dayFolder_->setCurrentIndex(0);
}

void CDlgSearchFile::FillIoList()
{
    // itemChanged also fires for changes made by code, so it is held back while the rows are being
    // built.
    const QSignalBlocker quiet(ioList_);
    ioList_->clear();
    ioList_->setColumnCount(1);
    ioList_->setHeaderLabels({CLanguage::GetInstance()->GetString(10018)});
    ioList_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
    ioList_->header()->setStretchLastSection(true);
    for (int i = 0; i <= ioCount_; ++i) {
        auto* item = new QTreeWidgetItem(ioList_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setTextAlignment(0, Qt::AlignCenter);
        item->setText(0, i < ioCount_ ? ioNames_[i] : CLanguage::GetInstance()->GetString(10019));
    }
}

QString CDlgSearchFile::GetSelectedDisk() const
{
    if (disk_->count() == 0)
        return QString();
    // An editable box shows the chosen entry or what was typed over it.
    return disk_->currentText();
}

// Turns "/media//usb" into "/media/usb/". An empty text would become "/", the root folder, so
// callers rule that out first.
QString CDlgSearchFile::NormaliseDisk(QString disk)
{
    disk.replace(QStringLiteral("//"), QStringLiteral("/"));
    if (!disk.endsWith('/'))
        disk += '/';
    return disk;
}

void CDlgSearchFile::BuildSearchPath()
{
    const QString disk = GetSelectedDisk().trimmed();
    // Without a day folder or a disk the path is empty rather than pointing at the bare disk.
    if (dayFolder_->count() > 0 && !disk.isEmpty())
        searchPath_ = NormaliseDisk(disk) + dayFolder_->currentText();
    else
        searchPath_.clear();
}

bool CDlgSearchFile::UpdateData()
{
    m_strPath = disk_->currentText().left(kDiskTextMax);
    dayFolderText_ = dayFolder_->currentText();
    start_ = startEdit_->dateTime();
    end_ = endEdit_->dateTime();
    return true;
}

void CDlgSearchFile::LoadFolderIoNames()
{
    if (!UpdateData())
        return;
    BuildSearchPath();
    // Zeroed so that the loop below reads defined bytes even when there is no owner_. A name that
    // comes out empty is shown as "I/O_1", "I/O_2" and so on; rows past MAX_IO_NAMES keep the text
    // from SetIoNames.
    IoNames record {};
    if (owner_)
        owner_(searchPath_.toStdString(), record);
    // Each name is a 20-byte field that need not end with a zero.
    const int rows = std::min(ioCount_, MAX_IO_NAMES);
    const QSignalBlocker quiet(ioList_);
    for (int i = 0; i < rows; ++i) {
        QString name = AnsiToWide(record.names[i], sizeof record.names[i]);
        if (name.isEmpty())
            name = QStringLiteral("I/O_%1").arg(i + 1);
        ioList_->topLevelItem(i)->setText(0, name.left(kNameTextMax));
    }
}

void CDlgSearchFile::OnDiskChanged()
{
    // The day list goes first, since the search path is built from the day selected in it.
    FillDayFolderList();
    LoadFolderIoNames();
}

void CDlgSearchFile::OnIoItemChanged(QTreeWidgetItem* item)
{
    const int row = ioList_->indexOfTopLevelItem(item);
    // Until the list is complete, index ioCount_ does not lead to the extra last row.
    if (row < 0 || ioList_->topLevelItemCount() != ioCount_ + 1)
        return;
    QTreeWidgetItem* allRow = ioList_->topLevelItem(ioCount_);
    if (row == ioCount_) {
        const bool checked = allRow->checkState(0) == Qt::Checked;
        if (checked && !allRowsFlag_) {
            allRowsFlag_ = 1;
            for (int i = 0; i < ioCount_; ++i)
                ioList_->topLevelItem(i)->setCheckState(0, Qt::Checked);
        } else if (!checked && allRowsFlag_) {
            allRowsFlag_ = 0;
            for (int i = 0; i < ioCount_; ++i)
                ioList_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        }
    } else if (item->checkState(0) != Qt::Checked && allRow->checkState(0) == Qt::Checked) {
        // The flag must be cleared before the last row is. setCheckState calls this handler again,
        // and with the flag still set that call would clear every row; with 0 it does nothing, so
        // unticking one row leaves the others ticked.
        allRowsFlag_ = 0;
        allRow->setCheckState(0, Qt::Unchecked);
    }
}

void CDlgSearchFile::accept()
{
    if (!UpdateData())
        return;
    m_strPath = m_strPath.trimmed();
    // Tested before NormaliseDisk, which would turn an empty text into "/" and let it pass the
    // folder check.
    if (m_strPath.isEmpty()) {
        ShowMessageBoxText(11108, MB_OK, this);
        return;
    }
    m_strPath = NormaliseDisk(m_strPath);
    qDebug("m_strPath:%s", qPrintable(m_strPath));
    if (!QFileInfo(m_strPath).isDir()) {
        ShowMessageBoxText(11108, MB_OK, this);
        return;
    }
    // Equal times pass; only a start later than the end is refused.
    if (start_ > end_) {
        ShowMessageBoxText(11092, MB_OK, this);
        return;
    }
    // Ticks are stored only after the checks above, so a refused or cancelled dialog keeps the
    // earlier ones.
    for (int i = 0; i < ioCount_; ++i)
        ioChecks_[i] = ioList_->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
    // Built again because the disk or day text may have been edited without an activated signal.
    BuildSearchPath();
    QDialog::accept();
}
