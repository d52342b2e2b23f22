// The user manager: the list of accounts with add, change and delete. Only
// the administrator may open it; every change is checked again by the store.
#pragma once
#include <QTreeWidget>
#include "PopupDialog.h"
#include "XButton.h"

class CUserMgr;

class CDlgUserMgr : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 181;
    static constexpr int kListId = 1239, kAddId = 1, kDeleteId = 1257, kModifyId = 1240;

    explicit CDlgUserMgr(CUserMgr* users = nullptr, QWidget* parent = nullptr);

    void FillUserList();
    QTreeWidget* GetList() const { return list_; }
    CxTextButton* GetButton(int id) const;

    // Refuses to run unless the administrator is logged in.
    int exec() override;
    void accept() override;     // add (button 1 and Enter)
    void OnModify();
    void OnDelete();

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    void OnSizeClient(int type, int width, int height) override;

private:
    QString SelectedName() const;

    CUserMgr* users_;
    QTreeWidget* list_ = nullptr;
    CxTextButton* add_ = nullptr;
    CxTextButton* delete_ = nullptr;
    CxTextButton* modify_ = nullptr;
};
