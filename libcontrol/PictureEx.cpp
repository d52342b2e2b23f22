/*
 * Loads a picture, renders it into an off-screen canvas and shows that canvas. Load picks between
 * a single picture and a list of GIF frames, and both ways end in PrepareCanvas, which alone marks
 * the control as loaded. Draw then renders the single picture or starts the animation. While
 * playing, each timer shot calls AdvanceFrame, which disposes of the current frame, moves on,
 * shows the next one and starts the timer again. Frames build on what the canvas already holds, so
 * the order of these steps matters.
 */
#include "PictureEx.h"
#include <QDebug>
#include <QFile>
#include <QPainter>
#include "GifSplitter.h"

namespace {
constexpr COLORREF kButtonFace = 0xF0F0F0;
}

CPictureEx::CPictureEx(QWidget* parent) : QWidget(parent)
{
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &CPictureEx::AdvanceFrame);
}

CPictureEx::~CPictureEx()
{
    Unload();
}

bool CPictureEx::Load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Load (file): Error opening file %s\n", qPrintable(path));
        return false;
    }
    // The picture shown so far is dropped only by the other Load, so a file that cannot be read
    // leaves it in place.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qDebug("Load (file): An exception occured while reading the file %s\n", qPrintable(path));
        return false;
    }
    return Load(data);
}

bool CPictureEx::Load(const QByteArray& data)
{
    Unload();
    const bool gifSignature = data.size() >= 6 && (data.startsWith("GIF87a") || data.startsWith("GIF89a"));
    if (!gifSignature) {
        if (!singlePicture_.loadFromData(data))
            return false;
        return PrepareCanvas(singlePicture_.size());
    }
    return LoadGif(data);
}

bool CPictureEx::LoadGif(const QByteArray& data)
{
    CGifSplitter splitter;
    if (!splitter.Open(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())))
        return false;
    isGif_ = true;
    pictureSize_ = QSize(splitter.GetScreenWidth(), splitter.GetScreenHeight());
    if (pictureSize_.width() > kMaxScreenSide || pictureSize_.height() > kMaxScreenSide)
        return false;
    const int count = splitter.CountFrames();
    if (count == 0)
        return false;
    // frames_ stays empty here, so IsAnimatedGif is false and Draw takes the single-picture path.
    if (count == 1) {
        if (!singlePicture_.loadFromData(data, "GIF"))
            return false;
        return PrepareCanvas(pictureSize_);
    }
    const QRect screen(QPoint(0, 0), pictureSize_);
    qint64 pixels = 0;
    GifFrameBlock block;
    while (splitter.ExtractFrame(block)) {
        QImage decoded;
        if (!decoded.loadFromData(block.data.data(), static_cast<int>(block.data.size()), "GIF"))
            continue;   // a frame that does not decode is dropped
        PictureFrame frame;
        // The frame is cut to the screen: on a screen 100 wide, a frame 20 wide at left 90 keeps
        // 10 columns.
        const QRect area = QRect(block.left, block.top, block.width, block.height) & screen;
        if (area.isEmpty())
            continue;
        pixels += qint64(area.width()) * area.height();
        // Reaching the limit ends the loading but keeps the frames so far. Four frames of 4096 x
        // 4096 fit exactly; a fifth is left out.
        if (pixels > kMaxFramePixels)
            break;
        // The decoder gives the whole logical screen; keep the frame's part.
        frame.picture = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(area);
        frame.offset = area.topLeft();
        frame.size = area.size();
        frame.delay = block.delay;
        frame.disposal = block.disposal;
        frames_.push_back(std::move(frame));
    }
    if (frames_.empty())
        return false;
    return PrepareCanvas(pictureSize_);
}

bool CPictureEx::PrepareCanvas(QSize size)
{
    // A picture with a zero side is refused, as no canvas can be made for it.
    if (size.isEmpty())
        return false;
    pictureSize_ = size;
    resize(size);
    canvas_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas_.isNull())
        return false;
    // The file's own background colour is not used.
    bkColor_ = kButtonFace;
    canvas_.fill(ToQColor(kButtonFace));
    // Set last, because Draw and SetBkColor rely on a usable canvas once this is true.
    loaded_ = true;
    return true;
}

void CPictureEx::SetBkColor(COLORREF color)
{
    if (!loaded_)
        return;
    // Call this after Load, which resets the colour, and before Draw, since the fill wipes
    // whatever is drawn. It asks for no repaint.
    bkColor_ = color;
    canvas_.fill(ToQColor(color));
}

int CPictureEx::FrameInterval(uint32_t delay)
{
    if (delay == 0xFFFFFFFF)
        return -1;      // no control extension: the frame stays until stopped
    // Delays below 5 become 100 ms, so a delay of 0 cannot make the timer spin; 5 gives 50 ms and
    // 12 gives 120 ms.
    return delay < 5 ? 100 : static_cast<int>(delay * 10);
}

bool CPictureEx::Draw()
{
    if (!loaded_) {
        qDebug("Call one of the CPictureEx::Load() member functions before calling Draw()\n");
        return false;
    }
    if (IsAnimatedGif()) {
        // A repeated call must not draw the frame again or restart its delay.
        if (playing_)
            return true;
        playing_ = true;
        // Drawing again after a stop first disposes of the frame it stopped on.
        DisposeCurrentFrame();
        ShowCurrentFrame();
        return true;
    }
    if (singlePicture_.isNull())
        return false;
    QPainter painter(&canvas_);
    // The picture is blended over the canvas, so its transparent parts show the background colour.
    painter.drawImage(QRect(QPoint(0, 0), pictureSize_), singlePicture_);
    update();
    return true;
}

void CPictureEx::DisposeCurrentFrame()
{
    if (currentFrame_ >= static_cast<int>(frames_.size()))
        return;
    const PictureFrame& frame = frames_[currentFrame_];
    // Method 2 clears the frame's area to the background and 3 puts back what was there before.
    // With other values the frame stays as the base for the next.
    if (frame.disposal == 2) {
        QPainter painter(&canvas_);
        // Source mode replaces the pixels instead of blending with the frame being removed.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(frame.offset, frame.size), ToQColor(bkColor_));
    } else if (frame.disposal == 3 && hasSavedArea_) {
        QPainter painter(&canvas_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(frame.offset, savedArea_);
        savedArea_ = QImage();
        hasSavedArea_ = false;
    }
}

void CPictureEx::ShowCurrentFrame()
{
    const PictureFrame& frame = frames_[currentFrame_];
    if (frame.disposal == 3) {
        // Must be saved before the frame is drawn, as DisposeCurrentFrame later restores the area
        // from it.
        savedArea_ = canvas_.copy(QRect(frame.offset, frame.size));
        hasSavedArea_ = true;
    }
    {
        QPainter painter(&canvas_);
        painter.drawImage(frame.offset, frame.picture);
    }
    update();
    const int interval = FrameInterval(frame.delay);
    // With an interval of -1 no timer starts, and the control counts as playing until Stop.
    if (interval >= 0)
        frameTimer_.start(interval);
}

void CPictureEx::AdvanceFrame()
{
    // A step that arrives after Stop changes nothing.
    if (!playing_ || frames_.empty())
        return;
    DisposeCurrentFrame();
    // After the last frame the animation starts over on a cleared canvas, without end: with 3
    // frames, index 2 goes to 0.
    if (++currentFrame_ >= static_cast<int>(frames_.size())) {
        currentFrame_ = 0;
        canvas_.fill(ToQColor(bkColor_));
    }
    ShowCurrentFrame();
}

void CPictureEx::Stop()
{
    playing_ = false;
    frameTimer_.stop();
}

void CPictureEx::Unload()
{
    // The timer is stopped before the frames it steps through are cleared.
    Stop();
    singlePicture_ = QImage();
    frames_.clear();
    canvas_ = QImage();
    savedArea_ = QImage();
    hasSavedArea_ = false;
    // The paint rectangle is lost with the picture, so it has to be set after Load.
    paintRect_ = QRect();
    loaded_ = false;
    isGif_ = false;
    bkColor_ = 0xFFFFFF;
    currentFrame_ = 0;
    pictureSize_ = QSize();
}

void CPictureEx::paintEvent(QPaintEvent*)
{
    if (canvas_.isNull())
        return;
    QPainter painter(this);
    // The rectangle selects a part of the canvas, which is drawn at the control's top left corner.
    if (paintRect_.width() > 0)
        painter.drawImage(QPoint(0, 0), canvas_, paintRect_);
    else
        painter.drawImage(QPoint(0, 0), canvas_);
}
