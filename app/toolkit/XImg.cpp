/*
 * Loads one image from a file and paints it scaled into a rectangle; Load drops the old image
 * first, so after a failure Draw finds nothing and returns 0.
 */
#include "XImg.h"
#include <QFileInfo>
#include <QPainter>

bool CxImg::Load(const QString& path)
{
    Release();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return image_.load(path);
}

int CxImg::Draw(QPainter* dc, int x, int y, int cx, int cy, const QRect* clip) const
{
    if (!dc || image_.isNull())
        return 0;
    if (cx == -1)
        cx = image_.width();
    if (cy == -1)
        cy = image_.height();
    // Saving and restoring keep the clip and the render hint out of the caller's later drawing.
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (clip)
        dc->setClipRect(*clip, Qt::IntersectClip);
    dc->drawImage(QRect(x, y, cx, cy), image_);
    dc->restore();
    return 1;
}

int CxImg::DrawToRect(QPainter* dc, const QRect& rect, const QRect* clip) const
{
    return Draw(dc, rect.x(), rect.y(), rect.width(), rect.height(), clip);
}
