// The map frame: a light grey panel with a rounded grey border that hosts
// one plain child widget, inside which the map component draws the map.
#pragma once
#include <QPointer>
#include <QWidget>

class CWndFrame : public QWidget {
    Q_OBJECT
public:
    // Control ids: the frame in the video panel, the hosted child.
    static constexpr int kFrameId = 403;
    static constexpr int kChildId = 401;

    explicit CWndFrame(QWidget* parent = nullptr);
    ~CWndFrame() override;

    // The widget the map is given as its parent.
    QWidget* GetChildHwnd() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Layout();

    QPointer<QWidget> child;
};
