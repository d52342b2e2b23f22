// The strip of filter controls at the top of the file panel: a row of drive
// buttons with a browse button, a row of two-hour slots and, when the
// setting ShowAlarmType is on, a row of the alarm types the last search
// found; the query button asks the main window to filter the chosen day's
// recordings by them. Picking a drive that holds recordings searches it.
#pragma once
#include <QCheckBox>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include "FileTypeFilter.h"
#include "MountWatcher.h"

class QLabel;
class QPushButton;
class CxTramvueButton;
class CButtonSTEX;

// A check box that changes only when the panel says so, as a
// non-automatic check box does.
class CAlarmTypeCheck : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
protected:
    void nextCheckState() override {}
};

class CDlgFileType : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 163;
    static constexpr int kViewListId = 1177;
    static constexpr int kViewPreviewId = 1176;
    static constexpr int kFirstDriveId = 201;
    static constexpr int kBrowseId = 299;
    static constexpr int kFirstAlarmTypeId = 301;
    static constexpr int kAllHoursId = 499;
    static constexpr int kFirstHourId = 401;
    static constexpr int kQueryId = 501;
    static constexpr unsigned kDeviceArrival = 0x8000;
    static constexpr unsigned kDeviceRemoveComplete = 0x8004;
    static constexpr int kRefreshDelayMs = 3000;

    // drives lists the mount points to offer; by default the mounted volumes.
    explicit CDlgFileType(QWidget* parent = nullptr, std::function<std::vector<QString>()> drives = {});
    // The drives and the news of their coming and going from the source,
    // which the panel takes over.
    CDlgFileType(QWidget* parent, IMountSource* source);
    ~CDlgFileType() override;
    // Replaces the watched source (taken over; the old one is deleted). The
    // drive row stays as it is until the source reports a change.
    void SetMountSource(IMountSource* source);

    void SetMainWindow(QObject* mainWindow) { mainWindow_ = mainWindow; }

    QString GetSearchFolder() const { return selectedName_; }
    std::vector<int> GetAlarmTypeFilter() const;
    std::vector<int> GetHourFilter() const { return selection_.GetHourFilter(); }
    // The forms of the Windows interface: room for 25 codes and 24 hours.
    void GetAlarmTypeFilter(int* codes, int* count) const;
    void GetHourFilter(int* hours, int* count) const;
    void EnableSearch(bool enable);
    bool IsSearchEnabled() const { return searchEnabled_; }
    void SetAlarmTypes(const std::map<int, QString>& names);
    int GetRequiredHeight() const { return neededHeight_; }
    // tick is the moment of the event (GetTickCount); false without data.
    bool OnDeviceChange(unsigned event, uintptr_t data, uint32_t tick);
    bool OnDeviceChange(unsigned event, uintptr_t data);
    // One tick of the drive refresh timer at the given moment.
    void OnRefreshTimer(uint32_t nowTick);
    void RefreshFolders();
    void SelectDrive(int index);

    // The button handlers, by control id.
    void OnFolderButton(int id);
    void OnAlarmTypeButton(int id);
    void OnHourButton(int id);
    void OnQuery();
    void OnViewButton(int id);
    int OnFilterItemRemoved(int row, int index);
    void RecalcLayout();

    const std::vector<QString>& GetDriveNames() const { return drives_; }
    const std::vector<CxTramvueButton*>& GetDriveButtons() const { return driveButtons_; }
    const std::vector<CAlarmTypeCheck*>& GetAlarmTypeButtons() const { return alarmButtons_; }
    const std::vector<CButtonSTEX*>& GetHourButtons() const { return hourButtons_; }
    const std::vector<AlarmTypeItem>& GetAlarmTypeItems() const { return items_; }
    CxTramvueButton* GetQueryButton() const { return query_; }
    int GetSelectedDriveIndex() const { return selectedDrive_; }
    const FileTypeSelection& GetSelection() const { return selection_; }
    bool IsRefreshTimerActive() const { return refreshTimer_.isActive(); }
    IMountSource* GetMountSource() const { return mountSource_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Create();
    void OnMountsChanged();
    void BuildDefaultItems();
    int MeasureText(const QString& text) const;
    void CreateDriveButtons();
    void DestroyDriveButtons();
    CxTramvueButton* MakeDriveButton(int id, const QString& caption, const QString& activeImage);
    void Relabel();
    void ResetSelections();
    void ShowSelection();
    QString PanelImage(const char* name) const;

    std::function<std::vector<QString>()> driveSource_;
    QPushButton* viewList_ = nullptr;
    QPushButton* viewPreview_ = nullptr;
    QLabel* hourLabel_ = nullptr;
    QLabel* driveLabel_ = nullptr;
    QLabel* alarmLabel_ = nullptr;
    std::vector<CxTramvueButton*> driveButtons_;
    std::vector<CAlarmTypeCheck*> alarmButtons_;
    std::vector<CButtonSTEX*> hourButtons_;
    CxTramvueButton* query_ = nullptr;
    std::vector<QString> drives_;
    std::vector<AlarmTypeItem> items_;
    FileTypeSelection selection_;
    int selectedDrive_ = -1;
    QString selectedName_;
    int neededHeight_ = 0;
    QFont panelFont_;
    uint32_t lastDeviceTick_ = 0;
    bool searchEnabled_ = true;
    QObject* mainWindow_ = nullptr;
    IMountSource* mountSource_ = nullptr;
    QSize lastPostedSize_;  // the size for which the parent was last asked to lay out again
    QTimer refreshTimer_;   // TIMER_FILTER_DRIVES
};
