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

struct OverlayIds {
    int check, checkText, anchor, x, y;
};
// In the order the groups lie one below the other.
constexpr OverlayIds kOverlays[] = {
    {CConfigDlg::kIoAlarmId, 10626, CConfigDlg::kIoAnchorId, CConfigDlg::kIoXId, CConfigDlg::kIoYId},
    {CConfigDlg::kAccId, 10640, CConfigDlg::kAccAnchorId, CConfigDlg::kAccXId, CConfigDlg::kAccYId},
    {CConfigDlg::kDriverId, 10641, CConfigDlg::kDriverAnchorId, CConfigDlg::kDriverXId, CConfigDlg::kDriverYId},
    {CConfigDlg::kPlateId, 10649, CConfigDlg::kPlateAnchorId, CConfigDlg::kPlateXId, CConfigDlg::kPlateYId},
};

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
    return true;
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
        ShowMessageBox(Text(10658).arg(QString::fromStdString(setting->GetPasswordFilePath())), MB_OK, this);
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
    std::map<int, int> values;
    for (const auto& [id, edit] : edits_) {
        if (!ReadEdit(id, values[id]))
            return;
    }
    if (!CheckRange(kIoXId, values[kIoXId], 0, 720, 10628) || !CheckRange(kIoYId, values[kIoYId], 0, 576, 10629) ||
        !CheckRange(kAccXId, values[kAccXId], 0, 720, 10628) || !CheckRange(kAccYId, values[kAccYId], 0, 576, 10629))
        return;

    CSetting* setting = CSetting::GetInstance();
    setting->SetRgb16(GetCheck(kRgb16Id)->isChecked());
    setting->SetWaterMark(GetCheck(kWaterMarkId)->isChecked());
    setting->SetIoAlarm(GetCheck(kIoAlarmId)->isChecked());
    setting->SetOsd(values[kIoXId], values[kIoYId], GetCombo(kIoAnchorId)->currentIndex());
    setting->SetAcc(GetCheck(kAccId)->isChecked());
    setting->SetAccOsd(values[kAccXId], values[kAccYId], GetCombo(kAccAnchorId)->currentIndex());
    setting->SetDriver(GetCheck(kDriverId)->isChecked());
    setting->SetDriverOsd(values[kDriverXId], values[kDriverYId], GetCombo(kDriverAnchorId)->currentIndex());
    setting->SetLicenseNum(GetCheck(kPlateId)->isChecked());
    setting->SetLicenseNumOsd(values[kPlateXId], values[kPlateYId], GetCombo(kPlateAnchorId)->currentIndex());
    setting->SetWndNum(GetCombo(kPaneCountId)->currentIndex() + 1);

    QComboBox* mapKind = GetCombo(kMapKindId);
    const int oldKind = setting->GetMapType();
    // No entry chosen: the kind stays as it is.
    const int newKind = mapKind->currentIndex() >= 0 ? mapKind->currentData().toInt() : oldKind;
    setting->SetMapSettings(newKind, GetCheck(kTrackGpsId)->isChecked(), GetCheck(kFixGpsId)->isChecked());

    const int language = GetCombo(kLanguageId)->currentIndex();
    if (language != initialLanguage_ || newKind != oldKind) {
        setting->SetLanguage(language + 1);
        ShowMessageBoxText(10606, MB_OK, this);
        setting->RequestRestart();
        if (CTramvueDlg* main = CTramvueDlg::GetMainWindow())
            QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
    }
    CDlgPopupBase::accept();
}
