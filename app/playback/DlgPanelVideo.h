// The main window's video page: the video area beside the map frame, the
// thumbnail picker in a column between them with a small button that shows
// or hides it, the curve panel below, and the capture popup. It lays them
// out by the view settings, switches the video area to full screen and
// back, paints its background with the joint to the top bar's tab, and
// fills the picker from the play list.
#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>
#include "DlgVideo.h"
#include "FileRecord.h"
#include "PanelLayout.h"
#include "WndPickerManager.h"

class CDlgCapture;
class CDlgCurve;
class CGMap;
class CWndFrame;
class CxTramvueButton;

class CDlgPanelVideo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 157;
    static constexpr int kToggleId = 406;
    static constexpr int kPlaceholderCount = 30;
    static constexpr int kMaxPickerItems = 200;

    explicit CDlgPanelVideo(QWidget* parent = nullptr);
    ~CDlgPanelVideo() override;

    // The main window's part: where the picker reports an activation, how
    // Esc leaves the main window's full screen, the map that lives in the
    // map frame, and the top bar's tabs for the joint.
    void SetMainWindow(QObject* mainWindow);
    void SetEscapeHandler(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }
    void SetMap(CGMap* map) { map_ = map; }
    void SetTabs(QWidget* topBar, QWidget* fileTab, QWidget* videoTab);

    void SetFullScreen(bool on);
    bool IsFullScreen() const { return fullScreen_; }
    void SetPlayList(std::vector<FileRecord>* list) { playList_ = list; }
    void ClearPicker();
    void StopPickerFill() {}
    // Hands the picker one item per group of the play list (at most 200);
    // the strip takes them on the interface thread. Returns 0.
    int FillPicker();
    static std::vector<PickerItem> BuildPickerItems(const std::vector<FileRecord>& list);
    void ShowPicker(bool show);
    bool IsPickerShown() const { return pickerShown_; }
    void ShowCapturePopupAt(const QPoint& point, bool show);

    CDlgVideo* GetVideoArea() { return &videoArea_; }
    CWndPickerManager* GetPicker() { return &picker_; }
    CWndFrame* GetMapFrame() const { return mapFrame_; }
    // The widget the map component draws into.
    QWidget* GetMapParent() const;
    CDlgCurve* GetCurvePanel() const { return curvePanel_; }
    CDlgCapture* GetCapturePopup() const { return capturePopup_; }
    CxTramvueButton* GetToggleButton() const { return pickerToggle_; }
    const VideoPanelLayout& GetLayout() const { return layout_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void CreateChildren();
    void AddPlaceholders();
    void ApplyViewSettings();
    void RecalcLayout();
    void ShowSideWindows(bool show);
    void UpdateToggleImages(bool shown);
    VideoPanelOptions Options() const;

    CDlgVideo videoArea_;
    CDlgCurve* curvePanel_ = nullptr;
    CWndFrame* mapFrame_ = nullptr;
    CWndPickerManager picker_;
    CDlgCapture* capturePopup_ = nullptr;
    CxTramvueButton* pickerToggle_ = nullptr;
    bool fullScreen_ = false;
    bool pickerShown_ = true;
    VideoPanelLayout layout_;
    std::vector<FileRecord>* playList_ = nullptr;
    QPointer<QObject> mainWindow_;
    std::function<void()> onEscape_;
    CGMap* map_ = nullptr;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> fileTab_;
    QPointer<QWidget> videoTab_;
};
