// Every dialog and popup of the program, shown in turn on a real X server
// (scripts/xvfb.sh, platform xcb): each of its controls shows, has a size and lies
// inside the dialog, below the caption bar of the program's own popups. A
// screenshot of each is saved in the output folder beside the test.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include "DialogTour.h"
#include "Language.h"
#include "PathUtil.h"
#include "PopupDialog.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "TramvueButton.h"
#include "UIStyle.h"

namespace {

bool IsControl(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QProgressBar*>(widget) ||
           qobject_cast<const QGroupBox*>(widget);
}

// The parts of a compound control (a combo box's field, a list's scroll
// bars) and the caption bar's own buttons are not controls of the dialog.
bool IsPartOfAnother(const QWidget* widget, const QWidget* dialog)
{
    for (const QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget()) {
        if (qobject_cast<const CPopupTitleBar*>(up))
            return true;
        if (IsControl(up) && !qobject_cast<const QGroupBox*>(up))
            return true;
    }
    return false;
}

// Hidden on purpose, by the control's own dialog (a button that this kind of
// box does not offer): hide() was called on it or on a window above it.
bool IsHiddenOnPurpose(const QWidget* widget, const QWidget* dialog)
{
    for (const QWidget* w = widget; w && w != dialog; w = w->parentWidget())
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return true;
    return false;
}

QString Describe(const QWidget* widget)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), text.left(30));
}

// What is wrong with the controls of a shown dialog; empty when nothing.
QStringList FaultsOf(QWidget* dialog)
{
    QStringList faults;
    // The program's own popups draw their inner area between the caption bar
    // and the bottom bar: 30 pixels from the top, 10 from the bottom.
    auto* popup = qobject_cast<CDlgPopupBase*>(dialog);
    const QRect inner = popup ? dialog->rect().adjusted(1, 30, -1, -10) : dialog->rect();
    int controls = 0;
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        // A window that the dialog owns (the report page's notes) is a stop of its own.
        if (widget->window() != dialog)
            continue;
        if (!IsControl(widget) || IsPartOfAnother(widget, dialog) || IsHiddenOnPurpose(widget, dialog))
            continue;
        ++controls;
        const QRect place(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
        if (!widget->isVisible())
            faults << Describe(widget) + " is not shown";
        else if (widget->width() <= 0 || widget->height() <= 0)
            faults << Describe(widget) + " has no size";
        else if (!inner.contains(place))
            faults << Describe(widget) + QStringLiteral(" lies outside the dialog's inner area at (%1,%2 %3x%4)")
                                             .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height());
        else {
            // Inside every window between it and the dialog, or it is cut away.
            for (QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget()) {
                const QRect upPlace(up->mapTo(dialog, QPoint(0, 0)), up->size());
                if (!upPlace.contains(place)) {
                    faults << Describe(widget) + " is cut off by " +
                                  QString::fromLatin1(up->metaObject()->className());
                    break;
                }
            }
        }
    }
    // Every popup of the program's own kind has its buttons at least; the
    // capture popup is a picture only.
    if (controls == 0 && popup)
        faults << QStringLiteral("no controls at all");
    return faults;
}

// The width and height a control's text needs and what the control gives it;
// false for a control without a text of its own.
struct TextPlace {
    QSize needed;
    QSize given;
};

bool TextPlaceOf(QWidget* widget, TextPlace& place)
{
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->pixmap().isNull() || label->textFormat() == Qt::RichText)
            return false;
        const QRect contents = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                              -label->margin());
        const QFontMetrics metrics(label->font());
        if (label->wordWrap()) {
            place.needed = QSize(0, label->heightForWidth(label->width()));
            place.given = QSize(0, label->height());
            return true;
        }
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        int width = 0;
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        place.needed = QSize(width, int(lines.size()) * metrics.ascent());
        place.given = contents.size();
        return true;
    }
    if (auto* button = qobject_cast<CxTramvueButton*>(widget)) {
        if (button->GetText().isEmpty())
            return false;
        place.needed = QSize(QFontMetrics(button->GetTextFont()).horizontalAdvance(button->GetText()), 0);
        place.given = QSize(button->width(), 0);
        return true;
    }
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
        if (push->text().isEmpty())
            return false;
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        const QRect contents = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        place.needed = QSize(push->fontMetrics().horizontalAdvance(push->text().remove(QLatin1Char('&'))), 0);
        place.given = QSize(contents.width(), 0);
        return true;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {   // check boxes, radio buttons
        if (button->text().isEmpty())
            return false;
        place.needed = QSize(button->sizeHint().width(), 0);
        place.given = QSize(button->width(), 0);
        return true;
    }
    return false;
}

// The controls of a shown window whose text does not fit them.
QStringList CutTextsOf(QWidget* window)
{
    QStringList faults;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window || !widget->isVisible() || IsPartOfAnother(widget, window))
            continue;
        TextPlace place;
        if (!TextPlaceOf(widget, place))
            continue;
        if (place.needed.width() > place.given.width() || place.needed.height() > place.given.height())
            faults << Describe(widget) + QStringLiteral(" needs %1x%2, has %3x%4")
                                             .arg(place.needed.width()).arg(place.needed.height())
                                             .arg(place.given.width()).arg(place.given.height());
    }
    return faults;
}

} // namespace

class DialogTourTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyDialogShowsItsControls();
    void everyTextFitsItsControlInBothLanguages();
    void escapeClosesTheSettingsDialog();

private:
    QString scratch_;
};

void DialogTourTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-tour-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + QLatin1Char('/');
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (scratch_ + QString::fromLatin1(name).toLower()).toUtf8());
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin + "Tramvue", bin, scratch_.toStdString() + "config/tramvue/");
    setting->Load({bin + "Tramvue"});
}

void DialogTourTest::cleanupTestCase()
{
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_.toStdString());
}

void DialogTourTest::everyDialogShowsItsControls()
{
    QStringList faults;
    const std::vector<DialogTourStop> stops = DialogTourStops();
    QVERIFY(stops.size() >= 18);
    for (const DialogTourStop& stop : stops) {
        std::unique_ptr<QWidget> dialog = stop.make();
        dialog->show();
        QVERIFY2(QTest::qWaitForWindowExposed(dialog.get()), qPrintable(stop.name));
        QTest::qWait(50);
        SaveScreenShot(dialog.get(), QStringLiteral("tour-") + stop.name);
        for (const QString& fault : FaultsOf(dialog.get()))
            faults << stop.name + ": " + fault;
        dialog->hide();
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void DialogTourTest::everyTextFitsItsControlInBothLanguages()
{
    QStringList faults;
    CSetting* setting = CSetting::GetInstance();
    const int before = setting->GetLanguage();
    // Chinese (the default) and English, the languages the program ships.
    for (int language = 1; language <= 2; ++language) {
        setting->SetLanguage(language);
        CLanguage::GetInstance()->Load(setting->GetLanguageFilePath(language));
        const QString name = QString::fromStdString(setting->GetLanguageFile());
        std::vector<DialogTourStop> stops = DialogTourStops();
        for (DialogTourStop& stop : PanelTourStops())
            stops.push_back(std::move(stop));
        for (const DialogTourStop& stop : stops) {
            std::unique_ptr<QWidget> window = stop.make();
            window->show();
            QVERIFY2(QTest::qWaitForWindowExposed(window.get()), qPrintable(stop.name));
            QTest::qWait(50);
            SaveScreenShot(window.get(), QStringLiteral("tour-%1-%2").arg(name, stop.name));
            for (const QString& fault : CutTextsOf(window.get()))
                faults << name + " " + stop.name + ": " + fault;
            window->hide();
        }
    }
    setting->SetLanguage(before);
    CLanguage::GetInstance()->Load(setting->GetLanguageFilePath(before));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void DialogTourTest::escapeClosesTheSettingsDialog()
{
    // Escape goes where the window system sends keys: to the focus control
    // of the active window.
    QDialog owner;
    int ownerRejects = 0;
    connect(&owner, &QDialog::rejected, [&] { ++ownerRejects; });
    owner.resize(400, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    CConfigDlg settings(&owner);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    settings.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&settings));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!settings.isVisible());
    QCOMPARE(settings.result(), int(QDialog::Rejected));
    QCOMPARE(ownerRejects, 0);
}

QTEST_MAIN(DialogTourTest)
#include "DialogTourTest.moc"
