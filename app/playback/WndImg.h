// A picture tile: shows one BMP file stretched over the whole window, with
// an optional caption centred over it, and posts a click and a double-click
// to the windows and with the messages its owner chooses.
#pragma once
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

class CWndImg : public QWidget {
    Q_OBJECT
public:
    explicit CWndImg(QWidget* parent = nullptr);
    ~CWndImg() override;

    // 0 (path kept) when the file does not exist; the file is read only when painting.
    int SetImage(const QString& path);
    void ClearImage();
    bool HasImage() const { return !imagePath_.isEmpty(); }
    QString GetImage() const { return imagePath_; }
    void SetCaption(const QString& caption);
    QString GetCaption() const { return caption_; }

    // The value posted as wParam of both notifications.
    void SetIndex(int index) { index_ = index; }
    int GetIndex() const { return index_; }
    // A null receiver posts nothing.
    void SetDblClkNotify(QObject* receiver, unsigned message);
    void SetClickNotify(QObject* receiver, unsigned message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString imagePath_;
    QString caption_;
    QFont font_;
    int index_ = 0;
    QPointer<QObject> dblClkWnd_;
    unsigned dblClkMsg_ = 0;
    QPointer<QObject> clickWnd_;
    unsigned clickMsg_ = 0;
};
