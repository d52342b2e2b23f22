// The modal search-condition dialog: a disk, a day folder on it, a start and
// an end time of the day and the I/O inputs of interest. OK checks the disk
// and the time range and composes the search path from disk and day folder.
#pragma once
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "RecordTypes.h"

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgSearchFile : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 137;
    static constexpr int kDayFolderId = 1091, kIoListId = 1093, kStartId = 1057, kEndId = 1058, kDiskId = 1056;
    static constexpr int kMaxIoNames = 12;

    // Reads the I/O names kept in a day folder into the record (the main
    // window's ReadFolderIoNames); its result is not used.
    using FolderIoNamesReader = std::function<bool(const std::string& folder, IoNames& names)>;

    explicit CDlgSearchFile(QWidget* parent = nullptr);
    ~CDlgSearchFile() override;

    void SetOwner(FolderIoNamesReader reader) { owner_ = std::move(reader); }
    void SetTimeRange(const QDateTime& date, const QDateTime& start, const QDateTime& end);
    // Counts outside 0..12 are limited to that room.
    void SetIoNames(const QString names[], const int checks[], int count);
    QString GetSearchPath() const { return searchPath_; }
    void GetIoChecks(int* states) const;
    // The disks to offer; the local drives when never set.
    void SetDriveList(std::vector<QString> drives) { drives_ = std::move(drives); }

    int exec() override;
    void accept() override;

    QComboBox* GetDiskBox() const { return disk_; }
    QComboBox* GetDayFolderBox() const { return dayFolder_; }
    QDateTimeEdit* GetStartEdit() const { return startEdit_; }
    QDateTimeEdit* GetEndEdit() const { return endEdit_; }
    QTreeWidget* GetIoList() const { return ioList_; }
    int GetIoNameCount() const { return ioCount_; }

    // The dialog's set-up, run by exec before the dialog shows; tests call it
    // directly to look at the dialog without running it.
    bool OnInitDialog();

private:
    void FillDiskList();
    void FillDayFolderList();
    void FillIoList();
    QString GetSelectedDisk() const;
    void BuildSearchPath();
    void LoadFolderIoNames();
    bool UpdateData();
    void OnDiskChanged();
    void OnIoItemChanged(QTreeWidgetItem* item);
    static QString NormaliseDisk(QString disk);

    QComboBox* dayFolder_ = nullptr;
    QTreeWidget* ioList_ = nullptr;
    QDateTimeEdit* startEdit_ = nullptr;
    QDateTimeEdit* endEdit_ = nullptr;
    QComboBox* disk_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::vector<QLabel*> labels_;

    QDateTime end_;
    QDateTime start_;
    QString m_strPath;
    QString dayFolderText_;
    QString ioNames_[kMaxIoNames];
    int ioCount_ = 11;
    std::vector<QString> dayFolders_;
    int allRowsFlag_ = 0;
    QString searchPath_;
    int ioChecks_[kMaxIoNames] = {};
    FolderIoNamesReader owner_;
    std::optional<std::vector<QString>> drives_;
    bool initialised_ = false;
};
