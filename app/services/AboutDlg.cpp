/*
 * Builds the About box in two steps: OnCreateClient makes the child widgets, then OnInitDialog
 * gives them their texts, the logo and pixel positions. OnInitDialog uses the widget pointers
 * unchecked, so the widgets must exist by then.
 */
#include "AboutDlg.h"
#include <QPixmap>
#include "DialogUnits.h"
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UITool.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDlgPopupBase(kTemplateId, parent)
{
    resize(DluSize(187, 96));
}

int CAboutDlg::OnCreateClient()
{
    ok_ = new CxTextButton(this);
    ok_->SetControlId(1);
    icon_ = new QLabel(this);
    version_ = new QLabel(this);
    copyright_ = new QLabel(this);
    connect(ok_, &QPushButton::clicked, this, &CAboutDlg::accept);
    return 0;
}

bool CAboutDlg::OnInitDialog()
{
    CLanguage* language = CLanguage::GetInstance();
    ok_->SetImages();
    setWindowTitle(language->GetString(10201));
    QString version;
    GetOwnFileVersion(version);
    version_->setText(version);
    copyright_->setText(language->GetString(10203));
    ok_->SetText(language->GetString(10001));

    const QPixmap logo(QString::fromStdString(CSetting::GetInstance()->GetLogoPath()));
    icon_->setPixmap(logo);
    icon_->setGeometry(20, 50, 44, 44);
    // Both labels start at x 80, clear of the icon that ends at 64 (20 + 44), and stop 20 pixels
    // short of the right edge.
    version_->setGeometry(80, 50, width() - 100, 24);
    copyright_->setGeometry(80, 80, width() - 100, 40);
    copyright_->setWordWrap(true);
    LayoutBottomButtons(this, {ok_});
    return true;
}
