/*
 * Turns clicks on two rows of toggle buttons, alarm types and hours, into lists of codes for a
 * search, and computes where the panel's controls go. Each row keeps flags, which alone decide the
 * filter, beside a shown state for its buttons, and a click updates both. Flag 0 stands for the
 * whole row and ends in a filter of a single -1. The layout shares no state with the choices and
 * works from sizes and widths alone.
 */
#include "FileTypeFilter.h"
#include <algorithm>

FileTypeSelection::FileTypeSelection()
{
    alarmFlags_.fill(0);
    hourFlags_.fill(0);
}

void FileTypeSelection::ResetAlarmTypes()
{
    alarmChecked_[0] = true;
    alarmFlags_.fill(0);
    alarmFlags_[0] = 1;
}

void FileTypeSelection::ResetHours()
{
    hourSelected_[0] = true;
    hourFlags_.fill(0);
    hourFlags_[0] = 1;
}

void FileTypeSelection::ClickAlarmType(int index, int visibleTypes)
{
    if (index < 0 || index >= kAlarmButtonCount)
        return;
    if (index == 0) {
        // Read before the fill below clears it. The type flags are 0 after this click, so a
        // following click on type 3 turns 3 on, drops the all flag and leaves a filter of that one
        // type.
        const bool wasAll = alarmFlags_[0] != 0;
        alarmChecked_[0] = true;
        alarmFlags_.fill(0);
        alarmFlags_[0] = 1;
        for (int j = 1; j < kAlarmButtonCount; ++j)
            alarmChecked_[j] = !wasAll;
        return;
    }
    const bool on = alarmFlags_[index] == 0;
    alarmFlags_[index] = on;
    alarmChecked_[index] = on;
    if (alarmFlags_[0]) {
        alarmFlags_[0] = 0;
        alarmChecked_[0] = false;
    }
    if (!on)
        return;
    // Turning on the last missing visible type also sets the all flag: with visibleTypes 3, that
    // is when flags 1 to 3 are set. Their own flags stay set beside it.
    for (int j = 1; j <= visibleTypes && j < kAlarmButtonCount; ++j)
        if (!alarmFlags_[j])
            return;
    alarmFlags_[0] = 1;
    alarmChecked_[0] = true;
}

void FileTypeSelection::ClickHour(int k)
{
    if (k < 0 || k >= kHourButtonCount)
        return;
    if (k == 0) {
        const bool all = hourFlags_[0] == 0;
        hourFlags_.fill(0);
        hourFlags_[0] = all;
        hourSelected_.fill(all);
        return;
    }
    // Slot k owns flags 2k-1 and 2k, so slot 5 has 9 and 10. Both change together wherever they
    // are written, so testing one is enough.
    const bool on = hourFlags_[2 * k] == 0;
    hourFlags_[2 * k - 1] = on;
    hourFlags_[2 * k] = on;
    hourSelected_[k] = on;
    if (hourFlags_[0]) {
        hourFlags_[0] = 0;
        hourSelected_[0] = false;
    }
    if (!on)
        return;
    for (int h = 1; h <= 24; ++h)
        if (!hourFlags_[h])
            return;
    hourFlags_[0] = 1;
    hourSelected_[0] = true;
}

bool FileTypeSelection::RemoveItem(int row, int index)
{
    if (row == kRowAlarmType) {
        if (index < 0 || index >= kAlarmButtonCount)
            return false;
        if (index == 0) {
            alarmFlags_.fill(0);
            alarmChecked_.fill(false);
        } else {
            alarmFlags_[index] = 0;
            alarmChecked_[index] = false;
        }
        return true;
    }
    if (row == kRowHour) {
        if (index < 0 || index >= kHourButtonCount)
            return false;
        if (index == 0) {
            hourFlags_.fill(0);
            hourSelected_.fill(false);
        } else {
            hourFlags_[2 * index - 1] = 0;
            hourFlags_[2 * index] = 0;
            hourSelected_[index] = false;
        }
        return true;
    }
    return false;
}

std::vector<int> FileTypeSelection::GetAlarmTypeFilter(const std::vector<AlarmTypeItem>& items, int buttonCount) const
{
    std::vector<int> codes;
    if (!alarmFlags_[0]) {
        // Only buttons that have an item behind them can name a code.
        const int last = std::min({buttonCount, static_cast<int>(items.size()), kAlarmButtonCount});
        // Flags and items share one index, with index 0 for the all entry, so a buttonCount of 4
        // reads types 1 to 3 at most.
        for (int j = 1; j < last; ++j)
            if (alarmFlags_[j])
                codes.push_back(items[j].code);
    }
    if (codes.empty())
        codes = {-1};
    return codes;
}

std::vector<int> FileTypeSelection::GetHourFilter() const
{
    std::vector<int> hours;
    if (!hourFlags_[0])
        for (int h = 1; h <= 24; ++h)
            if (hourFlags_[h])
                hours.push_back(h);
    if (hours.empty())
        hours = {-1};
    return hours;
}

int FileTypeLayout::DriveButtonWidth(bool browse, int textWidth)
{
    return std::max(browse ? kBrowseButtonWidth : kDriveButtonWidth, textWidth + 12);
}

FileTypeLayout FileTypeLayout::Compute(int width, int height, const std::vector<int>& driveWidths,
                                       const std::vector<AlarmTypeItem>& items)
{
    FileTypeLayout layout;
    const int gap = 4;
    layout.driveLabel = {10, 10, 90, 10 + kRowHeight};
    int x = kFirstButtonX;
    for (int w : driveWidths) {
        layout.driveButtons.push_back({x, 10, x + w, 10 + kRowHeight});
        x += w + gap;
    }

    int top = 36;
    layout.hourLabel = {10, top, 90, top + kRowHeight};
    x = kFirstButtonX;
    for (int k = 0; k < FileTypeSelection::kHourButtonCount; ++k) {
        // A slot that would reach the right edge starts a new row. At width 400 seven buttons fit,
        // the last ending at 398, and the other six go one row down.
        if (x + kHourButtonWidth >= width) {
            x = kFirstButtonX;
            top += kRowHeight + gap;
        }
        layout.hourButtons.push_back({x, top, x + kHourButtonWidth, top + kRowHeight});
        x += kHourButtonWidth + gap;
    }

    top += kRowHeight + gap;
    layout.alarmLabel = {10, top, 90, top + kRowHeight};
    x = kFirstButtonX;
    for (const AlarmTypeItem& item : items) {
        layout.alarmButtons.push_back({x, top, x + item.width, top + kRowHeight});
        x += item.width + gap;
    }

    layout.query = {width - 100, 20, width - 20, 58};
    layout.viewList = {width - 90, height - 64, width - 20, height - 42};
    layout.viewPreview = {width - 164, height - 64, width - 94, height - 42};
    layout.neededHeight = layout.query.bottom + gap;
    return layout;
}
