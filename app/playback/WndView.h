// The drawing surface of a video pane: the window the engine draws one
// channel into, through the window-handle table. It also lets the user drag
// a rectangle over the picture to zoom into it, and draws that rectangle on
// the frames while it is dragged.
#pragma once
#include <QImage>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <mutex>
#include "AvShow.h"
#include "VideoLayout.h"
#include "WindowHandle.h"

class CWndVideo;
class CxImg;

class CWndView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChildId = 100;
    static constexpr int kMinDrag = 5;

    explicit CWndView(CWndVideo* pane);
    ~CWndView() override;

    // The table the engine draws through; registered with the engine while the view lives.
    WindowHandle* GetHandle() { return &handle_; }
    // Where the engine's messages for this window go (the video area); null drops them.
    void SetMessageTarget(QObject* target) { messageTarget_.store(target); }
    // The picture painted under the video (the main window's "video_bk.jpg").
    void SetBackgroundImage(const CxImg* image) { background_ = image; }

    void EnableSelection(bool enable);
    // Draws the zoom rectangle on a frame (engine drawing thread).
    void DrawSelection(AvShowDC* dc, int pictureWidth, int pictureHeight, int mirror);
    // Forgets the last picture, so the pane shows its background again.
    void ClearPicture();
    bool HasPicture() const;
    QImage GetPicture() const;
    // Engine drawing thread, just before the picture is presented: its frame
    // time (0 for a repeat of the last picture, which keeps the time it had).
    void NotePictureTime(int64_t time) { drawingTime_.store(time); }
    // The frame time of the picture shown; 0 before the first.
    int64_t GetPictureTime() const { return pictureTime_.load(); }
    // When that picture came (GetTickCount).
    uint32_t GetPictureArrival() const { return pictureArrival_.load(); }

    static LayoutRect ScaleRect(const LayoutRect& reference, const LayoutRect& rect, int width, int height);
    static LayoutRect MakeRect(const QPoint& a, const QPoint& b);

    bool IsSelectionMade() const;
    LayoutRect GetSelection() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

signals:
    // Another picture is on screen: emitted on the engine's drawing thread
    // once GetPictureTime gives its time, never before.
    void PictureShown();

private:
    static int PostFromEngine(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    static void SizeForEngine(void* context, int32_t* width, int32_t* height);
    static void PresentFromEngine(void* context, const uint8_t* pixels, int32_t width, int32_t height,
                                  int32_t stride);
    void StoreSize();

    CWndVideo* pane_;
    WindowHandle handle_{};
    std::atomic<QObject*> messageTarget_{nullptr};
    const CxImg* background_ = nullptr;
    std::atomic<int> width_{0};    // read by the engine's threads
    std::atomic<int> height_{0};

    mutable std::mutex pictureLock_;   // guards picture_ (engine threads write, interface thread paints)
    QImage picture_;
    // Written by the drawing thread in the order the pictures come.
    std::atomic<int64_t> drawingTime_{0};
    std::atomic<int64_t> pictureTime_{0};
    std::atomic<uint32_t> pictureArrival_{0};

    // The drag: written by the interface thread, read by the drawing thread under selectionLock_.
    mutable std::mutex selectionLock_;
    bool dragging_ = false;
    QPoint dragStart_;
    LayoutRect selection_;
    LayoutRect viewRect_;
    bool selectionMade_ = false;
    bool selectionEnabled_ = true;
};
