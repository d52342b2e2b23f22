// The loading popup: a small rounded window with a spinning animation and
// "Loading..." that the main window shows while a folder is searched and its
// previews are made. Enter and Escape do not close it.
#pragma once
#include <QDialog>
#include <QLabel>
#include "PictureEx.h"

class CDlgLoading : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 168;
    static constexpr int kTextId = 1185;
    static constexpr int kAnimationId = 1184;

    explicit CDlgLoading(QWidget* parent = nullptr);
    ~CDlgLoading() override;

    void Show();
    void Hide();
    bool IsVisible() const { return isVisible(); }
    void SetText(const QString& text);

    QString GetCaptionText() const { return captionText_; }
    QLabel* GetTextControl() const { return text_; }
    CPictureEx* GetAnimation() const { return animation_; }

    void accept() override {}
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void CenterOverParent();

    QLabel* text_;
    CPictureEx* animation_;
    QString captionText_;
};
