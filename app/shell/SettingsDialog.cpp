#include "SettingsDialog.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include "AssocDialogs.h"
#include "DialogUnits.h"
#include "DlgMsgTip.h"
#include "Language.h"
#include "MainWindow.h"
#include "Setting.h"

namespace {

constexpr int kWholeNumberText = 10630;

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// The language texts carry printf-style "%d" places for the two bounds.
QString FormatBounds(const QString& text, int low, int high)
{
    QString result = text;
    for (int value : {low, high}) {
        const int at = result.indexOf(QLatin1String("%d"));
        if (at < 0)
            break;
        result.replace(at, 2, QString::number(value));
    }
    return result;
}

// An overlay group's controls and the settings keys they show; OK keeps
// the group's line on the picture where onPicture is set.
struct OverlayIds {
    int check, checkText, anchor, x, y;
    const char *enabledKey, *anchorKey, *xKey, *yKey;
    bool onPicture;
};
// In the order the groups lie one below the other. The driver and plate
// lines take any place (the settings store keeps any whole number there).
constexpr OverlayIds kOverlays[] = {
    {CConfigDlg::kIoAlarmId, 10626, CConfigDlg::kIoAnchorId, CConfigDlg::kIoXId, CConfigDlg::kIoYId,
     "IOALARM", "OSDPOS", "OSDLEFT", "OSDTOP", true},
    {CConfigDlg::kAccId, 10640, CConfigDlg::kAccAnchorId, CConfigDlg::kAccXId, CConfigDlg::kAccYId,
     "ACC", "ACCOSDPOS", "ACCOSDLEFT", "ACCOSDTOP", true},
    {CConfigDlg::kDriverId, 10641, CConfigDlg::kDriverAnchorId, CConfigDlg::kDriverXId, CConfigDlg::kDriverYId,
     "DRIVER", "DRIVEROSDPOS", "DRIVEROSDLEFT", "DRIVEROSDTOP", false},
    {CConfigDlg::kPlateId, 10649, CConfigDlg::kPlateAnchorId, CConfigDlg::kPlateXId, CConfigDlg::kPlateYId,
     "LICENSENUM", "LICENSENUMOSDPOS", "LICENSENUMOSDLEFT", "LICENSENUMOSDTOP", false},
};

// The check boxes of the map and video switches and their keys.
constexpr struct {
    int id;
    const char* key;
} kSwitches[] = {
    {CConfigDlg::kFixGpsId, "FIXGPS"}, {CConfigDlg::kTrackGpsId, "TRACKGPS"},
    {CConfigDlg::kRgb16Id, "RGB16"},   {CConfigDlg::kWaterMarkId, "WATERMARK"},
};

constexpr int kOverlayXText = 10628;
constexpr int kOverlayYText = 10629;
constexpr int kNotSavedText = 10691;

} // namespace

CConfigDlg::CConfigDlg(QWidget* parent) : CDlgPopupBase(kTemplateId, parent)
{
    resize(DluSize(423, 472).boundedTo(QSize(760, 700)));
}

CConfigDlg::~CConfigDlg() = default;

QComboBox* CConfigDlg::GetCombo(int id) const
{
    auto it = combos_.find(id);
    return it == combos_.end() ? nullptr : it->second;
}

QCheckBox* CConfigDlg::GetCheck(int id) const
{
    auto it = checks_.find(id);
    return it == checks_.end() ? nullptr : it->second;
}

QLineEdit* CConfigDlg::GetEdit(int id) const
{
    auto it = edits_.find(id);
    return it == edits_.end() ? nullptr : it->second;
}

CxTextButton* CConfigDlg::GetButton(int id) const
{
    switch (id) {
    case 1: return ok_;
    case 2: return cancel_;
    case kClearPasswordId: return clearPassword_;
    case kAssociationsId: return associations_;
    default: return nullptr;
    }
}

int CConfigDlg::OnCreateClient()
{
    client_ = new QWidget(this);
    auto makeCombo = [this](int id) {
        auto* combo = new QComboBox(client_);
        combos_[id] = combo;
        return combo;
    };
    auto makeCheck = [this](int id, int textId) {
        auto* check = new QCheckBox(Text(textId), client_);
        checks_[id] = check;
        return check;
    };
    auto makeEdit = [this](int id) {
        auto* edit = new QLineEdit(client_);
        edit->setValidator(new QIntValidator(edit));
        edits_[id] = edit;
        return edit;
    };
    auto makeButton = [this](int textId) {
        auto* button = new CxTextButton(client_);
        button->setText(Text(textId));
        return button;
    };

    auto* system = new QGroupBox(Text(10613), client_);
    auto* systemGrid = new QGridLayout(system);
    systemGrid->addWidget(new QLabel(Text(10604), system), 0, 0);
    systemGrid->addWidget(makeCombo(kLanguageId), 0, 1);
    systemGrid->addWidget(new QLabel(Text(10636), system), 1, 0);
    systemGrid->addWidget(makeCombo(kPaneCountId), 1, 1);
    clearPassword_ = makeButton(10635);
    associations_ = makeButton(10632);
    systemGrid->addWidget(clearPassword_, 2, 0);
    systemGrid->addWidget(associations_, 2, 1);

    auto* map = new QGroupBox(Text(10612), client_);
    auto* mapGrid = new QGridLayout(map);
    mapGrid->addWidget(makeCheck(kFixGpsId, 10607), 0, 0);
    mapGrid->addWidget(makeCheck(kTrackGpsId, 10608), 0, 1);
    mapGrid->addWidget(new QLabel(Text(10642), map), 1, 0);
    mapGrid->addWidget(makeCombo(kMapKindId), 1, 1);

    auto* video = new QGroupBox(Text(10616), client_);
    auto* videoGrid = new QGridLayout(video);
    videoGrid->addWidget(makeCheck(kWaterMarkId, 10617), 0, 0);
    videoGrid->addWidget(makeCheck(kRgb16Id, 10615), 0, 1);
    int row = 1;
    for (const OverlayIds& ids : kOverlays) {
        videoGrid->addWidget(makeCheck(ids.check, ids.checkText), row, 0);
        videoGrid->addWidget(new QLabel(Text(10037), video), row, 1);
        videoGrid->addWidget(makeCombo(ids.anchor), row, 2);
        videoGrid->addWidget(new QLabel(Text(10624), video), row, 3);
        videoGrid->addWidget(makeEdit(ids.x), row, 4);
        videoGrid->addWidget(new QLabel(Text(10627), video), row, 5);
        videoGrid->addWidget(new QLabel(Text(10625), video), row, 6);
        videoGrid->addWidget(makeEdit(ids.y), row, 7);
        videoGrid->addWidget(new QLabel(Text(10627), video), row, 8);
        ++row;
    }

    ok_ = makeButton(10001);
    cancel_ = makeButton(10003);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(client_);
    layout->addWidget(system);
    layout->addWidget(map);
    layout->addWidget(video);
    layout->addLayout(buttons);

    connect(ok_, &QPushButton::clicked, this, &CConfigDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CConfigDlg::reject);
    connect(clearPassword_, &QPushButton::clicked, this, &CConfigDlg::OnClearPassword);
    connect(associations_, &QPushButton::clicked, this, &CConfigDlg::OnAssociations);
    return 0;
}

bool CConfigDlg::OnInitDialog()
{
    CSetting* setting = CSetting::GetInstance();
    // What the file holds now: another copy of the program may have saved
    // settings since this one started.
    setting->Refresh();
    setWindowTitle(Text(10602));
    setting->FillLanguageCombo(GetCombo(kLanguageId));

    QComboBox* panes = GetCombo(kPaneCountId);
    panes->clear();
    panes->addItems({Text(10609), Text(10610), Text(10611)});
    panes->setCurrentIndex(setting->GetWndNum() - 1);
    connect(panes, &QComboBox::currentIndexChanged, this, &CConfigDlg::OnPaneCountChanged);
    initialLanguage_ = GetCombo(kLanguageId)->currentIndex();

    const int anchors[] = {setting->GetOsdPos(), setting->GetAccOsdPos(), setting->GetDriverOsdPos(),
                           setting->GetLicenseNumOsdPos()};
    for (int i = 0; i < 4; ++i) {
        QComboBox* anchor = GetCombo(kOverlays[i].anchor);
        anchor->addItems({Text(10035), Text(10036)});
        anchor->setCurrentIndex(anchors[i]);
    }

    QComboBox* mapKind = GetCombo(kMapKindId);
    mapKind->addItem(QStringLiteral("Google"), 0);
    mapKind->addItem(QStringLiteral("Baidu"), 3);
    mapKind->addItem(QStringLiteral("MapInfo"), 1);
    mapKind->setCurrentIndex(mapKind->findData(setting->GetMapType()));

    GetCheck(kFixGpsId)->setChecked(setting->IsFixGps());
    GetCheck(kTrackGpsId)->setChecked(setting->IsTrackGps());
    GetCheck(kRgb16Id)->setChecked(setting->IsRgb16());
    GetCheck(kWaterMarkId)->setChecked(setting->IsWaterMark());
    GetCheck(kIoAlarmId)->setChecked(setting->IsIoAlarm());
    GetCheck(kAccId)->setChecked(setting->IsAcc());
    GetCheck(kDriverId)->setChecked(setting->IsDriver());
    GetCheck(kPlateId)->setChecked(setting->IsLicenseNum());
    const std::pair<int, int> positions[] = {
        {kIoXId, setting->GetOsdLeft()}, {kIoYId, setting->GetOsdTop()},
        {kAccXId, setting->GetAccOsdLeft()}, {kAccYId, setting->GetAccOsdTop()},
        {kDriverXId, setting->GetDriverOsdLeft()}, {kDriverYId, setting->GetDriverOsdTop()},
        {kPlateXId, setting->GetLicenseNumOsdLeft()}, {kPlateYId, setting->GetLicenseNumOsdTop()},
    };
    for (const auto& [id, value] : positions)
        GetEdit(id)->setText(QString::number(value));

    clearPassword_->setEnabled(setting->HasSavedPassword());
    shown_ = CollectValues();
    return true;
}

std::map<std::string, int> CConfigDlg::CollectValues() const
{
    std::map<std::string, int> values;
    for (const auto& item : kSwitches)
        values[item.key] = GetCheck(item.id)->isChecked();
    for (const OverlayIds& ids : kOverlays) {
        values[ids.enabledKey] = GetCheck(ids.check)->isChecked();
        values[ids.anchorKey] = GetCombo(ids.anchor)->currentIndex();
        values[ids.xKey] = GetEdit(ids.x)->text().trimmed().toInt();
        values[ids.yKey] = GetEdit(ids.y)->text().trimmed().toInt();
    }
    values["WNDNUM"] = GetCombo(kPaneCountId)->currentIndex() + 1;
    // No entry chosen (a kind the list does not hold): the kind stays as it is.
    if (const QComboBox* kind = GetCombo(kMapKindId); kind->currentIndex() >= 0)
        values["TYPE"] = kind->currentData().toInt();
    return values;
}

void CConfigDlg::OnSizeClient(int, int width, int height)
{
    if (client_)
        client_->setGeometry(1, 30, std::max(width - 2, 0), std::max(height - 40, 0));
}

void CConfigDlg::OnPaneCountChanged(int selection)
{
    CTramvueDlg* main = CTramvueDlg::GetMainWindow();
    IVideoArea* video = main ? main->GetVideoDialog() : nullptr;
    if (!video)
        return;
    if (selection == 0)
        video->ShowOneWindow();
    else if (selection == 1)
        video->ShowFourWindows();
    else if (selection == 2)
        video->ShowNineWindows();
}

void CConfigDlg::OnClearPassword()
{
    // The user is told either way: a password still on disk is not called gone.
    CSetting* setting = CSetting::GetInstance();
    const bool cleared = setting->ClearPasswords();
    if (cleared)
        ShowMessageBoxText(10657, MB_OK, this);
    else
        ShowMessageBox(TextNamingFile(10658, setting->GetPasswordFilePath()), MB_OK, this);
    clearPassword_->setEnabled(!cleared);
}

void CConfigDlg::OnAssociations()
{
    CDlgFileRelation associations;
    associations.exec();
}

bool CConfigDlg::ReadEdit(int id, int& value)
{
    bool ok = false;
    value = GetEdit(id)->text().trimmed().toInt(&ok);
    if (!ok) {
        // An empty or unreadable field: say why OK does nothing.
        ShowMessageBoxText(kWholeNumberText, MB_OK, this);
        GetEdit(id)->setFocus();
    }
    return ok;
}

bool CConfigDlg::CheckRange(int id, int value, int low, int high, int textId)
{
    if (value >= low && value <= high)
        return true;
    ShowMessageBox(FormatBounds(Text(textId), low, high), MB_OK, this);
    GetEdit(id)->setFocus();
    return false;
}

void CConfigDlg::accept()
{
    std::map<int, int> numbers;
    for (const auto& [id, edit] : edits_) {
        if (!ReadEdit(id, numbers[id]))
            return;
    }
    // An I/O alarm or ACC line placed outside the picture would never be drawn.
    for (const OverlayIds& ids : kOverlays) {
        if (!ids.onPicture)
            continue;
        if (!CheckRange(ids.x, numbers[ids.x], 0, CSetting::kMaxOverlayX, kOverlayXText) ||
            !CheckRange(ids.y, numbers[ids.y], 0, CSetting::kMaxOverlayY, kOverlayYText))
            return;
    }

    // Only what the user changed here is written: another copy of the program
    // may have changed the rest of the file since this dialog opened.
    std::map<std::string, int> changed;
    for (const auto& [key, value] : CollectValues()) {
        const auto shown = shown_.find(key);
        if (shown == shown_.end() || shown->second != value)
            changed[key] = value;
    }
    CSetting* setting = CSetting::GetInstance();
    const int oldKind = setting->GetMapType();
    if (!setting->SetValues(changed)) {
        ShowMessageBox(TextNamingFile(kNotSavedText, setting->GetIniPath()), MB_OK, this);
        return;
    }
    const bool newKind = changed.count("TYPE") > 0 && changed["TYPE"] != oldKind;

    const int language = GetCombo(kLanguageId)->currentIndex();
    if (language != initialLanguage_ || newKind) {
        setting->SetLanguage(language + 1);
        ShowMessageBoxText(10606, MB_OK, this);
        setting->RequestRestart();
        if (CTramvueDlg* main = CTramvueDlg::GetMainWindow())
            QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
    }
    CDlgPopupBase::accept();
}
