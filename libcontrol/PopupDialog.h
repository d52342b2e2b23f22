// Base of the program's frameless popup dialogs: a frame in the theme's popup
// colour around a white inner area, a caption bar that shows the window title
// and carries a close button, a thin bottom bar, rounded corners, and dragging
// by the caption bar or by any free part of the dialog.
#pragma once
#include <QDialog>
#include <QPoint>
#include <QWidget>
#include "ColorRef.h"
#include "XButton.h"

class CPopupTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCloseButtonId = 2000;
    static constexpr int kBarId = 300;

    // Bottom mode must be chosen before the bar is shown.
    explicit CPopupTitleBar(QWidget* dialog, bool bottomMode = false);

    void SetBottomMode(bool bottom) { bottomMode_ = bottom; }
    bool IsBottomMode() const { return bottomMode_; }
    // Moves the dialog by the distance from the last point given.
    void MoveParentByPoint(QPoint screenPoint);
    // Null in bottom mode.
    CxButton* GetCloseButton() { return closeButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* dialog_;
    CxButton* closeButton_ = nullptr;
    QPoint storedPoint_;
    bool bottomMode_;
};

class CDlgPopupBase : public QDialog {
    Q_OBJECT
public:
    // The template id names the dialog for its owner; layout is built in code.
    explicit CDlgPopupBase(int templateId = 0, QWidget* parent = nullptr);
    ~CDlgPopupBase() override;

    int GetTemplateId() const { return templateId_; }
    // Fills the inner area (l + 1, t + 30, r - 1, b - 10) white.
    void FillClientArea(int l, int t, int r, int b, QPainter* dc);
    void SetBarColors(COLORREF top, COLORREF bottom) { barColors_[0] = top; barColors_[1] = bottom; }
    // Gradient of the bar colours over the last 41 pixels, (l, b - 41, r, b).
    void DrawBarGradient(int l, int t, int r, int b, QPainter* dc);
    // Moves the dialog by the distance from the last point given.
    void MoveByPoint(QPoint screenPoint);

    CPopupTitleBar* GetCaptionBar() { return captionBar_; }
    CPopupTitleBar* GetBottomBar() { return bottomBar_; }

    // Runs the creation hooks once; showing the dialog does it too.
    void EnsureInitialized();
    void setVisible(bool visible) override;

protected:
    // Hooks for derived dialogs: build child windows, set them up (once,
    // before the first show), draw into the inner area, follow a resize.
    virtual int OnCreateClient() { return 0; }
    virtual bool OnInitDialog() { return true; }
    virtual void OnDrawClient(QPainter& dc) {}
    virtual void OnSizeClient(int type, int width, int height) {}
    virtual void MoveChildTo(int x, int y, QWidget* window);

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void LayoutBars();

    int templateId_;
    CPopupTitleBar* captionBar_ = nullptr;
    CPopupTitleBar* bottomBar_ = nullptr;
    QPoint storedPoint_;
    bool dragging_ = false;     // the left button went down on the dialog itself
    COLORREF barColors_[2] = {0xFFFFFF, 0xE0E0E0};
    bool initialized_ = false;
};
