// The curve panel below the video area: the speed, input, acceleration and
// vehicle-data views, one shown at a time, and the navigation tree on the
// left that picks the view. Whoever feeds the views reaches them through
// the panel's accessors.
#pragma once
#include <QWidget>
#include "TramvueButton.h"
#include "ViewRect.h"
#include "WndCurveTemplate.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"
#include "WndTree.h"

// Where the views and the tree lie in a client area of the given size.
struct CurvePanelLayout {
    ViewRect views;
    ViewRect tree;
    static CurvePanelLayout Compute(int width, int height);
};

class CDlgCurve : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 161;
    static constexpr int kSpeedButtonId = 1132;
    static constexpr int kIoButtonId = 1133;
    static constexpr int kAccelerationButtonId = 1135;
    enum ViewIndex { kSpeedView = 0, kIoView = 1, kSensorView = 2, kTemplateView = 3 };

    explicit CDlgCurve(QWidget* parent = nullptr);
    ~CDlgCurve() override;

    // Shows the view of the index (0..3) and hides the other three.
    void ShowCurve(int index);
    int GetShownCurve() const { return shown_; }
    // WM_COMMAND of the three (hidden) buttons.
    void OnCommand(int id);
    void RecalcLayout();

    CWndSpeedCurve* GetSpeedView() { return &speedView_; }
    CWndIO* GetIoView() { return &ioView_; }
    CWndSensor* GetSensorView() { return &sensorView_; }
    CWndCurveTemplate* GetTemplateView() { return &templateView_; }
    CWndTree* GetTree() { return &tree_; }
    CWndCurveBase* GetView(int index);
    CxTramvueButton* GetButton(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateChildren();

    CxTramvueButton accelerationButton_{this};
    CxTramvueButton speedButton_{this};
    CxTramvueButton ioButton_{this};
    CWndSpeedCurve speedView_{this};
    CWndIO ioView_{this};
    CWndSensor sensorView_{this};
    CWndTree tree_{this};
    CWndCurveTemplate templateView_{this};
    int shown_ = -1;
};
