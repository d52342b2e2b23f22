// A control that shows one picture. A GIF of two or more frames is split into
// its frames, each decoded once, and animated on the interface thread by a
// single-shot timer with the frames' delays and disposal methods; any other
// picture (and a one-frame GIF) is decoded whole and drawn once. Everything
// is drawn into a canvas of the picture's size that painting copies.
#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <vector>
#include "ColorRef.h"

class CPictureEx : public QWidget {
    Q_OBJECT
public:
    struct PictureFrame {
        QImage picture;             // frame-sized
        QSize size;
        QPoint offset;
        uint32_t delay = 0;         // 1/100 s; 0xFFFFFFFF: no control extension
        uint32_t disposal = 0;
    };

    // Larger logical screens are refused: a hostile file must not make the
    // control allocate gigabytes.
    static constexpr int kMaxScreenSide = 4096;
    static constexpr qint64 kMaxFramePixels = 64LL * 1024 * 1024;

    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    bool Load(const QString& path);
    bool Load(const QByteArray& data);
    // Starts the animation, or renders the single picture into the canvas.
    bool Draw();
    // Ends the animation; the current frame stays for the next Draw.
    void Stop();
    void Unload();

    bool IsPlaying() const { return playing_; }
    bool IsGif() const { return isGif_; }
    bool IsAnimatedGif() const { return isGif_ && frames_.size() > 1; }
    int GetFrameCount() const { return IsAnimatedGif() ? static_cast<int>(frames_.size()) : 0; }
    QSize GetPictureSize() const { return pictureSize_; }
    COLORREF GetBkColor() const { return bkColor_; }
    // Only once loaded: stores the colour and fills the whole canvas with it.
    void SetBkColor(COLORREF color);
    void SetPaintRect(const QRect& rect) { paintRect_ = rect; }
    QRect GetPaintRect() const { return paintRect_; }

    const std::vector<PictureFrame>& GetFrames() const { return frames_; }
    int GetCurrentFrame() const { return currentFrame_; }
    const QImage& GetCanvas() const { return canvas_; }
    // Milliseconds the frame is shown; -1 while it holds until stopped.
    static int FrameInterval(uint32_t delay);
    // One animation step as the timer takes it (tests step through frames).
    void AdvanceFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool LoadGif(const QByteArray& data);
    bool PrepareCanvas(QSize size);
    void DisposeCurrentFrame();
    void ShowCurrentFrame();

    QRect paintRect_;
    QSize pictureSize_;
    COLORREF bkColor_ = 0xFFFFFF;
    int currentFrame_ = 0;
    bool isGif_ = false;
    bool playing_ = false;
    bool loaded_ = false;
    QImage canvas_;
    QImage savedArea_;
    bool hasSavedArea_ = false;
    QImage singlePicture_;
    std::vector<PictureFrame> frames_;
    QTimer frameTimer_;
};
