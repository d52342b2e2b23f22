/*
 * Builds two tree widgets used as flat tables and lays them over each other, with ShowTab deciding
 * which one is visible. Clicks on file rows and on the two find buttons are passed to mainWindow_
 * as messages, and a double-click also calls showPanel_ when one is set. SetMainWindow should
 * therefore be called before the user can click anything. Positions are worked out only in
 * resizeEvent, where the alarm list copies the file list's rectangle.
 */
#include "DlgFileList.h"
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "TramvueButton.h"
#include "UITool.h"

namespace {
QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

constexpr COLORREF kListBack = 0x464646;
constexpr COLORREF kListText = 0xA2A2A2;
constexpr int kMargin = 8;
constexpr int kTabWidth = 100;
constexpr int kTabHeight = 28;
constexpr int kButtonWidth = 80;
}

CDlgFileList::CDlgFileList(QWidget* parent) : QWidget(parent)
{
    const QString theme = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder());
    fileTab_ = new CxTramvueButton(this);
    alarmTab_ = new CxTramvueButton(this);
    for (CxTramvueButton* tab : {fileTab_, alarmTab_}) {
        tab->SetImages(theme + "btn_file_list_normal.jpg", theme + "btn_file_list_over.jpg");
        tab->SetTextFont(12, 400);
    }
    fileTab_->SetText(Text(10151));
    alarmTab_->SetText(Text(10020));
    connect(fileTab_, &QPushButton::clicked, this, [this] { ShowTab(0); });
    connect(alarmTab_, &QPushButton::clicked, this, [this] { ShowTab(1); });

    findFolder_ = new QPushButton(Text(11058), this);
    findFile_ = new QPushButton(Text(10017), this);
    connect(findFolder_, &QPushButton::clicked, this, [this] { OnFindFolder(); });
    connect(findFile_, &QPushButton::clicked, this, [this] { OnFindFile(); });

    // Each pair is a text id for the heading and a width in pixels; the fourth column has width 0,
    // so MakeList hides it.
    fileList_ = MakeList({{10152, 68}, {10153, 68}, {10156, 55}, {10157, 0}, {10154, 68}});
    alarmList_ = MakeList({{10022, 130}, {10018, 68}});
    // Matches shownTab_, which starts at 0, without a call to ShowTab.
    alarmList_->hide();
    // The row number sent on is the item's position at the top level, counted from 0.
    connect(fileList_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnFileItemClick(fileList_->indexOfTopLevelItem(item)); });
    connect(fileList_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnFileItemDoubleClick(fileList_->indexOfTopLevelItem(item)); });
}

CDlgFileList::~CDlgFileList() = default;

QTreeWidget* CDlgFileList::MakeList(const std::vector<std::pair<int, int>>& columns)
{
    auto* list = new QTreeWidget(this);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList headings;
    for (const auto& column : columns)
        headings << Text(column.first);
    list->setHeaderLabels(headings);
    for (size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        list->setColumnWidth(c, columns[i].second);
        // A column of width 0 stays out of sight, as it did in the list control.
        list->setColumnHidden(c, columns[i].second == 0);
    }
    list->header()->setStretchLastSection(false);
    // arg with two values fills both places marked %2, so text and grid lines share one colour.
    list->setStyleSheet(QStringLiteral("QTreeWidget { background: %1; color: %2; gridline-color: %2; }")
                            .arg(ToQColor(kListBack).name(), ToQColor(kListText).name()));
    list->setFont(CreateUIFont(12, 400));
    return list;
}

void CDlgFileList::ShowTab(int tab)
{
    // Anything but 1 counts as the file tab, so exactly one list is chosen.
    shownTab_ = tab == 1 ? 1 : 0;
    fileList_->setVisible(shownTab_ == 0);
    alarmList_->setVisible(shownTab_ == 1);
}

void CDlgFileList::OnFileItemClick(int index)
{
    PostMessage(mainWindow_, WM_FILELIST_NOTIFY, FILELIST_ITEM_CLICK, index);
}

void CDlgFileList::OnFileItemDoubleClick(int index)
{
    // The main window's message is issued before showPanel_ runs; without a callback only the
    // message goes out.
    PostMessage(mainWindow_, WM_FILELIST_NOTIFY, FILELIST_ITEM_DBLCLK, index);
    if (showPanel_)
        showPanel_(kVideoPanel);
}

void CDlgFileList::OnFindFolder()
{
    PostMessage(mainWindow_, WM_COMMAND, CMD_OPEN_FOLDER, 0);
}

void CDlgFileList::OnFindFile()
{
    PostMessage(mainWindow_, WM_COMMAND, CMD_SEARCH_DIALOG, 0);
}

void CDlgFileList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    fileTab_->setGeometry(kMargin, kMargin, kTabWidth, kTabHeight);
    alarmTab_->setGeometry(kMargin + kTabWidth + 4, kMargin, kTabWidth, kTabHeight);
    // Placed from the right edge: at a width of 400 this button spans 312 to 392 and the folder
    // button 228 to 308.
    findFile_->setGeometry(w - kMargin - kButtonWidth, kMargin, kButtonWidth, kTabHeight);
    findFolder_->setGeometry(w - kMargin - 2 * kButtonWidth - 4, kMargin, kButtonWidth, kTabHeight);
    const int top = kMargin + kTabHeight + 4;
    // top is 40; max keeps a very small panel from giving a negative width or height.
    fileList_->setGeometry(kMargin, top, std::max(0, w - 2 * kMargin), std::max(0, h - top - kMargin));
    // The alarm list always takes the file list's place.
    alarmList_->setGeometry(fileList_->geometry());
}
