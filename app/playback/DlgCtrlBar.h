// The strip of controls under the video panes: a text line (rate, the
// group's date and time span, the clock of the playing position and
// position/duration), the seek bar, the sound button and the volume bar,
// and a row of skinned buttons. It never touches the player: every click is
// posted to its notify window as WM_CTRLBAR_COMMAND with the button's id.
#pragma once
#include <QWidget>
#include <functional>
#include <map>
#include "StaticProgress.h"
#include "SystemTime.h"
#include "TramvueButton.h"

class CDlgCtrlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 156;
    static constexpr int kSeekBarId = 507;
    static constexpr int kVolumeBarId = 502;
    enum ButtonId : int {
        ID_PLAY = 1115, ID_STOP = 1116, ID_FULL_SCREEN = 1117, ID_AVI = 1118, ID_CAPTURE = 1119, ID_REPORT = 1120,
        ID_ONE_WINDOW = 1122, ID_FOUR_WINDOWS = 1123, ID_NINE_WINDOWS = 1124, ID_SOUND = 1125, ID_FAST = 1144,
        ID_SLOW = 1145, ID_NEXT_FRAME = 1146, ID_PRIOR_FRAME = 1147, ID_NEXT_SECTION = 1148,
        ID_PRIOR_SECTION = 1149, ID_START_RECORD = 1150, ID_STOP_RECORD = 1151,
    };

    explicit CDlgCtrlBar(QWidget* parent = nullptr);

    // The current play rate, asked for by UpdateRateText (the video area's GetRate).
    void SetRateSource(std::function<int()> source) { rateSource_ = std::move(source); }
    void SetNotifyWnd(QObject* receiver) { notifyWnd_ = receiver; }
    void SetPlayState(bool paused);
    void SetSoundState(bool on);
    void SetTimeText(const SYSTEMTIME& start, int durationSeconds);
    void SetPosition(int seconds);
    void UpdateRateText();

    CStaticProgress* GetSeekBar() { return &seekBar_; }
    CStaticProgress* GetVolumeBar() { return &volumeBar_; }
    CxTramvueButton* GetButton(int id) const;
    const QString& GetPositionText() const { return positionText_; }
    const QString& GetSpanText() const { return spanText_; }
    const QString& GetClockText() const { return clockText_; }
    const QString& GetRateText() const { return rateText_; }
    QRect GetSeparator1() const { return separator1_; }
    QRect GetSeparator2() const { return separator2_; }
    QRect GetTextRect() const { return textRect_; }
    QRect GetRateRect() const { return rateRect_; }

    void RecalcLayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CxTramvueButton* AddButton(int id);
    void OnCommandButton(int id);
    QString SkinPath(const char* name) const;

    std::map<int, CxTramvueButton*> buttons_;
    std::function<int()> rateSource_;
    QObject* notifyWnd_ = nullptr;
    QRect textRect_{40, 2, 0, 12};
    QRect rateRect_{10, 2, 30, 12};
    QString positionText_ = QStringLiteral("00:00/00:00");
    QString spanText_;
    QString clockText_;
    QString rateText_ = QStringLiteral("1X");
    int durationSeconds_ = 0;
    int64_t startTime_ = 0;
    QRect separator1_;
    QRect separator2_;
    CStaticProgress seekBar_;
    CStaticProgress volumeBar_;
};
