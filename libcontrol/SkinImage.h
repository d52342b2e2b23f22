// The control library's skin-image interface and its one implementation over
// QImage, made by CreateSkinImage. Buttons and the shell's login, message-tip
// and top-bar windows hold their pictures through it.
#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <memory>

class QPainter;

class CSkinImage {
public:
    virtual ~CSkinImage() = default;
    // True whenever an image object was made, also for a missing or unreadable
    // file: IsValid tells a usable picture.
    virtual bool LoadFile(const QString& path) = 0;
    virtual bool LoadMemory(const void* data, int size, int unused) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetType() const = 0;
    // Returns 0 whether or not it drew.
    virtual int DrawToRect(QPainter* dc, const QRect* rect, void* unused) = 0;
    // Width or height -1 means the image's own; 1 when it drew.
    virtual int Draw(QPainter* dc, int x, int y, int width, int height, void* unused) = 0;
    virtual bool IsValid() const = 0;
};

// Kind 1: a QImage-backed skin image; any other kind gives null.
std::unique_ptr<CSkinImage> CreateSkinImage(int kind);

class CQtSkinImage : public CSkinImage {
public:
    enum ImageType { kTypeNone = 0, kTypeBitmap = 1 };

    bool LoadFile(const QString& path) override;
    bool LoadMemory(const void* data, int size, int unused) override;
    int GetWidth() const override;
    int GetHeight() const override;
    int GetType() const override;
    int DrawToRect(QPainter* dc, const QRect* rect, void* unused) override;
    int Draw(QPainter* dc, int x, int y, int width, int height, void* unused) override;
    bool IsValid() const override;

    const QImage& GetImage() const { return image_; }

private:
    void Release();
    std::unique_ptr<QImage> holder_;   // the "image object"; may hold a null picture
    QImage image_;
};
