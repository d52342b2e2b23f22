// A dark strip of evenly spaced captions between two margins.
#pragma once
#include <QFont>
#include <QString>
#include <QWidget>
#include <vector>
#include "ColorRef.h"

class CWndTickText : public QWidget {
    Q_OBJECT
public:
    static constexpr COLORREF kBackColor = 0x2C2C2C;
    static constexpr COLORREF kTextColor = 0x808080;
    static constexpr int kMaxCaptions = 16;

    explicit CWndTickText(QWidget* parent = nullptr);

    QString GetCaption(int index) const;
    // The x each caption is centred on for a strip of that width (none when
    // the margins leave no room).
    std::vector<int> CaptionCentres(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF backColor_ = kBackColor;
    QFont font_;
    int intervals_ = 8;
    int leftMargin_ = 40;
    int rightMargin_ = 40;
    QString captions_[kMaxCaptions];
};
