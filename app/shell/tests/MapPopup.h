// The main window's map as the tests read it: the vehicle placed on it and
// the time line of its popup, and play run on to a time.
#pragma once
#include <QCoreApplication>
#include <QTest>
#include <QRegularExpression>
#include "DlgPanelVideo.h"
#include "DlgVideo.h"
#include "Language.h"
#include "MainWindow.h"
#include "MapView.h"
#include "WndFrame.h"

// The vehicle on the main window's map, null while none is placed.
inline const cartenza::Vehicle* MapVehicle(CTramvueDlg& main)
{
    auto* map = main.GetVideoPanel()->GetMapFrame()->GetChildHwnd()->findChild<cartenza::MapView*>();
    const cartenza::Vehicle* vehicle = map ? map->FindVehicle(0) : nullptr;
    return vehicle && vehicle->placed ? vehicle : nullptr;
}

// The time line of the map popup ("2023-01-15 10:20:14"), empty without one.
inline QString PopupTime(const cartenza::Vehicle* vehicle)
{
    if (!vehicle)
        return QString();
    const QRegularExpression line(CLanguage::GetInstance()->GetString(10153) + QStringLiteral(":</span>([^<]*)<br/>"));
    const QRegularExpressionMatch match = line.match(vehicle->infoHtml);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Plays on until the group's clock reaches ms; false when it does not within 20 s.
inline bool PlayUntil(CDlgVideo* area, int ms)
{
    // Waits between rounds of events rather than spinning: a spinning wait
    // takes a processor from the player it waits for.
    return QTest::qWaitFor([&] { return area->IsOpen() && area->GetPlayTime() >= ms; }, 20000);
}
