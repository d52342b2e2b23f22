// The 60-pixel strip at the top of the main window: logo and title on a grey
// gradient, the File and Video tabs that switch the main window's panels, and
// the system menu, minimise, maximise/restore and close buttons. The strip
// drags the main window; its menu opens the settings, the user manager and
// the About box.
#pragma once
#include <QString>
#include <QWidget>
#include <utility>
#include <vector>
#include "TramvueButton.h"
#include "XImg.h"

class CDlgTop : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 147;
    static constexpr int kHeight = 60;
    enum ControlId { kMinimiseId = 1110, kCloseId = 1111, kMaximiseId = 1112, kFileTabId = 1113,
                     kVideoTabId = 1114, kSystemMenuId = 1187 };
    enum MenuCommand { kCmdSettings = 32786, kCmdAbout = 32787, kCmdUsers = 32788 };

    explicit CDlgTop(QWidget* parent = nullptr);

    void SelectTab(int index);
    void OnFileTab();
    void OnVideoTab();
    void SetTitle(const QString& text);
    QString GetTitle() const { return title_; }

    CxTramvueButton* GetFileTab() const { return fileTab_; }
    CxTramvueButton* GetVideoTab() const { return videoTab_; }
    CxTramvueButton* GetButton(int id) const;
    // The system menu's entries in order: (text, command); a separator is command 0.
    std::vector<std::pair<QString, int>> BuildSystemMenu() const;
    void OnMenuCommand(int command);
    void OnSystemMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LoadSkins();
    void RecalcLayout();
    void DrawTitle(QPainter& dc);
    void OnMaximise();
    void SetMaximiseImages(bool maximised);

    CxTramvueButton* systemMenu_;
    CxTramvueButton* videoTab_;
    CxTramvueButton* fileTab_;
    CxTramvueButton* maximise_;
    CxTramvueButton* minimise_;
    CxTramvueButton* close_;
    QString title_;
    CxImg logo_;
};
