/*
 * Draws and drives the strip above the main window's panels. Buttons are placed on resize, and the
 * painted logo and title share the space left of the File tab, so DrawTitle depends on geometry
 * that RecalcLayout has set. A tab click marks the tab here and tells the parent by message which
 * panel to show, while minimise, maximise and close act on window() directly. The system menu is
 * built anew at each opening, and the chosen command number goes to OnMenuCommand, which runs the
 * matching dialog modally.
 */
#include "TopBar.h"
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include "AboutDlg.h"
#include "DlgUserMgr.h"
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "UIStyle.h"
#include "UITool.h"
#include "UserMgr.h"

namespace {

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The name is appended as it is, so the theme folder must already end with a separator.
QString Skin(const char* name)
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + QLatin1String(name);
}

} // namespace

CDlgTop::CDlgTop(QWidget* parent) : QWidget(parent)
{
    systemMenu_ = new CxTramvueButton(this);
    videoTab_ = new CxTramvueButton(this);
    fileTab_ = new CxTramvueButton(this);
    maximise_ = new CxTramvueButton(this);
    minimise_ = new CxTramvueButton(this);
    close_ = new CxTramvueButton(this);
    // Needs all six buttons to exist, since it sets pictures on each of them.
    LoadSkins();
    title_ = QString::fromStdString(CSetting::GetInstance()->GetAppTitle());
    if (parent)
        parent->setWindowTitle(title_);

    connect(fileTab_, &QPushButton::clicked, this, &CDlgTop::OnFileTab);
    connect(videoTab_, &QPushButton::clicked, this, &CDlgTop::OnVideoTab);
    connect(minimise_, &QPushButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maximise_, &QPushButton::clicked, this, &CDlgTop::OnMaximise);
    // The main window asks its questions before it closes.
    connect(close_, &QPushButton::clicked, this, [this] { window()->close(); });
    connect(systemMenu_, &QPushButton::clicked, this, &CDlgTop::OnSystemMenu);
    setFixedHeight(kHeight);
}

void CDlgTop::LoadSkins()
{
    fileTab_->SetImages(Skin("top_btn_file.jpg"), Skin("top_btn_file_sel.jpg"));
    videoTab_->SetImages(Skin("top_btn_video.jpg"), Skin("top_btn_video_sel.jpg"));
    fileTab_->SetText(Text(11115));
    videoTab_->SetText(Text(11116));
    for (CxTramvueButton* tab : {fileTab_, videoTab_}) {
        tab->SetTextColors(RGB(120, 120, 120), RGB(0, 0, 0));
        tab->SetTextX(46);
        tab->SetTextFont(14, 700);
    }
    fileTab_->SetTextY(6);
    videoTab_->SetTextY(8);
    minimise_->SetImages(Skin("top_tag_btn_min.jpg"), Skin("top_tag_btn_min_over.jpg"));
    SetMaximiseImages(true);
    close_->SetImages(Skin("top_tag_btn_exit.jpg"), Skin("top_tag_btn_exit_over.jpg"));
    systemMenu_->SetImages(Skin("top_btn_config.jpg"), Skin("top_btn_config_sel.jpg"));
    logo_.Load(QString::fromStdString(CSetting::GetInstance()->GetLogoPath()));
}

// The flag is the window's state, and the picture shows where the next click leads: a maximised
// window gets the "normal" pair.
void CDlgTop::SetMaximiseImages(bool maximised)
{
    if (maximised)
        maximise_->SetImages(Skin("top_tag_btn_reposition_normal.jpg"),
                             Skin("top_tag_btn_reposition_normal_over.jpg"));
    else
        maximise_->SetImages(Skin("top_tag_btn_reposition_max.jpg"), Skin("top_tag_btn_reposition_max_over.jpg"));
}

// An unknown id gives nullptr.
CxTramvueButton* CDlgTop::GetButton(int id) const
{
    switch (id) {
    case kMinimiseId: return minimise_;
    case kCloseId: return close_;
    case kMaximiseId: return maximise_;
    case kFileTabId: return fileTab_;
    case kVideoTabId: return videoTab_;
    case kSystemMenuId: return systemMenu_;
    default: return nullptr;
    }
}

// Index 0 is the File tab and any other value the Video tab, so exactly one is marked. No message
// is sent: the panel switches only through OnFileTab and OnVideoTab.
void CDlgTop::SelectTab(int index)
{
    fileTab_->SetCheck(index == 0);
    videoTab_->SetCheck(index != 0);
}

void CDlgTop::OnFileTab()
{
    SelectTab(0);
    PostMessage(parentWidget(), WM_SWITCH_PANEL, TAB_FILE);
}

void CDlgTop::OnVideoTab()
{
    SelectTab(1);
    PostMessage(parentWidget(), WM_SWITCH_PANEL, TAB_VIDEO);
}

void CDlgTop::SetTitle(const QString& text)
{
    title_ = text;
    update();
}

void CDlgTop::OnMaximise()
{
    QWidget* main = window();
    if (!main->isMaximized()) {
        main->showMaximized();
        SetMaximiseImages(true);
    } else {
        main->showNormal();
        SetMaximiseImages(false);
    }
}

void CDlgTop::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
    update();
}

void CDlgTop::RecalcLayout()
{
    // A QRect made from two points includes both corners, hence the -1: x runs from 172 to 302, a
    // width of 131.
    fileTab_->setGeometry(QRect(QPoint(172, 16), QPoint(303 - 1, 60 - 1)));
    videoTab_->setGeometry(QRect(QPoint(306, 16), QPoint(437 - 1, 60 - 1)));
    // Placed from the right edge inwards, 14 pixels wide with 5 between them: at width 1000 close
    // is at 982, maximise at 963, minimise at 944 and the menu at 925.
    int x = width() - 18;
    for (CxTramvueButton* button : {close_, maximise_, minimise_, systemMenu_}) {
        button->setGeometry(x, 5, 14, 14);
        x -= 19;
    }
    // The region reaches 6 pixels below the strip, so the lower rounded corners fall outside it
    // and just the top ones show.
    SetRoundRectRegion(this, 0, 0, width() + 1, height() + 6, 6, 6);
}

void CDlgTop::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawVerticalGradient(&dc, rect(), RGB(230, 230, 230), RGB(183, 183, 183));
    DrawTitle(dc);
}

void CDlgTop::DrawTitle(QPainter& dc)
{
    const int tabLeft = fileTab_->geometry().left();
    int textLeft = 17;
    if (logo_.IsValid() && logo_.GetWidth() > 0 && logo_.GetHeight() > 0) {
        const int top = 10;
        const int bottom = height() - 2;
        int drawnWidth = logo_.GetWidth();
        // A logo taller than the strip is narrowed in proportion: 200 x 120 in a height of 60
        // gives 60 * 200 / 120 = 100, so it ends at 117 and the title starts at 118. The check
        // above keeps the divisor from being zero.
        if (height() < logo_.GetHeight())
            drawnWidth = height() * logo_.GetWidth() / logo_.GetHeight();
        const int right = std::min(17 + drawnWidth, tabLeft - 5);
        logo_.DrawToRect(&dc, QRect(QPoint(17, top), QPoint(right - 1, bottom - 1)));
        textLeft = right + 1;
    }
    const QRect box(QPoint(textLeft, 10), QPoint(tabLeft - 5 - 1, height() - 2 - 1));
    // A logo wide enough to reach the cap leaves no room: with the tab at 172, right is 167, the
    // box runs from 168 to 166, and the title is left out.
    if (box.width() <= 0)
        return;
    dc.setFont(CreateUIFont(18, 700));
    dc.setPen(QColor(22, 111, 167));
    // Measured with the same font and flags as the drawing below, or the centring would be off. In
    // a box 48 high, text 24 high moves down by 12; text that fills the box or more starts at its
    // top.
    QRect measured = dc.boundingRect(box, Qt::TextWordWrap, title_);
    QRect target = box;
    if (measured.height() < box.height())
        target.setTop(box.top() + (box.height() - measured.height()) / 2);
    dc.drawText(target, Qt::TextWordWrap, title_);
}

void CDlgTop::mousePressEvent(QMouseEvent* event)
{
    // A maximised main window does not move.
    QWidget* main = window();
    // The window system carries out the drag from here, so no move events are handled.
    // windowHandle() is null until the native window exists.
    if (event->button() == Qt::LeftButton && !main->isMaximized() && main->windowHandle())
        main->windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

std::vector<std::pair<QString, int>> CDlgTop::BuildSystemMenu() const
{
    std::vector<std::pair<QString, int>> entries;
    entries.emplace_back(Text(10602), kCmdSettings);
    // Asked at each opening, so the entry follows whoever is logged in at that moment.
    if (GetUserMgr().IsCurrentUserAdmin())
        entries.emplace_back(Text(20106), kCmdUsers);
    entries.emplace_back(QString(), 0);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first text would
    // stay as it is.
    entries.emplace_back(QStringLiteral("%1 %2").arg(Text(10201),
                                                     QString::fromStdString(CSetting::GetInstance()->GetAppTitle())),
                         kCmdAbout);
    return entries;
}

void CDlgTop::OnSystemMenu()
{
    QMenu menu(this);
    for (const auto& [text, command] : BuildSystemMenu()) {
        if (command == 0)
            menu.addSeparator();
        else
            menu.addAction(text)->setData(command);
    }
    // Opens at the button's lower left corner and waits; null means it was dismissed. The chosen
    // action belongs to the local menu, so its command is read before this method returns.
    QAction* chosen = menu.exec(systemMenu_->mapToGlobal(QPoint(0, systemMenu_->height())));
    if (chosen)
        OnMenuCommand(chosen->data().toInt());
}

void CDlgTop::OnMenuCommand(int command)
{
    if (command == kCmdSettings) {
        CConfigDlg settings(window());
        // Cancelled settings send no refresh.
        if (settings.exec() == QDialog::Accepted)
            SendMessage(parentWidget(), WM_REFRESH_OSD);
    } else if (command == kCmdUsers) {
        CDlgUserMgr users(nullptr, window());
        users.exec();
    } else if (command == kCmdAbout) {
        CAboutDlg about(window());
        about.exec();
    }
}
