// The file panel's list view: a file list and an alarm list sharing one
// place, switched by two tab buttons, and two buttons that ask the main
// window to open a folder or the search dialog. The search hands it its
// records, but the lists are left empty: the preview page shows the files.
#pragma once
#include <QWidget>
#include <functional>
#include <vector>
#include "FileRecord.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class CxTramvueButton;

class CDlgFileList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 159;
    static constexpr int kFileListId = 1128;
    static constexpr int kAlarmListId = 1127;
    static constexpr int kFileTabId = 1129;
    static constexpr int kAlarmTabId = 1130;
    static constexpr int kFindFolderId = 1137;
    static constexpr int kFindFileId = 1138;
    static constexpr int kVideoPanel = 1;

    explicit CDlgFileList(QWidget* parent = nullptr);
    ~CDlgFileList() override;

    void SetMainWindow(QObject* mainWindow) { mainWindow_ = mainWindow; }
    // How a double-click switches the main window to the video panel.
    void SetShowPanel(std::function<void(int)> showPanel) { showPanel_ = std::move(showPanel); }

    // Called on the search thread: touches no window and keeps nothing.
    void SetFileList(const std::vector<FileRecord>& files) {}
    void ShowTab(int tab);
    int GetShownTab() const { return shownTab_; }

    void OnFileItemClick(int index);
    void OnFileItemDoubleClick(int index);
    void OnFindFolder();
    void OnFindFile();

    QTreeWidget* GetFileList() const { return fileList_; }
    QTreeWidget* GetAlarmList() const { return alarmList_; }
    CxTramvueButton* GetFileTab() const { return fileTab_; }
    CxTramvueButton* GetAlarmTab() const { return alarmTab_; }
    QPushButton* GetFindFolderButton() const { return findFolder_; }
    QPushButton* GetFindFileButton() const { return findFile_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTreeWidget* MakeList(const std::vector<std::pair<int, int>>& columns);

    QTreeWidget* fileList_ = nullptr;
    QTreeWidget* alarmList_ = nullptr;
    CxTramvueButton* fileTab_ = nullptr;
    CxTramvueButton* alarmTab_ = nullptr;
    QPushButton* findFolder_ = nullptr;
    QPushButton* findFile_ = nullptr;
    int shownTab_ = 0;
    QObject* mainWindow_ = nullptr;
    std::function<void(int)> showPanel_;
};
