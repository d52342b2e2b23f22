// The program's wrapper of one skin image (JPEG, PNG or BMP, the format told
// by the contents). Windows hold one per picture and draw it stretched.
#pragma once
#include <QImage>
#include <QRect>
#include <QString>

class QPainter;

class CxImg {
public:
    CxImg() = default;
    virtual ~CxImg() = default;

    // False, leaving the wrapper empty, for an empty path, a missing file,
    // a folder or a file that does not decode.
    bool Load(const QString& path);
    int GetWidth() const { return image_.width(); }
    int GetHeight() const { return image_.height(); }
    // 0 when empty, else the image's pixel format.
    int GetType() const { return image_.isNull() ? 0 : static_cast<int>(image_.format()); }
    // Stretched into (x, y, cx, cy) without smoothing; -1 is the natural size.
    // The clip rectangle, when given, limits what is drawn. 0 when empty.
    int Draw(QPainter* dc, int x, int y, int cx = -1, int cy = -1, const QRect* clip = nullptr) const;
    int DrawToRect(QPainter* dc, const QRect& rect, const QRect* clip = nullptr) const;
    void Free() { Release(); }
    void Release() { image_ = QImage(); }
    bool IsValid() const { return !image_.isNull(); }
    const QImage& GetImage() const { return image_; }

private:
    QImage image_;
};
