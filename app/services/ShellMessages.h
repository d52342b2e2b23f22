// The program's private window messages: one table of every message number
// that windows, worker threads and engine callbacks exchange, and the one
// event type that carries a message (message, wParam, lParam) to a widget.
#pragma once
#include <cstdint>

// Message parameters as the windows have always passed them.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

enum ShellMessage : unsigned {
    WM_CONVERT_PROGRESS = 0x1400,   // state 0 progress, 1 finished; position in ms
    WM_PLAY_END = 0x1405,
    WM_GPS_DATA = 0x1406,           // heap GpsRecord; heap int64 frame time (owned by the event)
    WM_STATUS_DATA = 0x1407,        // heap StatusRecord; heap int64 frame time
    WM_SENSOR_DATA = 0x1408,        // heap SensorRecord; heap int64 frame time
    WM_CTRLBAR_FORWARD = 0x1410,
    WM_INIT_DRAW = 0x1413,          // channel index
    WM_CTRLBAR_COMMAND = 0x1420,    // button id 1115..1151
    WM_SWITCH_PANEL = 0x1421,       // TAB_FILE or TAB_VIDEO
    WM_PREVIEW_CELL = 0x1422,       // 1000 click, 1001 double-click; cell index
    WM_FILELIST_NOTIFY = 0x1423,    // 1020 click, 1021 double-click; item index
    WM_FILTER_NOTIFY = 0x1424,      // 1022 view change (1176/1177), 1023 search
    WM_DAY_SELECTED = 0x1425,       // 1026
    WM_PANEL_COMMAND = 0x1426,      // 1027 open folder, 1032 filter and preview
    WM_PREVIEW_OPEN = 0x1428,       // 1002; play-list index (sent)
    WM_CAPTURE_CLICK = 0x1429,      // 1030; the popup's tag
    WM_PICKER_SELECT = 0x142A,      // play-list index
    WM_SEARCH_DONE = 0x142B,        // search thread id
    WM_STOP_ALL = 0x142C,
    WM_EVENTS_READY = 0x142D,       // search thread id
    WM_PREVIEW_DONE = 0x142E,
    WM_PLAY_REQUEST = 0x142F,       // 1034 play at a time (seconds), 1033 play an index
    WM_FILTER_ITEM_REMOVED = 0x1430,// 0 alarm type, 1 hour; item index, 0 = all
    WM_PANEL_REPAINT = 0x1431,
    WM_PICKER_REFRESH = 0x1432,
    WM_DAYS_READY = 0x1433,         // search thread id
    WM_REFRESH_OSD = 0x1434,        // sent
    WM_PROGRESS_RELEASED = 0x2341,  // control id; position
    WM_PROGRESS_CHANGED = 0x2342,   // control id; position
    WM_PICTURE_CLICK = 0x2400,      // tile index 0..8
    WM_SLIDER_SET = 0x0BDC,         // control id; position
    WM_SLIDER_DRAG = 0x0BDD,        // control id; position
    WM_PICKER_SELCHANGE = 0x0BDE,   // new selected index
    WM_PICKER_RANGE = 0x0BDF,       // first and last visible index
    WM_PICKER_ACTIVATE = 0x0BE0,    // selected index
    WM_IMG_CLICK = 0x05F4,
    WM_IMG_DBLCLK = 0x05F5,
    WM_CXBUTTON_PRESS = 0x0501,     // control id; 0x201 down, 0x202 up (sent)
    WM_CXBUTTON_HOVER = 0x0511,     // control id (sent)
};

// Fixed wParam values of the messages above.
enum ShellMessageParam : int {
    PREVIEW_CELL_CLICK = 1000,
    PREVIEW_CELL_DBLCLK = 1001,
    PREVIEW_OPEN_INDEX = 1002,
    FILELIST_ITEM_CLICK = 1020,
    FILELIST_ITEM_DBLCLK = 1021,
    FILTER_VIEW_CHANGE = 1022,
    FILTER_SEARCH = 1023,
    CALENDAR_DAY_PICKED = 1026,
    PANEL_OPEN_FOLDER = 1027,
    CAPTURE_CLICKED = 1030,
    SEARCH_BY_CONDITIONS = 1032,
    PLAY_REQUEST_INDEX = 1033,
    PLAY_REQUEST_TIME = 1034,
    TAB_FILE = 1113,
    TAB_VIDEO = 1114,
    FILTER_VIEW_PREVIEW = 1176,
    FILTER_VIEW_LIST = 1177,
};

// Commands that other windows post to the main window as WM_COMMAND.
constexpr unsigned WM_COMMAND = 0x0111;
enum ShellCommand : int {
    CMD_OPEN_FOLDER = 57601,        // the folder picker at the last folder
    CMD_SEARCH_DIALOG = 32776,      // the search-condition dialog
};

// Timer ids of the program's windows.
enum ShellTimerId : int {
    TIMER_VIDEO_POSITION = 20,      // 1000 ms, video area
    TIMER_REPORT_MAP = 1,           // 2500 ms, report page
    TIMER_FILTER_DRIVES = 2012,     // 1000 ms, search filter panel
    TIMER_CURVE_TIP = 1234,         // 500 ms, curve windows
    TIMER_CURVE_SCROLL = 1235,      // 80 ms, curve windows
    TIMER_CAPTURE_HIDE = 1234,      // 2000 ms, capture popup
    TIMER_MSG_COUNTDOWN = 1111,     // 1000 ms, countdown message box
    TIMER_MAP_LOAD = 1,             // 200 ms, the main window's map poll
};
