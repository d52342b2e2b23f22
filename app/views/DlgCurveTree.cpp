/*
 * Fills a QTreeWidget with three groups and their items and turns clicks into view changes of the
 * owning CDlgCurve. Each item carries a number in Qt::UserRole, 1000 to 1002 for groups and the
 * kItems ids for the rest, and OnItemClicked chooses its action by that number. The tree is built
 * once in the constructor; SetOwnerDialog has to follow before item clicks can reach a panel.
 * Images are loaded before the groups are made because SetGroupImage reads them.
 */
#include "DlgCurveTree.h"
#include <QBitmap>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPixmap>
#include <QTreeWidget>
#include "DlgCurve.h"
#include "Language.h"
#include "Setting.h"
#include "UITool.h"

namespace {
constexpr int kImageSize = 18;

struct ItemEntry {
    int group;
    int id;
    int textId;     // 0: the literal "IO"
};
// The order here is the order of the items within each group; only the ids of group 0 lead to a
// view in OnItemClicked.
constexpr ItemEntry kItems[] = {
    {0, 2002, 10318}, {0, 2003, 10316}, {0, 2004, 10322}, {0, 2005, 0},     {0, 2001, 10317},
    {1, 3001, 10323}, {1, 3002, 10324}, {2, 4001, 10325}, {2, 4002, 10326}, {2, 4003, 10327},
    {2, 4004, 10328}, {2, 4005, 10329},
};

// The image strip cut into 18-pixel squares, white shown as transparent.
std::vector<QIcon> LoadImageStrip(const QString& path)
{
    std::vector<QIcon> icons;
    const QImage strip = LoadBitmapFile(path);
    if (strip.isNull())
        return icons;
    // Only whole squares are cut: a strip 50 pixels wide gives icons at 0 and 18, and the last 14
    // pixels are dropped.
    for (int x = 0; x + kImageSize <= strip.width(); x += kImageSize) {
        QPixmap piece = QPixmap::fromImage(strip.copy(x, 0, kImageSize, std::min(kImageSize, strip.height())));
        piece.setMask(piece.createMaskFromColor(Qt::white));
        icons.emplace_back(piece);
    }
    return icons;
}
}

CDlgCurveTree::CDlgCurveTree(QWidget* parent) : QWidget(parent)
{
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setIconSize(QSize(kImageSize, kImageSize));
    tree_->setFont(CreateUIFont(12, 400));
    QPalette palette = tree_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    tree_->setPalette(palette);
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnItemClicked(item); });
    FillTree();
}

CDlgCurveTree::~CDlgCurveTree() = default;

void CDlgCurveTree::FillTree()
{
    images_ = LoadImageStrip(QString::fromStdString(CSetting::GetInstance()->GetThemeFolder() + "tree/tree_item.bmp"));
    CLanguage* language = CLanguage::GetInstance();
    for (int g = 0; g < 3; ++g) {
        // Group g takes text 10319 + g and data 1000 + g, so the last group has 10321 and 1002.
        groups_[g] = new QTreeWidgetItem(tree_, QStringList(language->GetString(10319 + g)));
        groups_[g]->setData(0, Qt::UserRole, 1000 + g);
        SetGroupImage(g, 0);
    }
    for (const ItemEntry& entry : kItems) {
        const QString text = entry.textId ? language->GetString(entry.textId) : QStringLiteral("IO");
        auto* item = new QTreeWidgetItem(groups_[entry.group], QStringList(text));
        item->setData(0, Qt::UserRole, entry.id);
    }
}

void CDlgCurveTree::SetGroupImage(int group, int image)
{
    groupImages_[group] = image;
    // An index past the loaded images shows none, as an image list does.
    groups_[group]->setIcon(0, image < static_cast<int>(images_.size()) ? images_[image] : QIcon());
}

int CDlgCurveTree::ItemData(const QTreeWidgetItem* item)
{
    // 0 stands for no item; no group or entry uses it as its id.
    return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

QTreeWidgetItem* CDlgCurveTree::FindItem(int id) const
{
    for (QTreeWidgetItem* group : groups_) {
        if (ItemData(group) == id)
            return group;
        for (int i = 0; i < group->childCount(); ++i)
            if (ItemData(group->child(i)) == id)
                return group->child(i);
    }
    return nullptr;
}

void CDlgCurveTree::OnItemClicked(QTreeWidgetItem* item)
{
    // A repeated click on the current item does nothing, so it doesn't fold an open group.
    if (!item || item == current_)
        return;
    current_ = item;
    const int data = ItemData(item);
    if (data >= 1000 && data <= 1002) {
        for (int g = 0; g < 3; ++g) {
            // For data 1001 only group 1 is expanded and gets image 1; the other two are closed
            // with image 0. The panel's view stays as it is.
            groups_[g]->setExpanded(g == data - 1000);
            SetGroupImage(g, g == data - 1000 ? 1 : 0);
        }
        return;
    }
    if (!owner_)
        return;
    switch (data) {
    case 2002: owner_->ShowCurve(CDlgCurve::kSpeedView); break;
    case 2005: owner_->ShowCurve(CDlgCurve::kIoView); break;
    case 2003:
    case 2004: owner_->ShowCurve(CDlgCurve::kSensorView); break;
    case 2001: owner_->ShowCurve(CDlgCurve::kTemplateView); break;
    // Items of the other two groups become current but switch nothing.
    default: break;
    }
}

void CDlgCurveTree::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0)
        tree_->setGeometry(rect());
}

void CDlgCurveTree::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
