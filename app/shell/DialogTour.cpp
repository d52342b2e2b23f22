/*
 * Builds two lists of named factories, one for dialogs and one for the main window's panes,
 * without creating a window while the lists are built. A window comes into being when a stop's
 * make function is called, and the caller then owns it. Sample content is filled in at that moment
 * too, so texts, theme paths and the current time are those of the call. The helpers at the top
 * cover the dialogs; the panes have hand-written factories because they need a size and data in a
 * set order.
 */
#include "DialogTour.h"
#include <QDateTime>
#include <QTreeWidget>
#include <QWidget>
#include "AboutDlg.h"
#include "AssocDialogs.h"
#include "DlgCapture.h"
#include "DlgConvert.h"
#include "DlgCtrlBar.h"
#include "DlgCurve.h"
#include "DlgGetPicture.h"
#include "DlgLoading.h"
#include "DlgLogin.h"
#include "DlgMsg.h"
#include "DlgMsgTip.h"
#include "DlgPassword.h"
#include "DlgPreview.h"
#include "DlgPrintNotes.h"
#include "DlgSearchAlarm.h"
#include "DlgSearchFile.h"
#include "DlgSearchFileList.h"
#include "DlgUserInfo.h"
#include "DlgUserMgr.h"
#include "Language.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "WndSpeedCurve.h"

namespace {

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// Dialog must be constructible without arguments. The factory keeps its own copy of fill, so it
// can be called repeatedly and makes a new dialog each time. The test of fill is needed because
// calling an empty std::function throws.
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

// The text id is captured, not the text, so the lookup happens when the box is made and follows
// the language loaded then.
DialogTourStop MessageBoxStop(const char* name, int type, int textId)
{
    return {QString::fromLatin1(name), [type, textId] {
                auto box = std::make_unique<CDlgMsgTip>(type);
                box->SetTexts(Text(textId), Text(10201));
                return std::unique_ptr<QWidget>(std::move(box));
            }};
}

// The two parts are joined without a separator, so the theme folder must already end with its
// slash.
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
    // The icon flag and the button set travel in one value, hence the cast that makes both
    // operands unsigned.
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
        page.SetDriverText(QStringLiteral("FLEET-NORTH"));
        page.SetVehicleInfo(QString(), QString(), 0, QStringLiteral("62.5 km/h"));
    }));
    stops.push_back(Stop<CDlgPrintNotes>("report-notes"));
    stops.push_back(Stop<CDlgSearchFile>("search-files", [](CDlgSearchFile& search) {
        const QDateTime now = QDateTime::currentDateTime();
        // The range is the last hour up to now: made at 00:30, it starts at 23:30 of the day
        // before. It is set ahead of the explicit OnInitDialog call.
        search.SetTimeRange(now, now.addSecs(-3600), now);
        search.OnInitDialog();
    }));
    stops.push_back(Stop<CDlgSearchAlarm>("search-alarms", [](CDlgSearchAlarm& search) {
        QString names[CDlgSearchAlarm::kTypeCount];
        // The whole array is handed over, so each of the kTypeCount entries gets a label, "1" for
        // index 0 and so on.
        for (int i = 0; i < CDlgSearchAlarm::kTypeCount; ++i)
            names[i] = QString::number(i + 1);
        search.SetDateAndTypes(QDate::currentDate().toString(Qt::ISODate), names);
        search.OnInitDialog();
    }));
    stops.push_back(Stop<CDlgSearchFileList>("result-list", [](CDlgSearchFileList& list) {
        // Passing the tree to the constructor inserts the item and makes the tree its owner, so it
        // needs no delete here.
        auto* item = new QTreeWidgetItem(list.GetList());
        item->setText(0, QStringLiteral("1"));
    }));
    return stops;
}

std::vector<DialogTourStop> PanelTourStops()
{
    std::vector<DialogTourStop> stops;
    stops.push_back({QStringLiteral("preview-page"), [] {
                         // Seventeen groups: three pages.
                         static PlayList groups(17);
                         // The page is given the address of the list, which is static so that it
                         // outlives this function and the page. Pages made by repeated calls share
                         // that one list.
                         auto page = std::make_unique<CDlgPreview>();
                         page->resize(820, 420);
                         page->ResetCells();
                         page->SetFiles(&groups);
                         return std::unique_ptr<QWidget>(std::move(page));
                     }});
    stops.push_back({QStringLiteral("control-bar"), [] {
                         auto bar = std::make_unique<CDlgCtrlBar>();
                         bar->resize(700, 70);
                         // The third value of SYSTEMTIME is the weekday, counted from Sunday as 0:
                         // 28 February 2023 is a Tuesday, so 2. The time of day is 10:15:10.
                         bar->SetTimeText(SYSTEMTIME{2023, 2, 2, 28, 10, 15, 10, 0}, 3725);
                         bar->SetPosition(65);
                         return std::unique_ptr<QWidget>(std::move(bar));
                     }});
    // The curve panel with each of its four views, a group of the day open.
    const char* const views[] = {"curve-speed", "curve-inputs", "curve-acceleration", "curve-vehicle-data"};
    // The bound must match the number of names in views, and each index must also be one that
    // ShowCurve accepts. The index is captured by value, since the loop variable is gone when the
    // factory runs.
    for (int view = 0; view < 4; ++view) {
        stops.push_back({QString::fromLatin1(views[view]), [view] {
                             auto panel = std::make_unique<CDlgCurve>();
                             panel->resize(900, 200);
                             // The braces zero the fields that are not set below. A start of
                             // 10:15:10 and 30000 ms give a group that runs to 10:15:40.
                             FileInfo info{};
                             info.start = SYSTEMTIME{2023, 2, 2, 28, 10, 15, 10, 0};
                             info.durationMs = 30000;
                             panel->GetSpeedView()->SetFileInfo(&info);
                             panel->GetSpeedView()->UpdateTimeAxis();
                             panel->GetIoView()->SetFileInfo(&info);
                             panel->GetTemplateView()->SetFileInfo(&info);
                             panel->ShowCurve(view);
                             return std::unique_ptr<QWidget>(std::move(panel));
                         }});
    }
    return stops;
}
