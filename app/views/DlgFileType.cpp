/*
 * Runs the search panel: a row of drive buttons, a row of hour ranges and an optional row of alarm
 * types, with selection_ holding the hour and alarm filters that ShowSelection copies to the
 * buttons. items_ and alarmButtons_ are matched by index, with entry 0 standing for all types.
 * drives_ and driveButtons_ match too, except that the last button is Browse. Mount changes pass
 * through OnDeviceChange to a timer, which rebuilds the drive row after a quiet period. Create
 * must finish before other calls, since they count on the widgets it makes.
 */
#include "DlgFileType.h"
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include "ButtonSTEX.h"
#include "GPSTool.h"
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "TimeUtil.h"
#include "TramvueButton.h"
#include "UITool.h"

namespace {
QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

constexpr COLORREF kLabelColor = 0xFF6900;
// Button 0 is taken by the entry with code -1, so one fewer button is left for real types.
constexpr int kMaxTypes = FileTypeSelection::kAlarmButtonCount - 1;

const char* DeviceEventText(unsigned event)
{
    switch (event) {
    case 0x0007: return " DBT_DEVNODES_CHANGED\n";
    case 0x0017: return " DBT_QUERYCHANGECONFIG\n";
    case 0x0018: return " DBT_CONFIGCHANGED\n";
    case 0x0019: return " DBT_CONFIGCHANGECANCELED\n";
    case 0x8000: return " system detected a new device\n";
    case 0x8001: return " wants to remove, may fail\n";
    case 0x8002: return " removal aborted\n";
    case 0x8003: return " about to remove, still avail\n";
    case 0x8004: return " device is gone\n";
    case 0x8005: return " type specific event\n";
    case 0x8006: return " DBT_CUSTOMEVENT\n";
    case 0xFFFF: return " user-defined event\n";
    default: return nullptr;
    }
}

// A mount point shows its last component ("/" for the root); the tooltip
// and the search folder keep the whole path.
QString DriveCaption(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // "/media/usb/CARD" becomes "CARD"; a text without a slash, such as a plain caption, or one
    // ending in a slash is kept whole.
    return slash < 0 || slash == path.size() - 1 ? path : path.mid(slash + 1);
}

QLabel* MakeLabel(QWidget* parent, int id, const QFont& font)
{
    auto* label = new QLabel(Text(id), parent);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ToQColor(kLabelColor));
    label->setPalette(palette);
    return label;
}
}

CDlgFileType::CDlgFileType(QWidget* parent, std::function<std::vector<QString>()> drives)
    : QWidget(parent), driveSource_(std::move(drives))
{
    // Made even when the caller supplies the drive list, because the change signal still comes
    // from it.
    mountSource_ = new CProcMountSource(this);
    if (!driveSource_)
        driveSource_ = [source = mountSource_] { return source->GetDrives(); };
    Create();
}

CDlgFileType::CDlgFileType(QWidget* parent, IMountSource* source) : QWidget(parent), mountSource_(source)
{
    // The panel becomes the owner, so the source must be a heap object and not null.
    mountSource_->setParent(this);
    driveSource_ = [source] { return source->GetDrives(); };
    Create();
}

// Takes ownership of the new source and deletes the old one, which also ends its signal
// connection. Null and the source already in use are ignored. The drive row isn't rebuilt here;
// the new source is first read at the next refresh.
void CDlgFileType::SetMountSource(IMountSource* source)
{
    if (!source || source == mountSource_)
        return;
    delete mountSource_;
    mountSource_ = source;
    mountSource_->setParent(this);
    // Has to be replaced as well, since the old function may hold a pointer to the source just
    // deleted.
    driveSource_ = [source] { return source->GetDrives(); };
    connect(mountSource_, &IMountSource::MountsChanged, this, [this] { OnMountsChanged(); });
}

// Shared tail of both constructors; mountSource_ and driveSource_ must be set before it. It reads
// the drives first, then makes the widgets, and only then applies labels and default selections to
// them.
void CDlgFileType::Create()
{
    connect(mountSource_, &IMountSource::MountsChanged, this, [this] { OnMountsChanged(); });
    lastDeviceTick_ = GetTickCount();
    panelFont_ = CreateUIFont(12, 400);
    setFont(panelFont_);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    refreshTimer_.setInterval(1000);
    connect(&refreshTimer_, &QTimer::timeout, this, [this] { OnRefreshTimer(GetTickCount()); });

    drives_ = driveSource_();
    const bool showAlarmType = CSetting::GetInstance()->GetShowAlarmType() != 0;
    if (showAlarmType)
        BuildDefaultItems();

    CreateDriveButtons();
    if (showAlarmType) {
        for (int i = 0; i < FileTypeSelection::kAlarmButtonCount; ++i) {
            auto* check = new CAlarmTypeCheck(QStringLiteral("Type%1").arg(i + 1), this);
            check->setFont(panelFont_);
            const int id = kFirstAlarmTypeId + i;
            connect(check, &QCheckBox::clicked, this, [this, id] { OnAlarmTypeButton(id); });
            alarmButtons_.push_back(check);
        }
    }
    for (int k = 0; k < FileTypeSelection::kHourButtonCount; ++k) {
        auto* hour = new CButtonSTEX(this);
        hour->SetBitmapFiles(PanelImage("btn_hover.bmp"), PanelImage("btn_normal.bmp"), PanelImage("btn_sel.bmp"),
                             PanelImage("btn_normal.bmp"));
        // k = 0 is the button for all hours; k = 5 gives "8-10" and the id kFirstHourId + 4.
        const QString caption = k == 0 ? Text(11160) : QStringLiteral("%1-%2").arg(2 * (k - 1)).arg(2 * k);
        hour->SetButtonText(caption, false, false, 0, 0, 0, 0, 0, 0);
        const int id = k == 0 ? kAllHoursId : kFirstHourId + k - 1;
        hour->setToolTip(caption);
        connect(hour, &QPushButton::clicked, this, [this, id] { OnHourButton(id); });
        hourButtons_.push_back(hour);
    }
    hourLabel_ = MakeLabel(this, 11184, panelFont_);
    driveLabel_ = MakeLabel(this, 11182, panelFont_);
    alarmLabel_ = MakeLabel(this, 10018, panelFont_);
    alarmLabel_->setVisible(showAlarmType);

    query_ = new CxTramvueButton(this);
    query_->SetImages(QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "btn_query.jpg"),
                      QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "btn_query_sel.jpg"));
    query_->SetText(Text(11120));
    query_->SetTextColors(0, 0xFA2828);
    connect(query_, &QPushButton::clicked, this, [this] { OnQuery(); });

    viewList_ = new QPushButton(this);
    viewPreview_ = new QPushButton(this);
    viewList_->hide();
    viewPreview_->hide();
    connect(viewList_, &QPushButton::clicked, this, [this] { OnViewButton(kViewListId); });
    connect(viewPreview_, &QPushButton::clicked, this, [this] { OnViewButton(kViewPreviewId); });

    Relabel();
    SelectDrive(0);
    ResetSelections();
}

CDlgFileType::~CDlgFileType()
{
    refreshTimer_.stop();
}

QString CDlgFileType::PanelImage(const char* name) const
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "panel_file/" + name);
}

int CDlgFileType::MeasureText(const QString& text) const
{
    return GetStringWidth(this, text, nullptr);
}

// Fills items_ with the entry for all types, codes 1001 to 1008 and four more, 13 in all. The
// width stored with each entry is its measured text plus a fixed allowance, and RecalcLayout
// passes it on to the layout.
void CDlgFileType::BuildDefaultItems()
{
    items_.clear();
    items_.push_back({-1, Text(11160), MeasureText(Text(11160)) + 22});
    for (int i = 1; i <= 8; ++i) {
        const QString name = QStringLiteral("I/O_%1").arg(i);
        items_.push_back({1000 + i, name, MeasureText(name) + 20});
    }
    for (auto [id, code] : {std::pair{10024, 1017}, {10026, 1019}, {10038, 1020}, {10025, 1018}})
        items_.push_back({code, Text(id), MeasureText(Text(id)) + 20});
}

CxTramvueButton* CDlgFileType::MakeDriveButton(int id, const QString& caption, const QString& activeImage)
{
    auto* button = new CxTramvueButton(this);
    button->SetImages(PanelImage("btn_normal.jpg"), activeImage);
    button->SetText(DriveCaption(caption));
    button->SetTextColors(0, 0xFFFFFF);
    button->SetTextFont(12, 400);
    button->setToolTip(PlainToolTip(caption));      // a card's name, shown as it stands
    // A row rebuilt while searching is disabled must stay disabled like the one it replaces.
    button->setEnabled(searchEnabled_);
    connect(button, &QPushButton::clicked, this, [this, id] { OnFolderButton(id); });
    // A child added to a window already on screen stays hidden until it is shown.
    button->show();
    return button;
}

void CDlgFileType::CreateDriveButtons()
{
    if (drives_.empty())
        return;
    // Ids 201..298 name drives; more mount points than that are not offered.
    const int count = std::min<int>(drives_.size(), kBrowseId - kFirstDriveId);
    for (int i = 0; i < count; ++i)
        driveButtons_.push_back(MakeDriveButton(kFirstDriveId + i, drives_[i], PanelImage("btn_sel.jpg")));
    // Must stay last: SelectDrive, OnFolderButton and RecalcLayout take the last index for Browse.
    driveButtons_.push_back(MakeDriveButton(kBrowseId, Text(10101), PanelImage("btn_sel_large.jpg")));
}

// Leaves selectedDrive_ untouched, so the caller has to reset it before selecting again.
void CDlgFileType::DestroyDriveButtons()
{
    for (CxTramvueButton* button : driveButtons_)
        delete button;
    driveButtons_.clear();
}

// Moves the check mark to the button and records the drive's path. With two drives the indexes 0
// and 1 set selectedName_, while index 2, Browse, is checked but keeps the path chosen before.
void CDlgFileType::SelectDrive(int index)
{
    if (index == selectedDrive_ || index < 0 || index >= static_cast<int>(driveButtons_.size()))
        return;
    if (selectedDrive_ >= 0 && selectedDrive_ < static_cast<int>(driveButtons_.size()))
        driveButtons_[selectedDrive_]->SetCheck(false);
    selectedDrive_ = index;
    driveButtons_[index]->SetCheck(true);
    if (index < static_cast<int>(driveButtons_.size()) - 1)
        selectedName_ = drives_[index];
}

void CDlgFileType::OnFolderButton(int id)
{
    if (id == kBrowseId) {
        SelectDrive(static_cast<int>(driveButtons_.size()) - 1);
        PostMessage(mainWindow_, WM_COMMAND, CMD_OPEN_FOLDER, 0);
        return;
    }
    const int index = id - kFirstDriveId;
    if (index < 0 || index >= static_cast<int>(driveButtons_.size()) - 1)
        return;
    // Read before SelectDrive overwrites it; a click on the drive already selected starts no
    // search.
    const int previous = selectedDrive_;
    SelectDrive(index);
    if (previous == index)
        return;
    const QString drive = drives_[index];
    // The second lookup runs only when the first fails; if neither succeeds, the drive stays
    // selected but no search is requested.
    if (!CGPSTool::FindSubfolders(drive, QStringLiteral("****-**-**")) &&
        !CGPSTool::FindSubfolders(drive, QStringLiteral("MEDIADATA")))
        return;
    if (!selectedName_.isEmpty())
        SendMessage(parentWidget(), WM_FILTER_NOTIFY, FILTER_SEARCH, 0);
}

void CDlgFileType::OnAlarmTypeButton(int id)
{
    const int index = id - kFirstAlarmTypeId;
    if (index < 0 || index >= static_cast<int>(alarmButtons_.size()))
        return;
    // The first entry is not a type: 13 default items against enough buttons give 12.
    const int visibleTypes = std::min<int>(items_.size(), alarmButtons_.size()) - 1;
    selection_.ClickAlarmType(index, visibleTypes);
    ShowSelection();
}

void CDlgFileType::OnHourButton(int id)
{
    // Reverses the numbering of Create: kFirstHourId + 4 gives k = 5.
    const int k = id == kAllHoursId ? 0 : id - kFirstHourId + 1;
    if (k < 0 || k >= FileTypeSelection::kHourButtonCount)
        return;
    selection_.ClickHour(k);
    ShowSelection();
}

void CDlgFileType::OnQuery()
{
    // Blocks a second query until EnableSearch(true) is called.
    EnableSearch(false);
    PostMessage(mainWindow_, WM_PANEL_COMMAND, SEARCH_BY_CONDITIONS, 0);
}

void CDlgFileType::OnViewButton(int id)
{
    PostMessage(parentWidget(), WM_FILTER_NOTIFY, FILTER_VIEW_CHANGE, id);
}

int CDlgFileType::OnFilterItemRemoved(int row, int index)
{
    // An alarm index past the buttons is dropped before it reaches selection_; other rows are left
    // to RemoveItem.
    if (row == FileTypeSelection::kRowAlarmType && index >= static_cast<int>(alarmButtons_.size()))
        return 0;
    if (selection_.RemoveItem(row, index))
        ShowSelection();
    return 0;
}

// Sets every alarm and hour button from selection_, which overrides the toggle Qt has already
// applied to a clicked check box.
void CDlgFileType::ShowSelection()
{
    for (size_t i = 0; i < alarmButtons_.size(); ++i)
        alarmButtons_[i]->setChecked(selection_.IsAlarmChecked(static_cast<int>(i)));
    for (size_t k = 0; k < hourButtons_.size(); ++k)
        hourButtons_[k]->SetSelected(selection_.IsHourSelected(static_cast<int>(k)));
}

void CDlgFileType::ResetSelections()
{
    selection_.ResetAlarmTypes();
    selection_.ResetHours();
    // Only the first button of each row is set; buttons checked earlier are cleared by the
    // ShowSelection that SetAlarmTypes calls next.
    if (!alarmButtons_.empty())
        alarmButtons_[0]->setChecked(true);
    hourButtons_[0]->SetSelected(true);
}

std::vector<int> CDlgFileType::GetAlarmTypeFilter() const
{
    return selection_.GetAlarmTypeFilter(items_, static_cast<int>(alarmButtons_.size()));
}

// The caller provides codes with room for the whole filter, as no size is passed in; count
// receives the number written.
void CDlgFileType::GetAlarmTypeFilter(int* codes, int* count) const
{
    const std::vector<int> values = GetAlarmTypeFilter();
    std::copy(values.begin(), values.end(), codes);
    *count = static_cast<int>(values.size());
}

void CDlgFileType::GetHourFilter(int* hours, int* count) const
{
    const std::vector<int> values = GetHourFilter();
    std::copy(values.begin(), values.end(), hours);
    *count = static_cast<int>(values.size());
}

void CDlgFileType::EnableSearch(bool enable)
{
    // Remembered for drive buttons made later, in MakeDriveButton.
    searchEnabled_ = enable;
    for (CxTramvueButton* button : driveButtons_)
        button->setEnabled(enable);
    for (CAlarmTypeCheck* button : alarmButtons_)
        button->setEnabled(enable);
    for (CButtonSTEX* button : hourButtons_)
        button->setEnabled(enable);
    query_->setEnabled(enable);
}

void CDlgFileType::SetAlarmTypes(const std::map<int, QString>& names)
{
    // With the row switched off or no names given, the present items stay, yet the selection below
    // is still reset.
    if (CSetting::GetInstance()->GetShowAlarmType() != 0 && !names.empty()) {
        items_.clear();
        items_.push_back({-1, Text(11160), MeasureText(Text(11160)) + 22});
        // The row has buttons for 25 types; later codes are not offered.
        for (const auto& [code, name] : names) {
            // The count includes the first entry, so the loop ends when there is one item per
            // button; the map is sorted, so the lowest codes are kept.
            if (static_cast<int>(items_.size()) > kMaxTypes)
                break;
            items_.push_back({code, name, MeasureText(name) + 20});
        }
    }
    Relabel();
    RecalcLayout();
    ResetSelections();
    ShowSelection();
}

void CDlgFileType::Relabel()
{
    if (items_.empty())
        return;
    for (size_t i = 0; i < alarmButtons_.size(); ++i) {
        if (i < items_.size()) {
            alarmButtons_[i]->setText(items_[i].name);
            alarmButtons_[i]->setToolTip(PlainToolTip(items_[i].name));
            alarmButtons_[i]->show();
        } else {
            alarmButtons_[i]->hide();
        }
    }
}

// A volume came or went: the same as a device arriving, so a burst of
// mount changes rebuilds the drive row once.
void CDlgFileType::OnMountsChanged()
{
    // OnDeviceChange rejects zero data, so 1 is passed.
    OnDeviceChange(kDeviceArrival, 1);
}

bool CDlgFileType::OnDeviceChange(unsigned event, uintptr_t data)
{
    return OnDeviceChange(event, data, GetTickCount());
}

bool CDlgFileType::OnDeviceChange(unsigned event, uintptr_t data, uint32_t tick)
{
    if (!data)
        return false;
    if (const char* text = DeviceEventText(event))
        qDebug().noquote() << QString::fromLatin1(text).trimmed();
    if (event == kDeviceArrival || event == kDeviceRemoveComplete) {
        // Each further arrival or removal moves the start of the wait, so the row is rebuilt only
        // once they have stopped for kRefreshDelayMs.
        lastDeviceTick_ = tick;
        refreshTimer_.start();
    }
    return true;
}

void CDlgFileType::OnRefreshTimer(uint32_t nowTick)
{
    if (!IsTickElapsedAt(&lastDeviceTick_, nowTick, kRefreshDelayMs))
        return;
    refreshTimer_.stop();
    RefreshFolders();
}

void CDlgFileType::RefreshFolders()
{
    std::vector<QString> drives = driveSource_();
    // An empty result keeps the old buttons and selection.
    if (drives.empty())
        return;
    drives_ = std::move(drives);
    DestroyDriveButtons();
    CreateDriveButtons();
    // Without this, SelectDrive(0) would return early when drive 0 was selected before, and the
    // new button would stay unchecked.
    selectedDrive_ = -1;
    SelectDrive(0);
    RecalcLayout();
}

void CDlgFileType::RecalcLayout()
{
    // driveLabel_ is null until Create has made it, so an earlier resize is ignored.
    if (!driveLabel_ || width() <= 0 || height() <= 0)
        return;
    const std::vector<AlarmTypeItem> shownItems(
        items_.begin(), items_.begin() + std::min(items_.size(), alarmButtons_.size()));
    std::vector<int> driveWidths;
    for (size_t i = 0; i < driveButtons_.size(); ++i) {
        const bool browse = i + 1 == driveButtons_.size();
        driveWidths.push_back(FileTypeLayout::DriveButtonWidth(
            browse, GetStringWidth(driveButtons_[i], driveButtons_[i]->GetText(), nullptr)));
    }
    const FileTypeLayout layout = FileTypeLayout::Compute(width(), height(), driveWidths, shownItems);
    driveLabel_->setGeometry(layout.driveLabel.ToQRect());
    for (size_t i = 0; i < driveButtons_.size(); ++i)
        driveButtons_[i]->setGeometry(layout.driveButtons[i].ToQRect());
    hourLabel_->setGeometry(layout.hourLabel.ToQRect());
    for (size_t k = 0; k < hourButtons_.size(); ++k)
        hourButtons_[k]->setGeometry(layout.hourButtons[k].ToQRect());
    alarmLabel_->setGeometry(layout.alarmLabel.ToQRect());
    for (size_t k = 0; k < layout.alarmButtons.size(); ++k)
        alarmButtons_[k]->setGeometry(layout.alarmButtons[k].ToQRect());
    query_->setGeometry(layout.query.ToQRect());
    viewList_->setGeometry(layout.viewList.ToQRect());
    viewPreview_->setGeometry(layout.viewPreview.ToQRect());
    neededHeight_ = layout.neededHeight;
    // One pixel short is accepted: if 300 is needed, 299 will do and 298 asks the parent for a new
    // layout.
    if (height() >= neededHeight_ - 1) {
        update();
        // Clearing the size lets the same size ask again after the panel has once been high
        // enough.
        lastPostedSize_ = QSize();
    } else if (parentWidget() && size() != lastPostedSize_) {
        // Once per size: a parent that cannot give more room must not be asked forever.
        lastPostedSize_ = size();
        QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
    }
}

void CDlgFileType::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

bool CDlgFileType::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType()) {
        auto* message = static_cast<CMessageEvent*>(event);
        // The message carries the row in WParam and the index in LParam; other messages go on to
        // QWidget.
        if (message->Message() == WM_FILTER_ITEM_REMOVED) {
            OnFilterItemRemoved(static_cast<int>(message->WParam()), static_cast<int>(message->LParam()));
            return true;
        }
    }
    return QWidget::event(event);
}

void CDlgFileType::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawRoundRect(&dc, 0, 0, width(), height(), 8, 8, 0x7F7F7F);
    FillCorners(&dc, 0, 0, width(), height(), 0xE6E6E6, true, true, true, true);
}
