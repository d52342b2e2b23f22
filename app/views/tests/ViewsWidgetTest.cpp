#include <QtTest>
class ViewsWidgetTest : public QObject { Q_OBJECT };
QTEST_MAIN(ViewsWidgetTest)
#include "ViewsWidgetTest.moc"
