// The curve panel on the offscreen platform: its layout, the navigation tree
// switching views with one group open at a time, and the standard-tree form.
#include <QApplication>
#include <QTreeWidget>
#include <QTest>
#include <cstdlib>
#include "DlgCurve.h"
#include "DlgCurveTree.h"
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"

// Qt Test runs the private slots in the order they are declared, with initTestCase before and
// cleanupTestCase after them. A slot ending in _data is not a test but supplies the rows for the
// one it is named after. The tests share the settings and language singletons, while each builds
// its own panel or tree.
class CurvePanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void panelLaysOutViewsAndTree();
    void panelStartsWithSpeedAndFirstGroupOpen();
    void treeRowsShrinkInALowTree();
    void treeClicksSwitchViewsAndKeepOneGroupOpen_data();
    void treeClicksSwitchViewsAndKeepOneGroupOpen();
    void treeItemsAreNamedForTheirCharts();
    void treeDoubleClickActsAsClickAndMissesChangeNothing();
    void panelIgnoresEnterAndEscape();
    void standardTreeSwitchesViews();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test.
    static QPoint RowCentre(CWndTree* tree, int id);
    // Ends with a slash, because the folder names are appended to it directly.
    QString scratch_;
};

void CurvePanelTest::initTestCase()
{
    // A writable array, since mkdtemp puts the name it has made in place of the X's.
    char pattern[] = "/tmp/tramvue-curve-panel-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + QLatin1Char('/');
    // Set before the settings singleton is first asked for, so that paths taken from these
    // variables lie in the scratch folder and not in the user's home.
    qputenv("XDG_CONFIG_HOME", (scratch_ + "config").toUtf8());
    qputenv("HOME", (scratch_ + "home").toUtf8());
    const std::string bin = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin);
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin + "tramvue", bin, scratch_.toStdString() + "config/");
    setting->Load({"tramvue"});
    // Proves that the texts were loaded. With no texts, later comparisons could pass by matching
    // one empty string with another.
    QVERIFY(!CLanguage::GetInstance()->GetString(10319).isEmpty());
}

void CurvePanelTest::cleanupTestCase()
{
    // The singletons go before the folder that holds their configuration.
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    QDir(scratch_).removeRecursively();
}

// Returns (-1, -1) for an unknown id and for a row whose group is closed, so an item can only be
// clicked after its header. The rows are placed anew on each call because earlier clicks may have
// moved them.
QPoint CurvePanelTest::RowCentre(CWndTree* tree, int id)
{
    tree->LayoutRows();
    for (const auto& group : tree->GetGroups())
        for (const TreeItem& row : group)
            if (row.id == id && !row.rect.IsEmpty())
                return row.rect.ToQRect().center();
    return QPoint(-1, -1);
}

void CurvePanelTest::panelLaysOutViewsAndTree()
{
    const CurvePanelLayout layout = CurvePanelLayout::Compute(800, 200);
    // A ViewRect is given by its edges and a QRect by its size: 204 to 796 here is the width of
    // 592 checked on the widgets below.
    QCOMPARE(layout.views, MakeViewRect(204, 2, 796, 198));
    QCOMPARE(layout.tree, MakeViewRect(14, 10, 194, 190));

    CDlgCurve panel;
    panel.resize(800, 200);
    panel.show();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(panel.GetView(i)->geometry(), QRect(204, 2, 592, 196));
    QCOMPARE(panel.GetTree()->geometry(), QRect(14, 10, 180, 180));
    // An empty panel leaves its children where they were.
    panel.resize(0, 0);
    QCOMPARE(panel.GetTree()->geometry(), QRect(14, 10, 180, 180));
}

void CurvePanelTest::panelStartsWithSpeedAndFirstGroupOpen()
{
    CDlgCurve panel;
    panel.resize(700, 180);
    // isVisible is false for the children of a hidden parent, so the panel must be shown before
    // the views are checked.
    panel.show();
    QCOMPARE(panel.GetShownCurve(), int(CDlgCurve::kSpeedView));
    QVERIFY(panel.GetSpeedView()->isVisible());
    QVERIFY(!panel.GetIoView()->isVisible());
    QVERIFY(!panel.GetSensorView()->isVisible());
    QVERIFY(!panel.GetTemplateView()->isVisible());
    for (int id : {CDlgCurve::kSpeedButtonId, CDlgCurve::kIoButtonId, CDlgCurve::kAccelerationButtonId})
        QVERIFY(!panel.GetButton(id)->isVisible());
    QCOMPARE(panel.GetButton(CDlgCurve::kIoButtonId)->GetText(), QStringLiteral("IO"));
    CWndTree* tree = panel.GetTree();
    // The first header is selected, not the speed row, although the speed view is the one shown.
    QCOMPARE(tree->GetSelected(), std::make_pair(0, 0));
    QVERIFY(tree->IsGroupExpanded(0));
    QVERIFY(!tree->IsGroupExpanded(1));
    QVERIFY(!tree->IsGroupExpanded(2));
    // The hidden buttons still switch when their command arrives.
    panel.OnCommand(CDlgCurve::kAccelerationButtonId);
    QCOMPARE(panel.GetShownCurve(), int(CDlgCurve::kSensorView));
    QVERIFY(panel.GetSensorView()->isVisible() && !panel.GetSpeedView()->isVisible());
    // The grey separator between the tree's strip and the views.
    const QImage shot = panel.grab().toImage();
    // x = 200 lies between the tree's right edge at 194 and the views' left edge at 204. Red may
    // differ from 0x7D by up to 4, but must equal blue.
    const QColor separator(shot.pixel(200, 90));
    QVERIFY2(std::abs(separator.red() - 0x7D) <= 4 && separator.red() == separator.blue(),
             qPrintable(separator.name()));
}

void CurvePanelTest::treeRowsShrinkInALowTree()
{
    CWndTree tree;
    tree.resize(180, 120);
    QCOMPARE(tree.GetRowHeight(), 15);
    // One pixel above the limit the fixed height applies; at 160 the division gives the same 20,
    // so the rows do not jump there.
    tree.resize(180, 161);
    QCOMPARE(tree.GetRowHeight(), 20);
    tree.resize(180, 160);
    QCOMPARE(tree.GetRowHeight(), 20);     // 160 / 8
    // Eight rows (three headers, the five items of the open group) fill it.
    tree.resize(180, 120);
    tree.LayoutRows();
    int shown = 0;
    int bottom = 0;
    for (const auto& group : tree.GetGroups())
        for (const TreeItem& row : group)
            if (!row.rect.IsEmpty()) {
                ++shown;
                bottom = std::max(bottom, row.rect.bottom);
            }
    QCOMPARE(shown, 8);
    // 8 rows of 15 pixels end exactly at the tree's height.
    QCOMPARE(bottom, 120);
}

// clicks holds the ids of the rows to click in turn. shown is the index of the view expected at
// the end: 0 speed, 1 IO, 2 sensor, 3 template. openGroup is the group left open, and chart the id
// held by the template view, which is 2001 until a click sets another.
void CurvePanelTest::treeClicksSwitchViewsAndKeepOneGroupOpen_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("openGroup");
    QTest::addColumn<int>("chart");
    QTest::newRow("second header at start") << QList<int>{1001} << 0 << 1 << 2001;
    QTest::newRow("IO row shows inputs") << QList<int>{2005} << 1 << 0 << 2001;
    QTest::newRow("acceleration") << QList<int>{2003} << 2 << 0 << 2001;
    QTest::newRow("channel recordings chart") << QList<int>{2004} << 3 << 0 << 2004;
    QTest::newRow("alarm events chart") << QList<int>{2001} << 3 << 0 << 2001;
    // Header 1001 comes first because row 3001 has no place in the tree until its group is open.
    QTest::newRow("engine speed") << QList<int>{1001, 3001} << 3 << 1 << 3001;
    // 4005 sets the chart, 1000 opens the first group again and 2002 shows the speed. The template
    // view keeps 4005 while it is hidden, so chart differs from the view shown.
    QTest::newRow("third group then back to speed") << QList<int>{1002, 4005, 1000, 2002} << 0 << 0 << 4005;
    QTest::newRow("header keeps the shown view") << QList<int>{2005, 1002} << 1 << 2 << 2001;
}

void CurvePanelTest::treeClicksSwitchViewsAndKeepOneGroupOpen()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, shown);
    QFETCH(int, openGroup);
    QFETCH(int, chart);
    CDlgCurve panel;
    panel.resize(800, 200);
    panel.show();
    CWndTree* tree = panel.GetTree();
    for (int id : clicks) {
        const QPoint at = RowCentre(tree, id);
        // Stops at a row that is not laid out, as a click at (-1, -1) would test nothing.
        QVERIFY2(at.x() >= 0, qPrintable(QString("row %1 not shown").arg(id)));
        QTest::mouseClick(tree, Qt::LeftButton, {}, at);
        int open = 0;
        for (int g = 0; g < 3; ++g)
            open += tree->IsGroupExpanded(g);
        // Checked after every click and not just at the end, so a passing state with two open
        // groups or none is caught too.
        QCOMPARE(open, 1);
    }
    QCOMPARE(panel.GetShownCurve(), shown);
    // The chosen view must be visible and the other three hidden.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(panel.GetView(i)->isVisible(), i == shown);
    QVERIFY(tree->IsGroupExpanded(openGroup));
    QCOMPARE(panel.GetTemplateView()->GetView(), chart);
    const auto [group, item] = tree->GetSelected();
    // The last click decides the selection, whether it hit a header or an item.
    QCOMPARE(tree->GetGroups()[group][item].id, clicks.back());
}

void CurvePanelTest::treeItemsAreNamedForTheirCharts()
{
    // The event chart is the alarm events' ("报警事件"); the first series, eight
    // rows of one value, is the channel recordings' ("通道录像").
    const struct {
        int id;
        int textId;
    } rows[] = {{CWndCurveTemplate::kEventView, 10317}, {CWndCurveTemplate::SeriesViewId(0), 10322}};
    CWndTree tree;
    CDlgCurveTree form;
    form.show();
    // Both trees must give an id the same text. An id missing from the first leaves shown empty,
    // which fails against the loaded text.
    for (const auto& row : rows) {
        const QString wanted = CLanguage::GetInstance()->GetString(row.textId);
        QString shown;
        for (const auto& group : tree.GetGroups())
            for (const TreeItem& item : group)
                if (item.id == row.id)
                    shown = item.text;
        QCOMPARE(shown, wanted);
        QCOMPARE(form.FindItem(row.id)->text(0), wanted);
    }
}

void CurvePanelTest::treeDoubleClickActsAsClickAndMissesChangeNothing()
{
    CDlgCurve panel;
    panel.resize(800, 200);
    panel.show();
    CWndTree* tree = panel.GetTree();
    // Row 2005 is in the group open from the start, so the rows stay in place during the double
    // click.
    QTest::mouseDClick(tree, Qt::LeftButton, {}, RowCentre(tree, 2005));
    QCOMPARE(panel.GetShownCurve(), int(CDlgCurve::kIoView));
    // Below the last row: nothing is hit.
    const auto before = tree->GetSelected();
    // The tree is 180 high and its eight rows of 20 end at 160, so y = 178 hits no row.
    QTest::mouseClick(tree, Qt::LeftButton, {}, QPoint(10, tree->height() - 2));
    QCOMPARE(tree->GetSelected(), before);
    QCOMPARE(panel.GetShownCurve(), int(CDlgCurve::kIoView));
    // A tree without an owner selects but switches nothing.
    CWndTree lone;
    lone.resize(180, 180);
    // Works on a tree that was never shown, because RowCentre and ClickAt both place the rows
    // themselves.
    lone.ClickAt(RowCentre(&lone, 2003));
    QCOMPARE(lone.GetGroups()[lone.GetSelected().first][lone.GetSelected().second].id, 2003);
    // The painted tree shows the selection background on the selected row.
    const QImage shot = tree->grab().toImage();
    // Index 4 of the first group is row 2005, selected by the double click above.
    const ViewRect row = tree->GetGroups()[0][4].rect;
    QVERIFY(QColor(shot.pixel(row.left + row.Width() / 2, row.top + 1)) != QColor(Qt::white));
}

void CurvePanelTest::panelIgnoresEnterAndEscape()
{
    QWidget host;
    // Made with new because the host, as its parent, deletes it.
    auto* panel = new CDlgCurve(&host);
    host.resize(800, 220);
    panel->resize(800, 200);
    host.show();
    // The keys are meant for the panel itself and not for one of its children.
    panel->setFocus();
    QTest::keyClick(panel, Qt::Key_Escape);
    QTest::keyClick(panel, Qt::Key_Return);
    QVERIFY(panel->isVisible());
    QVERIFY(host.isVisible());
}

// This form maps some ids differently from CWndTree: 2004 leads to the sensor view (2) here, but
// to the template view (3) there.
void CurvePanelTest::standardTreeSwitchesViews()
{
    CDlgCurve panel;
    CDlgCurveTree form;
    form.SetOwnerDialog(&panel);
    form.resize(300, 200);
    form.show();
    QCOMPARE(form.GetTreeControl()->geometry(), QRect(0, 0, 300, 200));
    QCOMPARE(form.GetTreeControl()->topLevelItemCount(), 3);
    // The groups hold 5, 2 and 5 items, the same as in the owner-drawn tree.
    QCOMPARE(form.GetGroupItem(0)->childCount(), 5);
    QCOMPARE(form.GetGroupItem(1)->childCount(), 2);
    QCOMPARE(form.GetGroupItem(2)->childCount(), 5);

    form.OnItemClicked(form.GetGroupItem(2));
    QVERIFY(form.GetGroupItem(2)->isExpanded() && !form.GetGroupItem(0)->isExpanded());
    // Image 1 marks an open group and image 0 a closed one.
    QCOMPARE(form.GetGroupImage(2), 1);
    QCOMPARE(form.GetGroupImage(0), 0);

    const struct {
        int id;
        int shown;
    } cases[] = {{2005, 1}, {2004, 2}, {2002, 0}, {2001, 3}, {2003, 2}, {4001, 2}};
    // The cases run on one panel in this order, so each starts from the view the one before it
    // left.
    for (const auto& c : cases) {
        form.OnItemClicked(form.FindItem(c.id));
        QCOMPARE(panel.GetShownCurve(), c.shown);
    }
    // This form never sets the vehicle-data chart.
    QCOMPARE(panel.GetTemplateView()->GetView(), int(CWndCurveTemplate::kEventView));
    // Clicking the current item again changes nothing.
    panel.ShowCurve(0);
    form.OnItemClicked(form.FindItem(4001));
    QCOMPARE(panel.GetShownCurve(), 0);
}

// Creates the QApplication that the widgets need before it runs the tests. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(CurvePanelTest)
#include "CurvePanelTest.moc"
