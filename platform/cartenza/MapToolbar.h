// The map's small toolbar: zoom in, zoom out and the kind of map. It offers
// only the kinds the program's settings know.
#pragma once
#include <QWidget>

class QComboBox;
class QToolButton;

namespace cartenza {

// The map kinds of the settings (MAP_KIND_ of Cartenza.h): 0, 1 and 3.
bool IsKnownMapKind(int kind);

class MapToolbar : public QWidget {
    Q_OBJECT
public:
    MapToolbar(QWidget* parent, int kind, bool english);
    // Which items show: bit 0 the zoom buttons, bit 1 the kind box; 8 asks for both.
    void ShowItems(int items);

signals:
    void ZoomInClicked();
    void ZoomOutClicked();
    void KindChosen(int kind);

private:
    QToolButton* zoomIn_;
    QToolButton* zoomOut_;
    QComboBox* kinds_;
};

}  // namespace cartenza
