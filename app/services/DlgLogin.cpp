#include "DlgLogin.h"
#include <algorithm>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include "DialogUnits.h"
#include "DlgMsgTip.h"
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UserMgr.h"

namespace {

// The history of recent names, in the program's own profile: section
// "Player-User", values "#1" (newest) to "#10".
void ConfigureHistory(CMRUComboBox& history)
{
    history.SetMRURegKey(QStringLiteral("Player-User"));
    history.SetMRUValueFormat(QStringLiteral("#%d"));
}

}  // namespace

bool ForgetLoginName(const QString& name)
{
    CMRUComboBox history;
    ConfigureHistory(history);
    history.SetAutoSaveOnDestroy(false);
    return history.RemoveFromMRU(name);
}

CDlgLogin::CDlgLogin(CUserMgr* users, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      users_(users ? users : &GetUserMgr()),
      ok_(new CxTextButton(this)),
      cancel_(new CxTextButton(this)),
      userCombo_(new CMRUComboBox(this)),
      passwordEdit_(new QLineEdit(this)),
      userLabel_(new QLabel(this)),
      passwordLabel_(new QLabel(this)),
      noticeLabel_(new QLabel(this)),
      background_(CreateSkinImage(1))
{
    ok_->SetControlId(1);
    cancel_->SetControlId(2);
    userCombo_->setEditable(true);
    userCombo_->setInsertPolicy(QComboBox::NoInsert);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaxLength(kMaxPasswordChars);
    connect(ok_, &QPushButton::clicked, this, &CDlgLogin::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgLogin::reject);
    ok_->setDefault(true);      // Enter anywhere is OK
    resize(420, 280);
    OnInitDialog();
}

CDlgLogin::~CDlgLogin() = default;

void CDlgLogin::OnInitDialog()
{
    background_->LoadFile(GetStyleFolder() + QStringLiteral("login_bg.png"));
    if (background_->IsValid())
        resize(background_->GetWidth(), background_->GetHeight());
    // In the middle of the screen the pointer is on (a frameless window: the
    // framework's own placement would allow for a frame it does not have).
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    CLanguage* language = CLanguage::GetInstance();
    ok_->SetText(language->GetString(10001));
    ok_->SetImages();
    cancel_->SetText(language->GetString(10002));
    cancel_->SetImages();
    userLabel_->setText(language->GetString(20104));
    passwordLabel_->setText(language->GetString(10653));

    const int w = width(), h = height();
    userLabel_->setGeometry(w / 2 - 150, h / 2 - 40, 80, 24);
    userCombo_->setGeometry(w / 2 - 60, h / 2 - 40, 200, 24);
    passwordLabel_->setGeometry(w / 2 - 150, h / 2, 80, 24);
    passwordEdit_->setGeometry(w / 2 - 60, h / 2, 200, 24);
    userLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    passwordLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The accounts file's path is shown as it stands, never as markup.
    noticeLabel_->setTextFormat(Qt::PlainText);
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setStyleSheet(QStringLiteral("QLabel { color: #B00020; }"));
    noticeLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noticeLabel_->setGeometry(20, h / 2 + 32, w - 40, h / 2 - 80);
    LayoutBottomButtons(this, {ok_, cancel_});
    users_->LoadUsers();
    UpdateNotice();

    // The history of recent names, newest first in the profile, shown sorted.
    // Each login saves it at once, over the names as the profile holds them
    // then; a save of this dialog's copy when it closes would drop the names
    // another copy of the program added meanwhile.
    ConfigureHistory(*userCombo_);
    userCombo_->SetAutoRefreshAfterAdd(true);
    userCombo_->SetAutoSaveAfterAdd(true);
    userCombo_->SetAutoSaveOnDestroy(false);
    LoadHistory();
}

void CDlgLogin::LoadHistory()
{
    ListNames();
    if (userCombo_->count() > 0)
        userCombo_->setCurrentIndex(0);
}

void CDlgLogin::ListNames()
{
    userCombo_->LoadMRU();
    userCombo_->RefreshCtrl();      // keeps the text in the box
    // Only names that can log in: a user deleted since (by another copy of
    // the program, or before the history forgot deleted users) is no choice.
    for (int i = userCombo_->count() - 1; i >= 0; --i) {
        if (!users_->IsKnownUser(userCombo_->itemText(i).toStdString()))
            userCombo_->removeItem(i);
    }
    userCombo_->model()->sort(0);
}

void CDlgLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (initialized_)
        return;
    initialized_ = true;
    // Read afresh: another copy of the program may have logged a name in,
    // or added or deleted an account, since this dialog was made.
    users_->LoadUsers();
    UpdateNotice();
    LoadHistory();
    if (userCombo_->currentText().isEmpty())
        userCombo_->setFocus();
    else
        passwordEdit_->setFocus();      // the password box is always empty at start
}

void CDlgLogin::accept()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString name = userCombo_->currentText();
    const QString password = passwordEdit_->text();
    const bool ok = users_->Login(name.toStdString(), password.toStdString());
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The accounts were just read again: the names follow them.
        const QString typed = userCombo_->currentText();
        ListNames();
        userCombo_->setEditText(typed);
        UpdateNotice();
        if (users_->IsFileDamaged())
            ShowMessageBox(AccountsNotice(), MB_OK, this);
        else
            ShowMessageBoxText(20100, MB_OK, this);
        return;         // the dialog stays open with its entries
    }
    userCombo_->AddToMRU(name);
    users_->SetCurrentUser(name.toStdString());
    passwordEdit_->clear();
    QDialog::accept();
}

QString CDlgLogin::AccountsNotice() const
{
    return TextNamingFile(20121, users_->GetFilePath());
}

void CDlgLogin::UpdateNotice()
{
    QStringList notices;
    if (users_->IsFileDamaged())
        notices << AccountsNotice();
    // The first window also names a damaged settings file, whose changes
    // would otherwise be lost without a word.
    if (const CSetting* setting = CSetting::GetInstance(); setting->IsFileDamaged())
        notices << TextNamingFile(10690, setting->GetIniPath());
    noticeLabel_->setText(notices.join(QLatin1Char('\n')));
    noticeLabel_->setVisible(!notices.isEmpty());
    // Every line of the notice shows: the dialog grows below it when the
    // notice needs more room than it has (both files damaged, a long path).
    const QRect place = noticeLabel_->geometry();
    const int lines = notices.isEmpty() ? 0 : noticeLabel_->heightForWidth(place.width());
    noticeLabel_->resize(place.width(), std::max(place.height(), lines));
    const int needed = noticeLabel_->geometry().bottom() + 12 + ok_->height() + 12;
    if (needed > height()) {
        resize(width(), needed);
        LayoutBottomButtons(this, {ok_, cancel_});
    }
}

void CDlgLogin::reject()
{
    QDialog::reject();
}

void CDlgLogin::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    if (background_->IsValid()) {
        const QRect client = rect();
        background_->DrawToRect(&dc, &client, nullptr);
    } else {
        dc.fillRect(rect(), QColor(240, 240, 240));
    }
}

void CDlgLogin::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ApplyRoundRegion(this);
}

// The dialog is dragged by its body.
void CDlgLogin::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragPoint_ = event->globalPosition().toPoint();
    QDialog::mousePressEvent(event);
}

void CDlgLogin::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + (now - dragPoint_));
        dragPoint_ = now;
    }
    QDialog::mouseMoveEvent(event);
}
