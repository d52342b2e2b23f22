// The search filter panel's choices as plain logic: the alarm-type and hour
// flags with the shown state of their buttons, the filters read from them,
// and the panel's layout. The panel window only mirrors this onto buttons.
#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <vector>
#include "ViewRect.h"

struct AlarmTypeItem {
    int32_t code = -1;      // -1 for the all item
    QString name;
    int32_t width = 0;
};

class FileTypeSelection {
public:
    static constexpr int kAlarmButtonCount = 26;    // the all button and 25 event types
    static constexpr int kHourButtonCount = 13;     // the all button and twelve two-hour slots
    static constexpr int kRowAlarmType = 0;
    static constexpr int kRowHour = 1;

    FileTypeSelection();

    // Back to all: flag 0 set and the all button shown on; the other buttons keep their look.
    void ResetAlarmTypes();
    void ResetHours();
    // index 0 is the all button; visibleTypes counts the shown type buttons (1..25).
    void ClickAlarmType(int index, int visibleTypes);
    // k 0 is the all button, 1..12 the slot from 2(k-1) to 2k o'clock.
    void ClickHour(int k);
    // Unchecks a button and clears its flags; index 0 does so for the whole
    // row. False for an unknown row or an index past the row's buttons.
    bool RemoveItem(int row, int index);

    // A single -1 when all or nothing is chosen.
    std::vector<int> GetAlarmTypeFilter(const std::vector<AlarmTypeItem>& items, int buttonCount) const;
    std::vector<int> GetHourFilter() const;

    bool IsAlarmChecked(int index) const { return alarmChecked_[index]; }
    bool IsHourSelected(int k) const { return hourSelected_[k]; }
    bool AlarmFlag(int index) const { return alarmFlags_[index] != 0; }
    bool HourFlag(int index) const { return hourFlags_[index] != 0; }

private:
    std::array<uint8_t, 64> alarmFlags_{};
    std::array<uint8_t, 64> hourFlags_{};
    std::array<bool, kAlarmButtonCount> alarmChecked_{};
    std::array<bool, kHourButtonCount> hourSelected_{};
};

// Where the panel's controls go in a client area of the given size.
struct FileTypeLayout {
    static constexpr int kRowHeight = 22;
    static constexpr int kFirstButtonX = 94;
    static constexpr int kDriveButtonWidth = 40;
    static constexpr int kBrowseButtonWidth = 90;
    static constexpr int kHourButtonWidth = 40;

    ViewRect driveLabel;
    std::vector<ViewRect> driveButtons;     // the browse button last
    ViewRect hourLabel;
    std::vector<ViewRect> hourButtons;      // the all button first
    ViewRect alarmLabel;
    std::vector<ViewRect> alarmButtons;     // one per item
    ViewRect query;
    ViewRect viewList;                      // 1177
    ViewRect viewPreview;                   // 1176
    int neededHeight = 0;

    // A drive button is 40 pixels wide and the browse button 90, or wider
    // when the caption needs it (mount points are longer than drive letters).
    static int DriveButtonWidth(bool browse, int textWidth);
    // driveWidths: one per drive button, the browse button last.
    static FileTypeLayout Compute(int width, int height, const std::vector<int>& driveWidths,
                                  const std::vector<AlarmTypeItem>& items);
};
