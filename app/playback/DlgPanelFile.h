// The main window's file page: the calendar of days at the left, the search
// filter panel at the top right, below it the preview page or the file
// lists in one place, and the channel timeline across the bottom. It lays
// them out, switches between preview page and lists when the filter panel
// asks, passes the filter panel's request to open the chosen drive on to
// the main window, and paints its edge with the joint to the top bar's tab.
#pragma once
#include <QPointer>
#include <QWidget>
#include "DlgFileList.h"
#include "DlgFileType.h"
#include "DlgPreview.h"
#include "PanelLayout.h"
#include "WndCalendar.h"
#include "WndChannelRecord.h"

class QTreeWidget;

class CDlgPanelFile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 158;
    enum View : int { VIEW_PREVIEW = 0, VIEW_LIST = 1 };

    // drives lists the mount points the filter panel offers (tests replace it).
    explicit CDlgPanelFile(QWidget* parent = nullptr, std::function<std::vector<QString>()> drives = {});
    ~CDlgPanelFile() override;

    // Who hears of the views' requests; the tabs for the joint.
    void SetMainWindow(QObject* mainWindow);
    void SetTabs(QWidget* fileTab, QWidget* videoTab);

    QString GetSearchFolder() const { return filterPanel_.GetSearchFolder(); }
    void EnableSearch(bool enable) { filterPanel_.EnableSearch(enable); }
    void ShowView(int index);
    // The list's rows into a workbook the user names (the lists' menu).
    void ExportList(QTreeWidget* list);
    int GetShownView() const { return shownView_; }

    CDlgFileList* GetFileList() { return &fileList_; }
    CDlgPreview* GetPreviewPage() { return &previewPage_; }
    CDlgFileType* GetFilterPanel() { return &filterPanel_; }
    const CDlgFileType* GetFilterPanelConst() const { return &filterPanel_; }
    CWndCalendar* GetCalendar() { return &calendar_; }
    CWndChannelRecord* GetChannelTimeline() { return &channelTimeline_; }
    const FilePanelLayout& GetLayout() const { return layout_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RecalcLayout();

    CDlgFileList fileList_;
    CDlgPreview previewPage_;
    CDlgFileType filterPanel_;
    CWndCalendar calendar_;
    CWndChannelRecord channelTimeline_;
    int shownView_ = VIEW_PREVIEW;
    FilePanelLayout layout_;
    QPointer<QObject> mainWindow_;
    QPointer<QWidget> fileTab_;
    QPointer<QWidget> videoTab_;
};
