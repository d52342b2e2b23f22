/*
 * Builds scenes from the program's own widgets, puts them into each state and saves what Qt
 * renders as PNG files. The button scenes run one button through ButtonStates(), whose steps build
 * on each other, so the order of steps and of the setters after them decides what each picture
 * shows. Most scenes hand a widget to GalleryWriter, which grabs it, while the animation strip and
 * the skin sheet are painted straight into an image. The writer is passed from scene to scene and
 * carries the folders and the counts of written and failed pictures that the caller reports at the
 * end.
 */
#include "GalleryScenes.h"
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEnterEvent>
#include <QFile>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <functional>
#include "ButtonSTEX.h"
#include "ComboBoxes.h"
#include "PictureEx.h"
#include "PopupDialog.h"
#include "TramvueButton.h"
#include "UIStyle.h"
#include "UITool.h"
#include "XButton.h"
#include "XImg.h"

namespace {

// Makes the widget believe the pointer is at its point (2, 2), with no real mouse. sendEvent runs
// the handler before it returns, so a picture saved next already shows the result.
void Hover(QWidget& widget)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &enter);
}

// Undoes Hover. Scenes reuse a widget for several pictures, so a hover left on would show up in
// the next one. A leave event carries no position, so a plain QEvent is enough.
void Unhover(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// The states every push button is shown in, applied one after another.
struct StateStep {
    // Becomes the last part of the picture's file name.
    const char* name;
    std::function<void(QPushButton&)> apply;
};

// The list must be applied in order, because a step changes just what differs from the one before.
// "pressed" leaves the hover on, so that picture shows a button both hovered and down; "disabled"
// lifts both first. "normal" resets hover, press and enabled, but not a check mark, which callers
// set after the loop.
const std::vector<StateStep>& ButtonStates()
{
    static const std::vector<StateStep> steps = {
        {"normal", [](QPushButton& b) { Unhover(b); b.setDown(false); b.setEnabled(true); }},
        {"hover", [](QPushButton& b) { Hover(b); }},
        {"pressed", [](QPushButton& b) { b.setDown(true); }},
        {"disabled", [](QPushButton& b) { b.setDown(false); Unhover(b); b.setEnabled(false); }},
    };
    return steps;
}

// A light panel the way the program's windows paint behind their controls.
class Backdrop : public QWidget {
public:
    // Grabbing this panel instead of the button gives the picture a margin, on which the button's
    // edges and corners can be judged.
    explicit Backdrop(QColor color) : color_(color) {}

protected:
    // The temporary painter ends with the statement, before Qt draws the child controls over the
    // fill.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

}  // namespace

// A slash is added to the output folder where it lacks one, but the theme folder must already end
// in one: scenes append file names to Theme() directly.
GalleryWriter::GalleryWriter(const QString& outFolder, const QString& themeFolder)
    : out_(outFolder.endsWith('/') ? outFolder : outFolder + '/'), theme_(themeFolder)
{
}

// grab() renders the widget with its children even when it is not on screen, so most scenes never
// call show().
bool GalleryWriter::Save(QWidget& widget, const QString& name)
{
    return Save(widget.grab().toImage(), name);
}

// Each call raises exactly one of the two counts. A null image counts as a failure, and a single
// failure makes the whole run end with exit code 1. A repeated name overwrites the earlier picture
// and is still counted again.
bool GalleryWriter::Save(const QImage& image, const QString& name)
{
    if (!image.isNull() && image.save(out_ + name + ".png")) {
        ++written_;
        return true;
    }
    std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(name));
    ++failed_;
    return false;
}

void ShootSkinButtons(GalleryWriter& writer)
{
    // Declared before its children: locals are destroyed in reverse order, so the buttons leave
    // the panel before it goes. The other way round, the panel would try to delete objects on the
    // stack.
    Backdrop panel(Qt::white);
    panel.resize(120, 40);
    CxTextButton ok(&panel);
    ok.SetImages();
    ok.move(20, 7);
    ok.setText(QStringLiteral("OK"));
    CxButton close(&panel);
    close.SetImages(GetStyleFolder() + "top_tag_btn_exit.jpg", GetStyleFolder() + "top_tag_btn_exit_over.jpg");
    close.move(6, 10);
    // Shares the panel with the OK button but must stay out of its pictures; the second loop grabs
    // it directly, without the panel.
    close.hide();
    for (const StateStep& step : ButtonStates()) {
        step.apply(ok);
        writer.Save(panel, QStringLiteral("cxtextbutton_%1").arg(step.name));
    }
    // The last step of the loop left the button disabled, which would otherwise carry over into
    // the checked picture.
    ok.setEnabled(true);
    Unhover(ok);
    ok.SetCheck(true);
    writer.Save(panel, "cxtextbutton_checked");
    ok.SetText(QString::fromUtf8("取消"));
    ok.SetCheck(false);
    writer.Save(panel, "cxtextbutton_chinese_caption");
    for (const StateStep& step : ButtonStates()) {
        step.apply(close);
        writer.Save(close, QStringLiteral("cxbutton_close_%1").arg(step.name));
    }
}

// Saves five pictures per button, the four states and then checked: 18 control bar icons without a
// panel make 90, and 8 captioned buttons on a grey panel make 40.
void ShootTramvueButtons(GalleryWriter& writer)
{
    const QString bar = writer.Theme() + "play_ctrl_bar/";
    const char* controls[] = {"play", "pause", "stop", "slow", "fast", "prior_section", "next_section",
                              "capture", "avi", "report", "wnd_1", "wnd_4", "wnd_9", "fullscreen",
                              "prior_frame", "next_frame", "start_record", "stop_record"};
    for (const char* name : controls) {
        CxTramvueButton button;
        button.resize(30, 30);
        // The normal picture of "report" has its extension in capitals while its "_sel" one does
        // not. The difference matters on file systems that tell case apart.
        const QString normal = QString::fromLatin1(name) + (QString::fromLatin1(name) == "report" ? ".JPG" : ".jpg");
        button.SetImages(bar + normal, bar + name + "_sel.jpg");
        for (const StateStep& step : ButtonStates()) {
            step.apply(button);
            writer.Save(button, QStringLiteral("ctrlbar_%1_%2").arg(name, step.name));
        }
        button.setEnabled(true);
        button.SetCheck(true);
        writer.Save(button, QStringLiteral("ctrlbar_%1_checked").arg(name));
    }

    // n and a are the text colours that go with the normal and active images. COLORREF keeps red
    // in the low byte, so 0xFF0000 is blue, and 0xFA2828 is red 40, green 40, blue 250.
    struct Captioned { const char* name; QString normal, active, text; QSize size; COLORREF n, a; };
    const QString t = writer.Theme();
    const std::vector<Captioned> captioned = {
        {"msgbox_ok", t + "msgbox/btn_common.jpg", t + "msgbox/btn_common_sel.jpg", QString::fromUtf8("确定"), {69, 22}, 0xFFFFFF, 0xFF0000},
        {"drive", t + "panel_file/btn_normal.jpg", t + "panel_file/btn_sel.jpg", "/media/SD", {70, 24}, 0, 0xFFFFFF},
        {"browse", t + "panel_file/btn_normal.jpg", t + "panel_file/btn_sel_large.jpg", QString::fromUtf8("浏览..."), {96, 24}, 0, 0xFFFFFF},
        {"page", t + "panel_file/btn_normal.jpg", t + "panel_file/btn_sel_small.jpg", ">|", {40, 24}, 0xFF0000, 0xFF0000},
        {"query", t + "btn_query.jpg", t + "btn_query_sel.jpg", QString::fromUtf8("查询"), {80, 26}, 0, 0xFA2828},
        {"file_list_tab", t + "btn_file_list_normal.jpg", t + "btn_file_list_over.jpg", QString::fromUtf8("文件列表"), {100, 28}, 0xFFFFFF, 0xFF0000},
        {"curve", t + "curve_btn.jpg", t + "curve_btn_sel.jpg", QString::fromUtf8("速度"), {72, 24}, 0, 0},
        {"picker_toggle", t + "picker/btn_show_picker_left.jpg", t + "picker/btn_show_picker_left_sel.jpg", QString(), {16, 64}, 0, 0},
    };
    for (const Captioned& c : captioned) {
        Backdrop panel(QColor(230, 230, 230));
        // Leaves 8 pixels on each side: a 69x22 button gets an 85x38 panel.
        panel.resize(c.size + QSize(16, 16));
        CxTramvueButton button(&panel);
        button.setGeometry(QRect(QPoint(8, 8), c.size));
        button.SetImages(c.normal, c.active);
        button.SetText(c.text);
        button.SetTextColors(c.n, c.a);
        for (const StateStep& step : ButtonStates()) {
            step.apply(button);
            writer.Save(panel, QStringLiteral("tramvuebutton_%1_%2").arg(c.name, step.name));
        }
        button.setEnabled(true);
        button.SetCheck(true);
        writer.Save(panel, QStringLiteral("tramvuebutton_%1_checked").arg(c.name));
    }
}

void ShootBitmapButtons(GalleryWriter& writer)
{
    const QString folder = writer.Theme() + "panel_file/";
    Backdrop panel(QColor(230, 230, 230));
    // Fits the 46x22 button at (8, 4) with equal margins: 46 + 2 * 8 = 62 and 22 + 2 * 4 = 30.
    panel.resize(62, 30);
    CButtonSTEX hour(&panel);
    hour.setGeometry(8, 4, 46, 22);
    // The three background colours repeat the panel's grey, so whatever the button fills around
    // its bitmap blends into the panel.
    hour.SetColor(CButtonSTEX::kBackNormal, RGB(230, 230, 230));
    hour.SetColor(CButtonSTEX::kBackActive, RGB(230, 230, 230));
    hour.SetColor(CButtonSTEX::kBackFocus, RGB(230, 230, 230));
    hour.SetBitmapFiles(folder + "btn_hover.bmp", folder + "btn_normal.bmp", folder + "btn_sel.bmp",
                        folder + "btn_normal.bmp");
    hour.setText("8-10");
    hour.SetButtonText(QString(), false, false, 0, 0, 0, 0, 0, 0);
    for (const StateStep& step : ButtonStates()) {
        step.apply(hour);
        writer.Save(panel, QStringLiteral("buttonstex_hour_%1").arg(step.name));
    }
    hour.setEnabled(true);
    hour.SetSelected(true);
    writer.Save(panel, "buttonstex_hour_selected");
}

namespace {

// A sample dialog on the program's popup base. The base calls back for the client area:
// OnDrawClient paints fixed sample content and OnSizeClient places the two buttons, which Qt
// deletes with the popup as their parent.
class SamplePopup : public CDlgPopupBase {
public:
    SamplePopup() : CDlgPopupBase(136)
    {
        setWindowTitle(QString::fromUtf8("视频转换 — Convert recording"));
        resize(400, 260);
        ok_ = new CxTextButton(this);
        cancel_ = new CxTextButton(this);
        ok_->SetImages();
        cancel_->SetImages();
        ok_->SetText(QString::fromUtf8("确定"));
        cancel_->SetText(QString::fromUtf8("取消"));
    }
    CxTextButton* Ok() { return ok_; }

protected:
    // The frame keeps 24 pixels from the sides and its content 36, both measured from width(), so
    // the drawing follows the window's width.
    void OnDrawClient(QPainter& dc) override
    {
        dc.setFont(GetGlobalFont().GetNormalFont());
        dc.setPen(QColor(60, 60, 60));
        dc.drawText(QRect(24, 50, width() - 48, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromUtf8("输出目录: /home/operator/Videos/Tramvue/"));
        DrawRoundRect(&dc, 24, 80, width() - 24, 190, 8, 8, RGB(184, 196, 208));
        dc.drawText(QRect(36, 92, width() - 72, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromUtf8("通道 1 · 2014-03-05 09:41:07 — 09:56:07"));
        FillSolidRect(&dc, QRect(36, 124, width() - 72, 8), RGB(220, 227, 234));
        // Painted over the full track. Multiplying before dividing matters in whole numbers: at
        // width 400 the track is 328 and the fill 328 * 62 / 100 = 203, whereas 62 / 100 alone
        // would be 0. The 62 must match the percentage text below.
        FillSolidRect(&dc, QRect(36, 124, (width() - 72) * 62 / 100, 8), RGB(47, 143, 224));
        dc.drawText(QRect(36, 140, width() - 72, 20), Qt::AlignRight | Qt::AlignVCenter, "62%");
    }
    // Needs both buttons to exist. Qt holds back the resize event of a window that is not yet
    // visible, so the resize() in the constructor does not deliver it there.
    void OnSizeClient(int, int, int) override { LayoutBottomButtons(this, {ok_, cancel_}); }

private:
    CxTextButton* ok_;
    CxTextButton* cancel_;
};

}  // namespace

void ShootPopup(GalleryWriter& writer)
{
    SamplePopup popup;
    popup.show();
    writer.Save(popup, "popup_dialog");
    // Hovers two buttons at once, which a real pointer cannot do, so that one picture covers both.
    Hover(*popup.GetCaptionBar()->GetCloseButton());
    Hover(*popup.Ok());
    writer.Save(popup, "popup_dialog_close_and_ok_hovered");
    // The hovers are taken off as well, so this picture differs from the first one just in its
    // caption.
    popup.setWindowTitle(QString());
    Unhover(*popup.GetCaptionBar()->GetCloseButton());
    Unhover(*popup.Ok());
    writer.Save(popup, "popup_dialog_without_caption");
}

void ShootCombos(GalleryWriter& writer)
{
    const QString slider = writer.Theme() + "slider/";
    Backdrop panel(QColor(230, 230, 230));
    panel.resize(200, 40);
    CSkinComboBox skin(&panel);
    skin.setGeometry(10, 9, 180, 22);
    skin.addItem(QString::fromUtf8("粤B·12345 — 车载记录仪"));
    skin.SetBitmaps(slider + "slider_bk_left.jpg", slider + "slider_bk_right.jpg", slider + "slider_bk_mid.jpg");
    writer.Save(panel, "skincombo_normal");
    skin.setEnabled(false);
    writer.Save(panel, "skincombo_disabled");

    Backdrop login(Qt::white);
    login.resize(200, 40);
    CMRUComboBox names(&login);
    // The box is destroyed after the file is removed at the end of this function, so a save from
    // its destructor could bring the file back.
    names.SetAutoSaveOnDestroy(false);
    names.setEditable(true);
    names.setGeometry(10, 9, 180, 22);
    // A scratch file in the temporary folder holds the sample names, apart from any real list of
    // login names.
    names.SetProfilePath((QDir::tempPath() + "/tramvue-gallery-names.ini").toStdString());
    names.SetMRURegKey("Player-User");
    names.SetMRUValueFormat("#%d");
    for (const char* name : {"operator", "depot-7", "admin"})
        names.AddToMRU(QString::fromLatin1(name));
    names.RefreshCtrl();
    names.setCurrentIndex(0);
    writer.Save(login, "mrucombo_login_names");
    // The result is ignored: if no file was written, there is nothing to clean up.
    QFile::remove(QDir::tempPath() + "/tramvue-gallery-names.ini");
}

void ShootLoadingAnimation(GalleryWriter& writer)
{
    CPictureEx picture;
    if (!picture.Load(writer.Theme() + "loading.gif")) {
        // Saving a null image is deliberate: it prints the message and counts a failure, so a
        // missing animation is reported in the exit code.
        writer.Save(QImage(), "picture_loading");
        return;
    }
    picture.SetBkColor(RGB(230, 230, 230));
    picture.Draw();
    const QSize size = picture.GetPictureSize();
    // A count of zero still yields a strip with one cell.
    const int frames = std::max(1, picture.GetFrameCount());
    // Leaves 4 pixels around and between the frames: 8 frames of 32x32 need 32 * 8 + 4 * 9 = 292
    // by 40.
    QImage strip(size.width() * frames + 4 * (frames + 1), size.height() + 8, QImage::Format_RGB32);
    strip.fill(QColor(230, 230, 230));
    QPainter p(&strip);
    for (int i = 0; i < frames; ++i) {
        // Copied before advancing, so the first cell holds the canvas as Draw() left it. With
        // frames 32 wide, cell 2 starts at 4 + 2 * 36 = 76.
        p.drawImage(4 + i * (size.width() + 4), 4, picture.GetCanvas());
        picture.AdvanceFrame();
    }
    p.end();
    picture.Stop();
    writer.Save(strip, "picture_loading_frames");
    writer.Save(picture, "picture_loading_still");
}

namespace {

// The play control bar as the video area shows it, 600 pixels wide.
class ControlBarScene : public QWidget {
public:
    explicit ControlBarScene(const QString& folder) : folder_(folder)
    {
        // Must come first, since the button and separator positions below are computed from
        // height().
        resize(600, 70);
        const char* row[] = {"play", "stop", "slow", "fast", "prior_section", "next_section", "capture",
                             "avi", "report", "wnd_1", "wnd_4", "wnd_9", "fullscreen"};
        int x = 6;
        for (int i = 0; i < 13; ++i) {
            auto* button = new CxTramvueButton(this);
            const QString name = QString::fromLatin1(row[i]);
            button->SetImages(folder + name + (name == "report" ? ".JPG" : ".jpg"), folder + name + "_sel.jpg");
            button->setGeometry(x, height() - 37, 30, 30);
            buttons_.push_back(button);
            x += 32;
            // Splits the row into three groups. After six buttons x is 6 + 6 * 32 = 198, so a
            // separator covers 198 to 201 and the next button starts at 203.
            if (i == 5 || i == 8) {
                separators_.push_back(RectLTRB(x, height() - 42, x + 3, height() - 2));
                x += 5;
            }
        }
        sound_ = new CxTramvueButton(this);
        sound_->SetImages(folder + "sound.jpg", folder + "sound.jpg");
        sound_->setGeometry(502, 15, 15, 14);
    }
    // In the order of row, and public because ShootControlBar picks buttons by index: 0 is "play"
    // and 10 is "wnd_4".
    std::vector<CxTramvueButton*> buttons_;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter dc(this);
        const int w = width(), h = height();
        FillSolidRect(&dc, rect(), RGB(255, 255, 255));
        DrawBitmapFile(&dc, folder_ + "ctrl_bk_left.bmp", RectLTRB(0, 0, 5, h));
        DrawBitmapFile(&dc, folder_ + "ctrl_bk_right.bmp", RectLTRB(w - 5, 0, w, h));
        DrawBitmapFile(&dc, folder_ + "ctrl_bk_mid.bmp", RectLTRB(5, 0, w - 5, h));
        dc.setFont(CreateUIFont(12, 400));
        dc.setPen(ToQColor(RGB(50, 50, 255)));
        const QRect text = RectLTRB(40, 3, w - 124, 15);
        // The sample texts agree with each other and with the bar: 04:12 of 15:00 is 252 / 900 =
        // 0.28, the progress fraction below, and 09:41:07 plus 04:12 is the 09:45:19 in the
        // middle.
        dc.drawText(text, Qt::AlignRight | Qt::AlignVCenter, "04:12/15:00");
        dc.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, "2014-03-05 09:41:07--09:56:07");
        dc.drawText(RectLTRB(0, 3, w, 15), Qt::AlignHCenter | Qt::AlignVCenter, "2014-03-05 09:45:19");
        dc.drawText(RectLTRB(10, 3, 40, 15), Qt::AlignLeft | Qt::AlignVCenter, "2X");
        CxImg separator;
        separator.Load(folder_ + "ctrl_separator.jpg");
        for (const QRect& r : separators_)
            separator.DrawToRect(&dc, r);
        // At width 600 the bar runs from 10 to 486, which leaves room for the sound button at 502
        // and the volume slider at 523.
        DrawBar(dc, QRect(10, 18, w - 124, 7), "progress", 0.28);
        DrawBar(dc, QRect(523, 17, 61, 9), "slider_sound", 0.7);
    }

private:
    // Background stretched, fill cropped in proportion, thumb centred on the position.
    void DrawBar(QPainter& dc, const QRect& r, const QString& name, double fraction)
    {
        // A bitmap that does not load gives a null image, which Qt skips when drawing; the picture
        // is still saved and no failure is counted.
        const QImage back(folder_ + name + ".bmp"), fill(folder_ + name + "_sel.bmp"),
            thumb(folder_ + name + "_thumb.bmp");
        dc.drawImage(r, back);
        // Expects a fraction from 0 to 1. For the progress bar 476 * 0.28 gives 133, and the same
        // share of the fill bitmap is cut off, so its pattern is cropped rather than squeezed. The
        // thumb is then centred at 10 + 133 = 143.
        const int fillWidth = static_cast<int>(r.width() * fraction);
        dc.drawImage(QRect(r.left(), r.top(), fillWidth, r.height()), fill,
                     QRect(0, 0, static_cast<int>(fill.width() * fraction), fill.height()));
        const int centre = r.left() + fillWidth;
        dc.drawImage(QRect(centre - thumb.width() / 2, r.top() + (r.height() - thumb.height()) / 2, thumb.width(),
                           std::min(thumb.height(), r.height())), thumb);
    }

    QString folder_;
    std::vector<QRect> separators_;
    CxTramvueButton* sound_;
};

// The main window's top strip: gradient, logo, title, tabs and window buttons.
class TopBarScene : public QWidget {
public:
    explicit TopBarScene(const QString& theme) : theme_(theme)
    {
        resize(720, 60);
        logo_.Load(theme + "logo/logo.png");
        // The captions are UTF-8 bytes, hence fromUtf8 below. Each tab is 131 wide, so the first
        // ends at 303, 3 pixels before the second.
        const struct { const char* image; int left; const char* caption; int captionY; } tabs[] = {
            {"top_btn_file", 172, "\xE6\x96\x87\xE4\xBB\xB6", 6}, {"top_btn_video", 306, "\xE8\xA7\x86\xE9\xA2\x91", 8}};
        for (const auto& tab : tabs) {
            auto* button = new CxTramvueButton(this);
            button->SetImages(theme + tab.image + ".jpg", theme + tab.image + "_sel.jpg");
            button->setGeometry(RectLTRB(tab.left, 16, tab.left + 131, 60));
            button->SetText(QString::fromUtf8(tab.caption));
            button->SetTextColors(RGB(120, 120, 120), RGB(0, 0, 0));
            button->SetTextX(46);
            button->SetTextY(tab.captionY);
            button->SetTextFont(14, 700);
            tabs_.push_back(button);
        }
        tabs_[0]->SetCheck(true);
        const char* tags[] = {"top_tag_btn_exit", "top_tag_btn_reposition_max", "top_tag_btn_min", "top_btn_config"};
        // Window buttons are placed from the right edge leftwards: 702, 683, 664, 645. The exit
        // button is therefore tags_[0], which ShootTopBar relies on.
        int x = width() - 18;
        for (const char* tag : tags) {
            auto* button = new CxTramvueButton(this);
            const QString name = QString::fromLatin1(tag);
            // The settings button's second image ends in "_sel", those of the other three in
            // "_over".
            button->SetImages(theme + name + ".jpg", theme + name + (name == "top_btn_config" ? "_sel.jpg" : "_over.jpg"));
            button->setGeometry(x, 5, 14, 14);
            tags_.push_back(button);
            x -= 19;
        }
        // The region reaches 6 pixels below the strip, so its lower rounded corners fall outside
        // and just the upper ones shape the widget.
        SetRoundRectRegion(this, 0, 0, width() + 1, height() + 6, 6, 6);
    }
    std::vector<CxTramvueButton*> tabs_, tags_;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter dc(this);
        DrawVerticalGradient(&dc, rect(), RGB(230, 230, 230), RGB(183, 183, 183));
        int right = 17;
        if (logo_.IsValid()) {
            // Caps the logo at 150 pixels, so it ends at 167, 5 pixels before the first tab. The
            // title follows it: a logo 100 wide puts the text at 123, no logo at 23.
            const int w = std::min(logo_.GetWidth(), 172 - 5 - 17);
            logo_.DrawToRect(&dc, RectLTRB(17, 10, 17 + w, 10 + logo_.GetHeight()));
            right = 17 + w;
        }
        dc.setFont(GetGlobalFont().GetLargeBoldFont());
        dc.setPen(ToQColor(RGB(22, 111, 167)));
        dc.drawText(RectLTRB(right + 6, 10, 167, height() - 2), Qt::AlignVCenter | Qt::TextWordWrap, "Tramvue");
    }

private:
    QString theme_;
    CxImg logo_;
};

}  // namespace

void ShootControlBar(GalleryWriter& writer)
{
    ControlBarScene bar(writer.Theme() + "play_ctrl_bar/");
    writer.Save(bar, "controlbar");
    bar.buttons_[0]->SetCheck(true);
    Hover(*bar.buttons_[10]);
    writer.Save(bar, "controlbar_playing_hover_4win");
}

void ShootTopBar(GalleryWriter& writer)
{
    TopBarScene top(writer.Theme());
    writer.Save(top, "topbar_file_tab");
    // The scene sets each tab itself; without this call both could appear checked.
    top.tabs_[0]->SetCheck(false);
    top.tabs_[1]->SetCheck(true);
    Hover(*top.tags_[0]);
    writer.Save(top, "topbar_video_tab_close_hovered");
}

void ShootSkinSheet(GalleryWriter& writer)
{
    // Every skin image at twice its size (large ones halved), with its name.
    QStringList files;
    QDirIterator it(writer.Theme(), {"*.jpg", "*.JPG", "*.png", "*.bmp", "*.gif"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // The iterator promises no order; sorting keeps each image in the same cell from run to run.
    files.sort();
    const int columns = 4, cellW = 300, cellH = 110;
    // Rounds up: 9 files give (9 + 3) / 4 = 3 rows. The sheet below has at least one row, because
    // an image of height 0 would be null and count as a failure.
    const int rows = (static_cast<int>(files.size()) + columns - 1) / columns;
    QImage sheet(columns * cellW, std::max(1, rows) * cellH, QImage::Format_RGB32);
    sheet.fill(QColor(200, 204, 210));
    QPainter p(&sheet);
    p.setFont(CreateUIFont(11, 400));
    for (int i = 0; i < files.size(); ++i) {
        const QRect cell((i % columns) * cellW, (i / columns) * cellH, cellW, cellH);
        p.fillRect(cell.adjusted(2, 2, -2, -2), QColor(236, 238, 241));
        QImage image(files[i]);
        QSize size = image.size();
        // Doubling stops at 120x40 because 240x80 still fits the 284x80 that a cell offers.
        if (size.width() <= 120 && size.height() <= 40)
            size *= 2;
        // Shrinks to fit but does not enlarge: 1000x60 is bounded to 284x60 and becomes 284x17. A
        // file that cannot be decoded has size 0x0, so its cell stays empty and its label ends in
        // 0x0.
        size.scale(size.boundedTo(QSize(cellW - 16, cellH - 30)), Qt::KeepAspectRatio);
        p.drawImage(QRect(cell.left() + 8, cell.top() + 8, size.width(), size.height()), image);
        p.setPen(QColor(44, 62, 80));
        // Cuts the theme folder off the path, which leaves the subfolder and file name, then adds
        // the image's real size.
        p.drawText(cell.adjusted(8, 0, -4, -4), Qt::AlignBottom | Qt::AlignLeft,
                   files[i].mid(writer.Theme().size()) + QStringLiteral("  %1x%2").arg(image.width()).arg(image.height()));
    }
    p.end();
    writer.Save(sheet, "skin_sheet");
}
