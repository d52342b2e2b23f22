/*
 * Stacks four curve views in one place and shows one at a time, with a navigation tree to their
 * left. Clicks on the three hidden buttons go through OnCommand to ShowCurve, the one method that
 * changes shown_ and the visible view. GetView turns an index into a view for showing and for
 * layout, and both loops over it need the ViewIndex values to stay contiguous. Geometry comes from
 * CurvePanelLayout on each resize, while paintEvent draws the background around the same fixed
 * offsets.
 */
#include "DlgCurve.h"
#include <QKeyEvent>
#include <QPainter>
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"
#include "UITool.h"

CurvePanelLayout CurvePanelLayout::Compute(int width, int height)
{
    CurvePanelLayout layout;
    // At 800 by 300 the views get 204,2 to 796,298 and the tree 14,10 to 194,290, leaving a
    // 10-pixel gap for the divider drawn at x = 200.
    layout.views = {204, 2, width - 4, height - 2};
    layout.tree = {14, 10, 194, height - 10};
    return layout;
}

CDlgCurve::CDlgCurve(QWidget* parent) : QWidget(parent)
{
    CreateChildren();
    // The children must be set up first: CreateChildren hides the views other than the speed view,
    // and this call then makes shown_ agree with what is visible.
    ShowCurve(kSpeedView);
}

CDlgCurve::~CDlgCurve() = default;

void CDlgCurve::CreateChildren()
{
    const std::string theme = CSetting::GetInstance()->GetThemeFolder();
    const QString normal = QString::fromStdString(theme + "curve_btn.jpg");
    const QString active = QString::fromStdString(theme + "curve_btn_sel.jpg");
    CLanguage* language = CLanguage::GetInstance();
    const std::pair<CxTramvueButton*, QString> buttons[] = {
        {&accelerationButton_, language->GetString(10316)},
        {&speedButton_, language->GetString(10318)},
        {&ioButton_, QStringLiteral("IO")},
    };
    for (const auto& [button, caption] : buttons) {
        button->SetImages(normal, active);
        button->SetText(caption);
        button->SetTextColors(0, 0);
        button->hide();
    }
    connect(&speedButton_, &QPushButton::clicked, this, [this] { OnCommand(kSpeedButtonId); });
    connect(&ioButton_, &QPushButton::clicked, this, [this] { OnCommand(kIoButtonId); });
    connect(&accelerationButton_, &QPushButton::clicked, this, [this] { OnCommand(kAccelerationButtonId); });

    ioView_.hide();
    sensorView_.hide();
    templateView_.hide();
    tree_.SetOwnerDialog(this);
}

CWndCurveBase* CDlgCurve::GetView(int index)
{
    switch (index) {
    case kSpeedView: return &speedView_;
    case kIoView: return &ioView_;
    case kSensorView: return &sensorView_;
    case kTemplateView: return &templateView_;
    default: return nullptr;
    }
}

CxTramvueButton* CDlgCurve::GetButton(int id)
{
    switch (id) {
    case kSpeedButtonId: return &speedButton_;
    case kIoButtonId: return &ioButton_;
    case kAccelerationButtonId: return &accelerationButton_;
    default: return nullptr;
    }
}

void CDlgCurve::ShowCurve(int index)
{
    // An index outside 0..3 leaves the present view and shown_ as they were.
    if (!GetView(index))
        return;
    for (int i = kSpeedView; i <= kTemplateView; ++i)
        GetView(i)->setVisible(i == index);
    shown_ = index;
}

void CDlgCurve::OnCommand(int id)
{
    switch (id) {
    case kSpeedButtonId: ShowCurve(kSpeedView); break;
    case kIoButtonId: ShowCurve(kIoView); break;
    case kAccelerationButtonId: ShowCurve(kSensorView); break;
    default: break;
    }
}

void CDlgCurve::RecalcLayout()
{
    if (width() <= 0 || height() <= 0)
        return;
    const CurvePanelLayout layout = CurvePanelLayout::Compute(width(), height());
    // Hidden views are sized too, so ShowCurve can switch without a new layout.
    for (int i = kSpeedView; i <= kTemplateView; ++i)
        GetView(i)->setGeometry(layout.views.ToQRect());
    tree_.setGeometry(layout.tree.ToQRect());
}

void CDlgCurve::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

// A child panel: Enter and Esc must not close or hide it.
void CDlgCurve::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDlgCurve::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const int w = width();
    const int h = height();
    FillSolidRect(&dc, QRect(0, 0, w, h), 0xFFFFFF);
    // Runs on to x = 220, under the left edge of the views at 204.
    DrawVerticalGradient(&dc, QRect(0, 0, 220, h), 0xFFFFFF, 0xE8E8E8);
    DrawRoundRect(&dc, 0, 0, w - 1, h - 1, 8, 8, 0x7F7F7F);
    FillCorners(&dc, 0, 0, w, h, 0xE6E6E6, true, true, true, true);
    DrawVerticalGradient(&dc, QRect(200, 0, 1, h), 0x808080, 0x7A7A7A);
}
