#include "PanelViews.h"
#include "DlgCurve.h"

void CVideoPanelViews::SetPlayList(const std::vector<FileRecord>& list)
{
    area_.SetPlayList(list);
    panel_.SetPlayList(area_.GetPlayList());
}

FileInfo CVideoPanelViews::GetFileInfo()
{
    FileInfo info{};
    area_.GetFileInfo(info);
    return info;
}

void CVideoPanelViews::AddSpeedSample(int64_t frameTime, int hundredths, int unit)
{
    if (CDlgCurve* curves = panel_.GetCurvePanel())
        curves->GetSpeedView()->AddGpsSample(frameTime, uint32_t(std::max(hundredths, 0)), unit);
}

void CVideoPanelViews::AddIoSample(int64_t frameTime, uint8_t inputs, int value)
{
    if (CDlgCurve* curves = panel_.GetCurvePanel())
        curves->GetIoView()->AddSample(frameTime, inputs, value);
}

void CVideoPanelViews::AddSensorSample(int64_t frameTime, const SensorRecord& sensor)
{
    if (CDlgCurve* curves = panel_.GetCurvePanel())
        curves->GetSensorView()->AddRawSample(frameTime, &sensor);
}

void CVideoPanelViews::SetPlayFileInfo(const FileInfo& info)
{
    CDlgCurve* curves = panel_.GetCurvePanel();
    if (!curves)
        return;
    curves->GetSensorView()->SetDuration(info.durationMs);
    CWndSpeedCurve* speed = curves->GetSpeedView();
    speed->Clear();
    speed->SetFileInfo(&info);
    speed->UpdateTimeAxis();
    curves->GetTemplateView()->SetFileInfo(&info);
    CWndIO* io = curves->GetIoView();
    io->ClearAll();
    io->SetFileInfo(&info);
    io->ResetRange();
}

void CVideoPanelViews::ClearPlayViews()
{
    if (CDlgCurve* curves = panel_.GetCurvePanel())
        curves->GetSensorView()->Clear();
}

void CVideoPanelViews::TrimAfter(int secondsFromStart)
{
    if (CDlgCurve* curves = panel_.GetCurvePanel()) {
        curves->GetSpeedView()->RemovePointsAfter(secondsFromStart);
        curves->GetIoView()->RemoveAllAfter(secondsFromStart);
    }
}

void CVideoPanelViews::SetEvents(const std::vector<EventRecord>& events)
{
    if (CDlgCurve* curves = panel_.GetCurvePanel())
        curves->GetTemplateView()->SetEvents(&events);
}

void CVideoPanelViews::SetIoNames(const IoNames& names)
{
    if (CDlgCurve* curves = panel_.GetCurvePanel())
        curves->GetIoView()->SetIoNames(&names);
}

void CFilePanelViews::SetPlayList(std::vector<FileRecord>* list)
{
    CDlgPreview* page = panel_.GetPreviewPage();
    page->ResetCells();
    if (list && !list->empty())
        page->SetFiles(list);
    CWndChannelRecord* timeline = panel_.GetChannelTimeline();
    if (list && !list->empty()) {
        timeline->SetFileList(list);
        timeline->ClearSegments();
    }
}

void CFilePanelViews::SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files)
{
    panel_.GetCalendar()->SetDays(days, files);
}

void CFilePanelViews::SetAlarmTypes(const std::map<int, QString>& names)
{
    panel_.GetFilterPanel()->SetAlarmTypes(names);
}

bool CFilePanelViews::GetSelectedDay(SYSTEMTIME& start, SYSTEMTIME& end)
{
    // No day picked, no day filter (the calendar would offer today).
    const CWndCalendar* calendar = panel_.GetCalendar();
    if (calendar->GetSelectedIndex() < 0)
        return false;
    start = calendar->GetSelectedDayStart();
    end = calendar->GetSelectedDayEnd();
    return true;
}

bool CFilePanelViews::GetSelectedDate(int& year, int& month, int& day)
{
    const CalendarDate date = panel_.GetCalendar()->GetSelectedDate();
    year = date.year;
    month = date.month;
    day = date.day;
    return true;
}
