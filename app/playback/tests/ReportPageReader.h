// What the report page shows, read from inside its modal loop the way a
// person reads it (the speed line, the pictures, the vehicle that the centre
// button puts on the page's map), then closed.
#pragma once
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>
#include "DlgGetPicture.h"
#include "MapView.h"

struct ReportSeen {
    bool shown = false;
    std::vector<QString> pictures;
    bool existed = true;        // every picture file could be read
    QString driver;
    QString speed;
    bool vehicle = false;       // the centre button put the vehicle on the page's map
    double longitude = 0, latitude = 0;
};

// open makes the page come up (called modally or posted); whenShown runs as
// soon as it is up. Waits for the page up to 30 s.
inline ReportSeen ReadReportPage(const std::function<void()>& open, const std::function<void()>& whenShown = {})
{
    ReportSeen seen;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* page = qobject_cast<CDlgGetPicture*>(QApplication::activeModalWidget());
        if (!page)
            return;
        poll.stop();
        if (whenShown)
            whenShown();
        seen.pictures = page->GetPictures();
        for (const QString& path : seen.pictures)
            seen.existed = seen.existed && QImage(path).width() > 0;
        seen.driver = page->GetDriverLabel()->text();
        seen.speed = page->GetSpeedLabel()->text();
        QTest::mouseClick(page->GetCentreButton(), Qt::LeftButton);
        if (auto* map = page->GetMapArea()->findChild<cartenza::MapView*>()) {
            if (const cartenza::Vehicle* v = map->FindVehicle(0); v && v->placed) {
                seen.vehicle = true;
                seen.longitude = v->lon;
                seen.latitude = v->lat;
            }
        }
        seen.shown = true;
        page->reject();
    });
    poll.start();
    open();
    (void)QTest::qWaitFor([&] { return seen.shown; }, 30000);
    return seen;
}
