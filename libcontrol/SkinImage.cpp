/*
 * Loads a picture from a file or from memory and paints it, scaled on demand, through a QPainter.
 * Both loaders begin with Release, then fill holder_ and copy it to image_: holder_ records that a
 * load was tried, image_ supplies the size and the pixels.
 */
#include "SkinImage.h"
#include <QPainter>

std::unique_ptr<CSkinImage> CreateSkinImage(int kind)
{
    if (kind != 1)
        return nullptr;
    return std::make_unique<CQtSkinImage>();
}

void CQtSkinImage::Release()
{
    holder_.reset();
    image_ = QImage();
}

bool CQtSkinImage::LoadFile(const QString& path)
{
    Release();
    holder_ = std::make_unique<QImage>();
    // An empty path still leaves a null picture in holder_, so GetType gives kTypeBitmap while
    // IsValid is false.
    if (!path.isEmpty())
        holder_->load(path);   // format from the contents
    image_ = *holder_;
    return true;
}

bool CQtSkinImage::LoadMemory(const void* data, int size, int)
{
    // The old picture goes before the arguments are checked, so a rejected call leaves the object
    // empty.
    Release();
    if (!data || size <= 0)
        return false;
    holder_ = std::make_unique<QImage>();
    holder_->loadFromData(static_cast<const uchar*>(data), size);
    image_ = *holder_;
    return true;
}

int CQtSkinImage::GetWidth() const { return image_.width(); }
int CQtSkinImage::GetHeight() const { return image_.height(); }
int CQtSkinImage::GetType() const { return holder_ ? kTypeBitmap : kTypeNone; }

bool CQtSkinImage::IsValid() const
{
    return holder_ && image_.width() != 0 && image_.height() != 0;
}

int CQtSkinImage::Draw(QPainter* dc, int x, int y, int width, int height, void*)
{
    if (!dc || !holder_)
        return 0;
    // A null picture gives 1 with nothing painted.
    if (image_.isNull())
        return 1;
    if (width == -1)
        width = image_.width();
    if (height == -1)
        height = image_.height();
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
    dc->drawImage(QRect(x, y, width, height), image_);
    dc->restore();
    return 1;
}

int CQtSkinImage::DrawToRect(QPainter* dc, const QRect* rect, void* unused)
{
    if (rect)
        Draw(dc, rect->x(), rect->y(), rect->width(), rect->height(), unused);
    return 0;
}
