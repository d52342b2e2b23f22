// Associations of the recording file extensions with the program (XDG MIME
// type, .desktop file and default application), the start-up prompt that
// offers them, and the association settings dialog that lists the
// extensions with check boxes.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <QTreeWidget>
#include <vector>
#include "FileRecord.h"
#include "PopupDialog.h"
#include "XButton.h"

// The extensions of the start-up check, in the order the prompt writes them.
const std::vector<QString>& StartupExtensions();
// "MDVR" followed by the extension with its dot.
QString AssociationClassName(const QString& extension);
// On: writes the association for this program. Off: removes it, only when
// it is this program's.
void SetAssociation(const QString& extension, bool on);
bool IsAssociated(const QString& extension);
// At start-up, when nothing was named and the check is on: the prompt, when
// one of the start-up extensions is not associated.
void RunStartupAssociationCheck();

class CDlgRelation : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 145;
    static constexpr int kTextId = 1031;
    static constexpr int kAskAgainId = 1035;

    explicit CDlgRelation(QWidget* parent = nullptr);

    QCheckBox* GetAskAgainCheck() const { return askAgain_; }
    CxTextButton* GetOkButton() const { return ok_; }
    CxTextButton* GetCancelButton() const { return cancel_; }

    void accept() override;
    void reject() override;

private:
    QLabel* text_;
    QCheckBox* askAgain_;
    CxTextButton* ok_;
    CxTextButton* cancel_;
};

class CDlgFileRelation : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 169;
    static constexpr int kListId = 1188;

    // results: the search results whose first channel files add extensions.
    explicit CDlgFileRelation(const std::vector<FileRecord>* results = nullptr, QWidget* parent = nullptr);

    QTreeWidget* GetList() const { return list_; }
    const std::vector<QString>& GetExtensions() const { return extensions_; }
    CxTextButton* GetOkButton() const { return ok_; }

    void accept() override;

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    void OnSizeClient(int type, int width, int height) override;

private:
    void AddRow(const QString& extension);

    QTreeWidget* list_ = nullptr;
    CxTextButton* ok_ = nullptr;
    CxTextButton* cancel_ = nullptr;
    std::vector<QString> extensions_;
    std::vector<FileRecord> results_;
};
