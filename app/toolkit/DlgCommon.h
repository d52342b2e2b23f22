// Base of the program's borderless dialogs that paint their own frame: a
// 25-pixel title bar with a grey gradient and the caption, a close button in
// its top-right corner, 2-pixel side borders, a 10-pixel bottom bar and a
// rounded outline around a white client area. The title bar drags the
// dialog. Derived dialogs place their controls inside GetContentRect().
#pragma once
#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>
#include "ColorRef.h"

class CxTramvueButton;
class QPainter;

class CDlgCommon : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCloseButtonId = 2999;
    static constexpr int kTitleHeight = 25;
    static constexpr int kBottomHeight = 10;
    static constexpr int kBorderWidth = 2;
    static constexpr COLORREF kLightColor = 0xE6E6E6;
    static constexpr COLORREF kDarkColor = 0xB1B1B1;
    static constexpr COLORREF kOutlineColor = 0x7F7F7F;
    static constexpr COLORREF kClientColor = 0xFFFFFF;

    // The template id names the dialog for its owner; layout is built in code.
    explicit CDlgCommon(int templateId = 0, QWidget* parent = nullptr);
    ~CDlgCommon() override;

    // Stores the caption (a null text is ignored) and makes it the window
    // title; the title bar shows it at the next paint.
    void SetCaption(const QString& caption);
    // Stores the caption without a repaint.
    void StoreCaption(const QString& caption);
    QString GetCaption() const { return caption_; }

    QRect GetContentRect() const;
    int GetTitleHeight() const { return kTitleHeight; }
    int GetBottomHeight() const { return kBottomHeight; }
    int GetBorderWidth() const { return kBorderWidth; }
    int GetTemplateId() const { return templateId_; }

    // The title bar as last painted; empty before the first paint.
    QRect GetTitleRect() const { return titleRect_; }
    CxTramvueButton* GetCloseButton() { return closeButton_; }
    bool IsDragging() const { return dragging_; }

    // Runs the initialisation once; showing the dialog does it too.
    void EnsureInitialized();
    // Paints the whole frame into the client rectangle.
    void DrawFrame(QPainter* dc, const QRect& client);

protected:
    // Derived dialogs call this first from their own initialisation.
    virtual bool OnInitDialog();

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void CreateCloseButton();
    void LayoutCloseButton();

    int templateId_;
    CxTramvueButton* closeButton_ = nullptr;
    QRect titleRect_;
    QString caption_;
    QFont dialogFont_;
    QPoint dragPoint_;
    bool dragging_ = false;
    bool initialized_ = false;
};
