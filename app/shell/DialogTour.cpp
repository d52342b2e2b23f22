#include "DialogTour.h"
#include <QDateTime>
#include <QTreeWidget>
#include <QWidget>
#include "AboutDlg.h"
#include "AssocDialogs.h"
#include "DlgCapture.h"
#include "DlgConvert.h"
#include "DlgGetPicture.h"
#include "DlgLoading.h"
#include "DlgLogin.h"
#include "DlgMsg.h"
#include "DlgMsgTip.h"
#include "DlgPassword.h"
#include "DlgPrintNotes.h"
#include "DlgSearchAlarm.h"
#include "DlgSearchFile.h"
#include "DlgSearchFileList.h"
#include "DlgUserInfo.h"
#include "DlgUserMgr.h"
#include "Language.h"
#include "Setting.h"
#include "SettingsDialog.h"

namespace {

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

template <typename Dialog>
DialogTourStop Stop(const char* name, std::function<void(Dialog&)> fill = {})
{
    return {QString::fromLatin1(name), [fill] {
                auto dialog = std::make_unique<Dialog>();
                if (fill)
                    fill(*dialog);
                return std::unique_ptr<QWidget>(std::move(dialog));
            }};
}

DialogTourStop MessageBoxStop(const char* name, int type, int textId)
{
    return {QString::fromLatin1(name), [type, textId] {
                auto box = std::make_unique<CDlgMsgTip>(type);
                box->SetTexts(Text(textId), Text(10201));
                return std::unique_ptr<QWidget>(std::move(box));
            }};
}

QString ThemePicture(const char* name)
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + QString::fromLatin1(name);
}

} // namespace

std::vector<DialogTourStop> DialogTourStops()
{
    std::vector<DialogTourStop> stops;
    stops.push_back(Stop<CDlgLogin>("login"));
    stops.push_back(Stop<CConfigDlg>("settings"));
    stops.push_back(Stop<CDlgFileRelation>("associations"));
    stops.push_back(Stop<CDlgRelation>("association-prompt"));
    stops.push_back(Stop<CDlgUserMgr>("user-manager"));
    stops.push_back(Stop<CDlgUserInfo>("user-information"));
    stops.push_back(Stop<CAboutDlg>("about"));
    stops.push_back(MessageBoxStop("message-ok", MB_OK, 10501));
    stops.push_back(MessageBoxStop("message-ok-cancel", MB_OKCANCEL, 11113));
    stops.push_back(Stop<CDlgMsg>("message-countdown", [](CDlgMsg& box) {
        box.SetType(CDlgMsg::kIconQuestion | unsigned(MB_YESNO));
        box.SetText(Text(11113));
    }));
    stops.push_back(Stop<CDlgLoading>("loading"));
    stops.push_back(Stop<CDlgCapture>("capture", [](CDlgCapture& popup) {
        popup.SetPicture(ThemePicture("btn_common.jpg"));
    }));
    stops.push_back(Stop<CDlgPassword>("password"));
    stops.push_back(Stop<CDlgConvert>("conversion"));
    stops.push_back(Stop<CDlgGetPicture>("report-page", [](CDlgGetPicture& page) {
        page.SetPictures({ThemePicture("btn_common.jpg")});
    }));
    stops.push_back(Stop<CDlgPrintNotes>("report-notes"));
    stops.push_back(Stop<CDlgSearchFile>("search-files", [](CDlgSearchFile& search) {
        const QDateTime now = QDateTime::currentDateTime();
        search.SetTimeRange(now, now.addSecs(-3600), now);
        search.OnInitDialog();
    }));
    stops.push_back(Stop<CDlgSearchAlarm>("search-alarms", [](CDlgSearchAlarm& search) {
        QString names[CDlgSearchAlarm::kTypeCount];
        for (int i = 0; i < CDlgSearchAlarm::kTypeCount; ++i)
            names[i] = QString::number(i + 1);
        search.SetDateAndTypes(QDate::currentDate().toString(Qt::ISODate), names);
        search.OnInitDialog();
    }));
    stops.push_back(Stop<CDlgSearchFileList>("result-list", [](CDlgSearchFileList& list) {
        auto* item = new QTreeWidgetItem(list.GetList());
        item->setText(0, QStringLiteral("1"));
    }));
    return stops;
}
