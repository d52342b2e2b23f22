// Toolbar of the map widget.
#include "MapToolbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

#include "Cartenza.h"

namespace cartenza {

bool IsKnownMapKind(int kind)
{
    return kind == MAP_KIND_GOOGLE || kind == MAP_KIND_MAPINFO || kind == MAP_KIND_BAIDU;
}

MapToolbar::MapToolbar(QWidget* parent, int kind, bool english)
    : QWidget(parent), zoomIn_(new QToolButton(this)), zoomOut_(new QToolButton(this)), kinds_(new QComboBox(this))
{
    setObjectName(QStringLiteral("mapToolbar"));
    zoomIn_->setObjectName(QStringLiteral("zoomIn"));
    zoomOut_->setObjectName(QStringLiteral("zoomOut"));
    kinds_->setObjectName(QStringLiteral("mapKind"));
    zoomIn_->setText(QStringLiteral("+"));
    zoomOut_->setText(QStringLiteral("\u2212"));
    zoomIn_->setToolTip(english ? QStringLiteral("Zoom in") : QStringLiteral("\u653e\u5927"));
    zoomOut_->setToolTip(english ? QStringLiteral("Zoom out") : QStringLiteral("\u7f29\u5c0f"));
    kinds_->setToolTip(english ? QStringLiteral("Map") : QStringLiteral("\u5730\u56fe"));
    // The names and order of the settings dialog's map list.
    kinds_->addItem(QStringLiteral("Google"), MAP_KIND_GOOGLE);
    kinds_->addItem(QStringLiteral("Baidu"), MAP_KIND_BAIDU);
    kinds_->addItem(QStringLiteral("MapInfo"), MAP_KIND_MAPINFO);
    // findData gives -1 for a kind not in the list; max turns that into row 0, Google.
    kinds_->setCurrentIndex(std::max(0, kinds_->findData(kind)));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(zoomIn_);
    layout->addWidget(zoomOut_);
    layout->addWidget(kinds_);
    // A child widget paints no background of its own by default, and the map would show between
    // the buttons.
    setAutoFillBackground(true);

    connect(zoomIn_, &QToolButton::clicked, this, &MapToolbar::ZoomInClicked);
    connect(zoomOut_, &QToolButton::clicked, this, &MapToolbar::ZoomOutClicked);
    // activated comes from the user's choice, not from setCurrentIndex, and also when the same row
    // is chosen again. The index is the row, so the kind is read from the item's data.
    connect(kinds_, &QComboBox::activated, this, [this](int index) { emit KindChosen(kinds_->itemData(index).toInt()); });
}

void MapToolbar::ShowItems(int items)
{
    // Bit 3 overrides the others: 8 shows everything, 1 only the zoom buttons, 2 only the kind
    // box, 0 nothing.
    const bool all = (items & 8) != 0;
    zoomIn_->setVisible(all || (items & 1));
    zoomOut_->setVisible(all || (items & 1));
    kinds_->setVisible(all || (items & 2));
    // No layout holds the toolbar itself, so it has to resize itself to the items still showing.
    adjustSize();
}

}  // namespace cartenza
