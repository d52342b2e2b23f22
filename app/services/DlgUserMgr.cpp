/*
 * Shows the accounts of a user store in a one-column list and runs the add, change and delete
 * actions on them. The store holds the data and the list is only a copy of its names, so each
 * action that gets as far as the store or the user dialog ends in FillUserList, which reloads
 * both. Change and delete act on the name that SelectedName takes from the list. Administrator
 * rights are tested on opening and again at the start of each action.
 */
#include "DlgUserMgr.h"
#include <QHeaderView>
#include "DialogUnits.h"
#include "DlgLogin.h"
#include "DlgMsgTip.h"
#include "DlgUserInfo.h"
#include "Language.h"
#include "UserMgr.h"

// A null users selects the shared store from GetUserMgr. The pointer is borrowed and never deleted
// here, so the store must outlive the dialog.
CDlgUserMgr::CDlgUserMgr(CUserMgr* users, QWidget* parent)
    : CDlgPopupBase(kTemplateId, parent), users_(users ? users : &GetUserMgr())
{
    resize(DluSize(200, 140));
    EnsureInitialized();
}

CxTextButton* CDlgUserMgr::GetButton(int id) const
{
    // Any other id, kListId included, gives null.
    return id == kAddId ? add_ : id == kDeleteId ? delete_ : id == kModifyId ? modify_ : nullptr;
}

int CDlgUserMgr::OnCreateClient()
{
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(1);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    add_ = new CxTextButton(this);
    delete_ = new CxTextButton(this);
    modify_ = new CxTextButton(this);
    add_->SetControlId(kAddId);
    delete_->SetControlId(kDeleteId);
    modify_->SetControlId(kModifyId);
    connect(add_, &QPushButton::clicked, this, &CDlgUserMgr::accept);
    connect(modify_, &QPushButton::clicked, this, &CDlgUserMgr::OnModify);
    connect(delete_, &QPushButton::clicked, this, &CDlgUserMgr::OnDelete);
    return 0;
}

bool CDlgUserMgr::OnInitDialog()
{
    CLanguage* language = CLanguage::GetInstance();
    for (CxTextButton* button : {add_, delete_, modify_})
        button->SetImages();
    list_->setHeaderLabels({language->GetString(20104)});
    list_->header()->resizeSection(0, 180);
    list_->header()->setDefaultAlignment(Qt::AlignLeft);
    setWindowTitle(language->GetString(20106));
    FillUserList();
    add_->SetText(language->GetString(20110));
    modify_->SetText(language->GetString(20111));
    delete_->SetText(language->GetString(20112));
    // Runs after the images and captions are set, because the layout reads the buttons' sizes.
    OnSizeClient(0, width(), height());
    return true;
}

void CDlgUserMgr::OnSizeClient(int, int width, int height)
{
    // Without the list there are no children to place yet.
    if (!list_)
        return;
    // With a width of 400 and buttons 80 wide, buttonLeft is 300 and the list spans 10 to 290,
    // which leaves a gap of 10 before the buttons and a margin of 20 after them.
    const int buttonLeft = width - 20 - add_->width();
    list_->setGeometry(10, 40, buttonLeft - 20, height - 60);
    int top = 40;
    for (CxTextButton* button : {add_, delete_, modify_}) {
        MoveChildTo(buttonLeft, top, button);
        top += button->height() + 10;
    }
}

void CDlgUserMgr::FillUserList()
{
    // The accounts as the file holds them now: another copy of the program
    // may have added or deleted some since they were last read.
    const QString selected = SelectedName();
    users_->LoadUsers();
    // Deletes the items, which is why the selection was saved as text beforehand.
    list_->clear();
    for (const std::string& name : users_->GetUsers())
        list_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(name)}));
    // The user selected before stays selected while there is one.
    const QList<QTreeWidgetItem*> same = list_->findItems(selected, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // After a delete the old name matches nothing, so the first row is selected; an empty list is
    // left without a selection.
    if (!selected.isEmpty() && !same.isEmpty())
        list_->setCurrentItem(same.first());
    else if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
}

QString CDlgUserMgr::SelectedName() const
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

int CDlgUserMgr::exec()
{
    // Returns before the dialog is shown, with the same result as a cancelled one.
    if (!users_->IsCurrentUserAdmin())
        return Rejected;
    return CDlgPopupBase::exec();
}

// The base accept is not called, so the dialog stays open after an account is added.
void CDlgUserMgr::accept()
{
    if (!users_->IsCurrentUserAdmin())
        return;
    CDlgUserInfo info(users_);
    info.SetMode(CDlgUserInfo::kModeAdd);
    info.exec();
    FillUserList();     // the account the user dialog stored
}

void CDlgUserMgr::OnModify()
{
    if (!users_->IsCurrentUserAdmin())
        return;
    const QString name = SelectedName();
    // An empty name means that no row is selected.
    if (name.isEmpty()) {
        ShowMessageBoxText(20108, MB_OK, this);
        return;
    }
    CDlgUserInfo info(users_);
    info.SetMode(CDlgUserInfo::kModeChange);
    info.SetUser(name, QString());
    info.exec();
    // The accounts as the change found them: "does not exist" shows that this
    // list was out of date.
    FillUserList();
}

void CDlgUserMgr::OnDelete()
{
    if (!users_->IsCurrentUserAdmin())
        return;
    const QString name = SelectedName();
    if (name.isEmpty()) {
        ShowMessageBoxText(20108, MB_OK, this);
        return;
    }
    // Tested before the question below, so nobody is asked to confirm a deletion that is then
    // refused.
    if (users_->IsCurrentUser(name.toStdString())) {
        ShowAccountMessage(AccountResult::kCurrentUser, name, users_, this);
        return;
    }
    if (ShowMessageBox(CLanguage::GetInstance()->GetString(20114).arg(name), MB_OKCANCEL, this) != IDOK)
        return;
    AccountResult why = AccountResult::kDone;
    // The reason in why is used only when the deletion fails.
    if (users_->DeleteUser(name.toStdString(), &why))
        ForgetLoginName(name);      // the login no longer offers it
    else
        ShowAccountMessage(why, name, users_, this);
    FillUserList();     // the accounts as the file now holds them
}
