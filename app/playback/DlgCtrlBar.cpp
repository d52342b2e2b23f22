/*
 * Builds and paints the control strip and turns clicks into posted messages. The constructor makes
 * the buttons, skins them and lays them out, and afterwards the owner feeds state in through the
 * setters. SetTimeText stores the start and duration that SetPosition needs for its clock and
 * position texts, so it has to come first when a group opens. The setters keep ready-made strings,
 * and paintEvent merely draws them over the background. Sizes flow one way: a resize runs
 * RecalcLayout, which places the child widgets and leaves the text and separator rectangles for
 * paintEvent.
 */
#include "DlgCtrlBar.h"
#include <QPainter>
#include "Language.h"
#include "MessageEvent.h"
#include "PlayRate.h"
#include "Setting.h"
#include "UITool.h"
#include "XImg.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// One row per button whose two images stay fixed. Play and sound are not in the table, because
// SetPlayState and SetSoundState choose their images by state.
struct ButtonSkin {
    int id;
    const char* normal;
    const char* active;
    int tip;   // 0: no tip
};

// The buttons of the row and the sound button; the hidden ones carry no tip.
const ButtonSkin kSkins[] = {
    {CDlgCtrlBar::ID_STOP, "stop.jpg", "stop_sel.jpg", 10008},
    {CDlgCtrlBar::ID_FAST, "fast.jpg", "fast_sel.jpg", 10012},
    {CDlgCtrlBar::ID_SLOW, "slow.jpg", "slow_sel.jpg", 10011},
    {CDlgCtrlBar::ID_PRIOR_FRAME, "prior_frame.jpg", "prior_frame_sel.jpg", 0},
    {CDlgCtrlBar::ID_NEXT_FRAME, "next_frame.jpg", "next_frame_sel.jpg", 0},
    {CDlgCtrlBar::ID_PRIOR_SECTION, "prior_section.jpg", "prior_section_sel.jpg", 10009},
    {CDlgCtrlBar::ID_NEXT_SECTION, "next_section.jpg", "next_section_sel.jpg", 10010},
    {CDlgCtrlBar::ID_START_RECORD, "start_record.jpg", "start_record_sel.jpg", 0},
    {CDlgCtrlBar::ID_STOP_RECORD, "stop_record.jpg", "stop_record_sel.jpg", 0},
    {CDlgCtrlBar::ID_CAPTURE, "capture.jpg", "capture_sel.jpg", 10618},
    {CDlgCtrlBar::ID_REPORT, "report.JPG", "report_sel.jpg", 10633},
    {CDlgCtrlBar::ID_AVI, "avi.jpg", "avi_sel.jpg", 10619},
    {CDlgCtrlBar::ID_FULL_SCREEN, "fullscreen.jpg", "fullscreen_sel.jpg", 10620},
    {CDlgCtrlBar::ID_NINE_WINDOWS, "wnd_9.jpg", "wnd_9_sel.jpg", 10611},
    {CDlgCtrlBar::ID_FOUR_WINDOWS, "wnd_4.jpg", "wnd_4_sel.jpg", 10610},
    {CDlgCtrlBar::ID_ONE_WINDOW, "wnd_1.jpg", "wnd_1_sel.jpg", 10609},
};

// The order of the template's buttons; the last four are hidden for good.
const int kButtonIds[] = {1151, 1150, 1145, 1149, 1147, 1148, 1146, 1144, 1116,
                          1125, 1120, 1115, 1122, 1123, 1124, 1117, 1119, 1118};
// RecalcLayout leaves these out of its row, so they get no place there. They are still created,
// because the skin loop in the constructor looks them up.
const int kHiddenIds[] = {CDlgCtrlBar::ID_NEXT_FRAME, CDlgCtrlBar::ID_PRIOR_FRAME, CDlgCtrlBar::ID_START_RECORD,
                          CDlgCtrlBar::ID_STOP_RECORD};

}  // namespace

// The buttons come first, since the calls after them reach into buttons_ with operator[]. That
// operator inserts a null pointer for an id that was not created, and the next call through it
// would crash, so an id used in kSkins or kHiddenIds must also stand in kButtonIds.
CDlgCtrlBar::CDlgCtrlBar(QWidget* parent)
    : QWidget(parent), seekBar_(this, kSeekBarId), volumeBar_(this, kVolumeBarId)
{
    setWindowTitle(QStringLiteral("这是CDlgCtrlBar!"));
    // No span until a group opens: the clock of the moment up to midnight
    // would read as the span of a recording that is not there.
    for (int id : kButtonIds)
        AddButton(id);
    for (int id : kHiddenIds)
        buttons_[id]->hide();

    SetPlayState(true);
    SetSoundState(true);
    for (const ButtonSkin& skin : kSkins)
        buttons_[skin.id]->SetImages(SkinPath(skin.normal), SkinPath(skin.active));

    seekBar_.SetBitmapFiles(SkinPath("progress.bmp"), SkinPath("progress_sel.bmp"));
    seekBar_.SetThumbFile(SkinPath("progress_thumb.bmp"));
    seekBar_.SetCursorId(164);
    seekBar_.SetRange(0, 100);
    volumeBar_.SetBitmapFiles(SkinPath("slider_sound.bmp"), SkinPath("slider_sound_sel.bmp"));
    volumeBar_.SetThumbFile(SkinPath("slider_sound_thumb.bmp"));
    volumeBar_.SetCursorId(164);
    volumeBar_.SetRange(0, 100);
    // The bar starts where the player's volume starts, so the two agree.
    volumeBar_.SetPos(kStartVolume);

    for (const ButtonSkin& skin : kSkins)
        if (skin.tip)
            buttons_[skin.id]->setToolTip(Text(skin.tip));
    buttons_[ID_SOUND]->setToolTip(Text(10014));
    RecalcLayout();
    if (CSetting::GetInstance()->GetShowAlarmType() == 0)
        buttons_[ID_REPORT]->hide();
}

// The theme folder is joined to the rest without a separator, so the setting has to end with a
// slash.
QString CDlgCtrlBar::SkinPath(const char* name) const
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + QStringLiteral("play_ctrl_bar/") +
           QString::fromUtf8(name);
}

// The strip owns the button as its Qt parent, and buttons_ just points to it. Without focus, a
// click leaves the keyboard where it was. The lambda captures the id, so one handler serves the
// whole row.
CxTramvueButton* CDlgCtrlBar::AddButton(int id)
{
    auto* button = new CxTramvueButton(this);
    button->setObjectName(QString::number(id));
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, id] { OnCommandButton(id); });
    buttons_[id] = button;
    return button;
}

CxTramvueButton* CDlgCtrlBar::GetButton(int id) const
{
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second;
}

// Posted, not sent: the receiver acts after the click handler has returned. With no notify window
// set, the click is dropped.
void CDlgCtrlBar::OnCommandButton(int id)
{
    if (notifyWnd_)
        PostMessage(notifyWnd_, WM_CTRLBAR_COMMAND, WPARAM(id), 0);
}

// The button shows what a click would do, not the current state: paused gives the play image and
// its tip, playing gives the pause image.
void CDlgCtrlBar::SetPlayState(bool paused)
{
    CxTramvueButton* play = buttons_[ID_PLAY];
    if (paused) {
        play->SetImages(SkinPath("play.jpg"), SkinPath("play_sel.jpg"));
        play->setToolTip(Text(10006));
    } else {
        play->SetImages(SkinPath("pause.jpg"), SkinPath("pause_sel.jpg"));
        play->setToolTip(Text(10007));
    }
}

// The same image serves as normal and active, so the button does not change under the mouse. The
// tip stays as the constructor set it.
void CDlgCtrlBar::SetSoundState(bool on)
{
    const QString image = SkinPath(on ? "sound.jpg" : "sound_x.jpg");
    buttons_[ID_SOUND]->SetImages(image, image);
}

// The end is written as a time of day without its date: a start at 23:59:50 with 20 seconds gives
// "--00:00:10". No repaint is asked for here; the new texts show with the next one, such as the
// one SetPosition requests.
void CDlgCtrlBar::SetTimeText(const SYSTEMTIME& start, int durationSeconds)
{
    durationSeconds_ = durationSeconds;
    startTime_ = SystemTimeToTime(start);
    const QString s = FormatSystemTime(start);
    const SYSTEMTIME end = AddSecondsToSystemTime(start, durationSeconds);
    spanText_ = s + QString::asprintf("--%02d:%02d:%02d", end.wHour, end.wMinute, end.wSecond);
    clockText_ = s;
}

// Seconds count from the group's start and must not be negative, as the cast to unsigned would
// turn -1 into 4294967295. The duration and start time are those of the last SetTimeText.
void CDlgCtrlBar::SetPosition(int seconds)
{
    positionText_ = FormatSeconds(unsigned(seconds)) + QLatin1Char('/') + FormatSeconds(unsigned(durationSeconds_));
    clockText_ = FormatSystemTime(TimeToSystemTime(startTime_ + seconds));
    update(textRect_);
}

// The rate is pulled from the source at each call and not stored as a number. Without a source,
// the text for rate 0 is shown.
void CDlgCtrlBar::UpdateRateText()
{
    rateText_ = PlayRateText(rateSource_ ? rateSource_() : 0);
    update(rateRect_);
}

void CDlgCtrlBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

// Works from the current width and height alone, so it can be run again at any time. The upper
// part hangs from the top edge and the button row from the bottom.
void CDlgCtrlBar::RecalcLayout()
{
    const int W = width(), H = height();
    textRect_ = QRect(QPoint(40, 2), QPoint(W - 124 - 1, 14 - 1));
    rateRect_ = QRect(QPoint(10, 2), QPoint(40 - 1, 14 - 1));

    // At a width of 800 the seek bar runs from 10 for 676 pixels, the sound button starts at 702
    // and the volume bar at 723. A strip narrower than 124 would give a negative width, hence the
    // clamp.
    const int seekWidth = W - 124;
    seekBar_.setGeometry(10, 18, std::max(seekWidth, 0), 7);
    const int seekRight = 10 + seekWidth;
    buttons_[ID_SOUND]->setGeometry(seekRight + 16, 15, 15, 14);
    volumeBar_.setGeometry(W - 16 - 61, 17, 61, 9);

    // Both start as full-width bands 40 pixels high; the loop below then sets the left edge and
    // narrows each to 3 pixels, keeping top and height.
    separator1_ = QRect(QPoint(0, H - 42), QPoint(W - 1, H - 2 - 1));
    separator2_ = separator1_;
    const bool report = CSetting::GetInstance()->GetShowAlarmType() != 0;
    std::vector<int> row = {ID_PLAY, ID_STOP, ID_SLOW, ID_FAST, ID_PRIOR_SECTION, ID_NEXT_SECTION, ID_CAPTURE,
                            ID_AVI};
    if (report)
        row.push_back(ID_REPORT);
    row.insert(row.end(), {ID_ONE_WINDOW, ID_FOUR_WINDOWS, ID_NINE_WINDOWS, ID_FULL_SCREEN});
    const int afterSecond = report ? ID_REPORT : ID_AVI;
    // Buttons are 30 wide with a step of 32. The sixth, next section, starts at 166 and ends at
    // 196, so the first separator lies at 198 and the next button starts at 203. The second
    // separator follows the report button, or the AVI button when there is no report.
    int x = 6;
    for (int id : row) {
        buttons_[id]->setGeometry(x, H - 37, 30, 30);
        buttons_[id]->update();
        const int right = x + 30;
        if (id == ID_NEXT_SECTION || id == afterSecond) {
            QRect& separator = id == ID_NEXT_SECTION ? separator1_ : separator2_;
            separator.setLeft(right + 2);
            separator.setWidth(3);
            x = separator.left() + 3 + 2;
        } else {
            x += 32;
        }
    }
}

// The white fill comes first, so a spot that no background bitmap covers is still defined. The
// outer 5 pixels on each side have their own bitmaps and the middle one takes the width between
// them.
void CDlgCtrlBar::paintEvent(QPaintEvent*)
{
    const int W = width(), H = height();
    QPainter dc(this);
    dc.fillRect(rect(), Qt::white);
    const QString folder = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + "play_ctrl_bar/";
    DrawBitmapFile(&dc, folder + "ctrl_bk_left.bmp", QRect(0, 0, 5, H));
    DrawBitmapFile(&dc, folder + "ctrl_bk_right.bmp", QRect(W - 5, 0, 5, H));
    DrawBitmapFile(&dc, folder + "ctrl_bk_mid.bmp", QRect(5, 0, W - 10, H));

    dc.setFont(CreateUIFont(12, 400));
    dc.setPen(QColor(50, 50, 255));
    const QRect text = textRect_.translated(0, 1);
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (!positionText_.isEmpty())
        dc.drawText(text, flags | Qt::AlignRight, positionText_);
    if (!spanText_.isEmpty())
        dc.drawText(text, flags | Qt::AlignLeft, spanText_);
    // The clock is centred on the whole strip, not on textRect_, whose margins differ: 40 pixels
    // on the left and 124 on the right.
    if (!clockText_.isEmpty())
        dc.drawText(QRect(0, text.top(), W, text.height()), flags | Qt::AlignHCenter, clockText_);
    if (!rateText_.isEmpty())
        dc.drawText(rateRect_.translated(0, 1), flags | Qt::AlignLeft, rateText_);

    CxImg separator;
    if (separator.Load(folder + "ctrl_separator.jpg")) {
        separator.DrawToRect(&dc, separator1_);
        separator.DrawToRect(&dc, separator2_);
    }
}
