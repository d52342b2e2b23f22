#include "PlainPanels.h"
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cstring>
#include "UITool.h"

namespace {

QString GroupLine(const FileRecord& record)
{
    const QString first = QString::fromUtf8(record.paths[0], int(strnlen(record.paths[0], MAX_PATH_LEN)));
    return QStringLiteral("%1  %2  %3  %4")
        .arg(FormatSystemTime(record.start))
        .arg(FormatSeconds(unsigned(std::max(record.durationMs, 0) / 1000)))
        .arg(record.count)
        .arg(first);
}

} // namespace

CPlainVideoPanel::CPlainVideoPanel(QWidget* parent) : QWidget(parent)
{
    summary_ = new QLabel(this);
    summary_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
}

void CPlainVideoPanel::SetPlayList(const std::vector<FileRecord>& list)
{
    playList_ = list;
    requestedIndex_ = -1;
    summary_->setText(QString::number(playList_.size()));
}

void CPlainVideoPanel::PlayIndex(int index)
{
    if (index >= 0 && size_t(index) < playList_.size())
        requestedIndex_ = index;
}

void CPlainVideoPanel::PlayFile(const std::string& path)
{
    for (size_t i = 0; i < playList_.size(); ++i) {
        const FileRecord& record = playList_[i];
        for (int c = 0; c < record.count && c < MAX_GROUP_CHANNELS; ++c) {
            if (QString::fromUtf8(record.paths[c]).compare(QString::fromStdString(path), Qt::CaseInsensitive) == 0) {
                PlayIndex(int(i));
                return;
            }
        }
    }
}

void CPlainVideoPanel::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), QColor(40, 40, 40));
}

CPlainFilePanel::CPlainFilePanel(QWidget* parent) : QWidget(parent)
{
    days_ = new QListWidget(this);
    files_ = new QListWidget(this);
    events_ = new QListWidget(this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(days_, 1);
    layout->addWidget(files_, 4);
    layout->addWidget(events_, 2);
}

void CPlainFilePanel::SetFileList(const std::vector<FileRecord>& files)
{
    files_->clear();
    for (const FileRecord& record : files)
        files_->addItem(GroupLine(record));
}

void CPlainFilePanel::SetPreviewList(const std::vector<FileRecord>& list)
{
    previewCount_ = int(list.size());
}

void CPlainFilePanel::SetEvents(const std::vector<EventRecord>& events)
{
    events_->clear();
    for (const EventRecord& event : events)
        events_->addItem(QStringLiteral("%1  %2").arg(FormatSystemTime(event.time)).arg(event.code));
}

void CPlainFilePanel::SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files)
{
    days_->clear();
    for (const DayRecord& day : days)
        days_->addItem(QStringLiteral("%1-%2-%3")
                           .arg(day.year, 4, 10, QLatin1Char('0'))
                           .arg(day.month, 2, 10, QLatin1Char('0'))
                           .arg(day.day, 2, 10, QLatin1Char('0')));
    if (days.empty() && !files.empty())
        days_->addItem(FormatSystemTime(files.front().start).left(10));
}

void CPlainFilePanel::SelectDate(int year, int month, int day)
{
    selectedYear_ = year;
    selectedMonth_ = month;
    selectedDay_ = day;
}

bool CPlainFilePanel::GetSelectedDate(int& year, int& month, int& day)
{
    if (selectedYear_ == 0)
        return false;
    year = selectedYear_;
    month = selectedMonth_;
    day = selectedDay_;
    return true;
}
