// A video pane: draws its background and selection frame, fits its view
// (the engine's drawing surface) into itself by the picture-fit setting and
// offers the pane's context menu; every request goes to the video area.
#pragma once
#include <QWidget>
#include "VideoPaneOwner.h"
#include "WndView.h"

class QMenu;

class CWndVideo : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstPaneId = 1101;
    // Menu commands.
    enum Command : int {
        ID_ONE_WINDOW = 32771, ID_FOUR_WINDOWS = 32772, ID_NINE_WINDOWS = 32773, ID_SETTINGS = 32774,
        ID_FIT_FILL = 32778, ID_FIT_PICTURE = 32779, ID_MIRROR = 32780, ID_MIRROR_ALL = 32781,
        ID_FULL_SCREEN = 32783, ID_FIT_16_9 = 32784, ID_FIT_4_3 = 32785,
    };

    explicit CWndVideo(QWidget* parent = nullptr);
    ~CWndVideo() override;

    void SetOwner(IVideoPaneOwner* owner) { owner_ = owner; }
    void SetIndex(int index) { index_ = index; }
    int GetIndex() const { return index_; }
    void SetMainWnd(QWidget* mainWnd) { mainWnd_ = mainWnd; }
    CWndView* GetView() { return &view_; }
    const CWndView* GetView() const { return &view_; }
    WindowHandle* GetViewHwnd() { return view_.GetHandle(); }
    void SetSelected(bool selected);
    bool IsSelected() const { return selected_; }
    void SetVideoSize(int width, int height);
    void RecalcPicture();

    void Select();
    void ToggleMaximize();
    void ShowContextMenu();
    // Fills the menu as the pane shows it (tests read it back).
    void BuildContextMenu(QMenu& menu);
    void OnCommand(int id);
    void ZoomToSelection(const LayoutRect& selection, const LayoutRect& viewRect);

    static constexpr unsigned kBackground = 0xF9F5F2;   // RGB(242, 245, 249)
    static constexpr unsigned kInnerFill = 0xF4F4F4;
    static constexpr unsigned kFrameSelected = 0x3200FF; // RGB(255, 0, 50)
    static constexpr unsigned kFrameNormal = 0xC2C2C2;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CWndView view_;
    bool selected_ = false;
    int index_ = 0;
    QWidget* mainWnd_ = nullptr;
    IVideoPaneOwner* owner_ = nullptr;
    int videoWidth_ = 352;
    int videoHeight_ = 288;
};
