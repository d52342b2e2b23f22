#include "TramvueApp.h"
#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include "AVPlay.h"
#include "AssocDialogs.h"
#include "DlgLogin.h"
#include "GMap.h"
#include "Language.h"
#include "MainWindow.h"
#include "PathUtil.h"
#include "ProcessUtil.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UITool.h"

namespace {

// Qt's own dialogs (file chooser, print dialog, their buttons) speak the
// interface's language; English needs no translation.
void LoadQtTranslations(bool english)
{
    static std::unique_ptr<QTranslator> translator;
    if (translator) {
        QCoreApplication::removeTranslator(translator.get());
        translator.reset();
    }
    if (english)
        return;
    auto loaded = std::make_unique<QTranslator>();
    if (loaded->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(loaded.get()))
        translator = std::move(loaded);
}

}  // namespace

CTramvueApp::CTramvueApp()
{
    qApp->installEventFilter(this);
}

CTramvueApp::~CTramvueApp()
{
    qApp->removeEventFilter(this);
    CSetting::ReleaseInstance();
}

bool CTramvueApp::InitInstance(const std::vector<std::string>& args)
{
    // Pictures of copies that were killed are cleared; a running copy's stay.
    ClearStaleTempFolders();
    // A second copy is not refused: it runs without the lock.
    const int instanceLock = CreateUniqueMutex(kInstanceLockName);
    AVPLAY_Initialize();
    CGMap::Initialize();
    CGMap::LoadSkin(QStringLiteral("WinXP.Royale.cjstyles"));

    CSetting* setting = CSetting::GetInstance();
    // The theme comes first: the association prompt may show during Load.
    InitUIStyle(setting->GetDataFolder().empty() ? ::GetDataFolder() : setting->GetDataFolder());
    setting->SetAssociationCheck(&RunStartupAssociationCheck);
    setting->Load(args);
    LoadQtTranslations(setting->IsEnglish());
    LoadAppTitle();
    CGMap::InitLanguage(QString::fromStdString(setting->GetLanguageFile()));

    RunDialogs();

    if (instanceLock >= 0)
        CloseUniqueMutex(instanceLock);
    AVPLAY_UnInitialize();
    CGMap::UnInitialize();
    CLanguage::ReleaseInstance();
    return false;
}

bool CTramvueApp::RunDialogs()
{
    CDlgLogin login;
    if (login.exec() != QDialog::Accepted)
        return false;
    CTramvueDlg main;
    main.exec();
    return true;
}

void CTramvueApp::LoadAppTitle()
{
    QApplication::setApplicationDisplayName(CLanguage::GetInstance()->GetString(10005));
}

int CTramvueApp::ExitInstance()
{
    RestartIfRequested();
    return 0;
}

void CTramvueApp::RestartIfRequested()
{
    // By now the old copy has released the engine and the instance lock.
    if (CSetting::GetInstance()->IsRestartRequested())
        RestartSelf();
}

bool CTramvueApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F1)
        return true;        // there is no help
    CTramvueDlg* main = CTramvueDlg::GetMainWindow();
    if (key == Qt::Key_Escape && main && main->isVisible() && IsEscapeForMainWindow(watched, main)) {
        main->OnEscape();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool CTramvueApp::IsEscapeForMainWindow(const QObject* watched, const CTramvueDlg* main)
{
    // A menu, a message box or a dialog that is open takes its own Escape and
    // closes: only a key meant for the main window itself reaches it.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != main || QApplication::activePopupWidget())
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == main;
}
