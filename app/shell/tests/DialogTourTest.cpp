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
#include <QTest>
#include "DialogTour.h"
#include "Language.h"
#include "PathUtil.h"
#include "PopupDialog.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "SettingsDialog.h"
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

} // namespace

class DialogTourTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyDialogShowsItsControls();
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
