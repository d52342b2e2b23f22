// Free functions the program's windows share: fonts, time conversions and
// time texts, small drawing routines, text measuring, window regions and
// placement, the local drives, private temporary files, the program's
// version, starting a process, a sorted search, value-to-pixel mapping and
// the copy of a file record. None keeps state, except the process's private
// temporary folder.
#pragma once
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <string>
#include <vector>
#include "ColorRef.h"
#include "FileRecord.h"
#include "SystemTime.h"

class QPainter;
class QWidget;

// Fonts. The interface font at the pixel size and weight (400 normal, 700 bold).
QFont CreateUIFont(int pixelSize, int weight);
// A named face at the height (a null font for an empty face).
QFont CreateNamedFont(int height, const QString& face, int weight);

// Time. SYSTEMTIME values are local time; calendar seconds are Unix times.
int64_t SystemTimeToTime(const SYSTEMTIME& time);
SYSTEMTIME& TimeToSystemTime(SYSTEMTIME& out, int64_t seconds);
SYSTEMTIME TimeToSystemTime(int64_t seconds);
SYSTEMTIME& AddSecondsToSystemTime(SYSTEMTIME& out, const SYSTEMTIME& time, int seconds);
SYSTEMTIME AddSecondsToSystemTime(const SYSTEMTIME& time, int seconds);
int64_t DateToTime(int year, int month, int day);
QString FormatSystemTime(const SYSTEMTIME& time);      // "2014-03-05 09:41:07"
QString FormatSeconds(unsigned seconds);               // "00:59", "01:00:00"
QString FormatDuration(unsigned seconds);              // "59s", "01:00", "01:00:00"
bool IsLeapYear(int year);
int GetDaysInMonth(int year, int month);               // 30 for a month outside 1..12

// Drawing. Rectangles given as (l, t, r, b) exclude r and b. A null painter
// draws nothing; the painter's pen, brush and font are left as they were.
void FillSolidRect(QPainter* dc, const QRect& rect, COLORREF color);
void DrawFrameRect(QPainter* dc, int l, int t, int r, int b, COLORREF color);
// Filled with the colour and outlined with the painter's current pen.
void FillRoundRect(QPainter* dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, COLORREF color);
void DrawRoundRect(QPainter* dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, COLORREF color);
// 3 x 1 and 1 x 3 strips at the chosen corners, so a square outline inside looks rounded.
void FillCorners(QPainter* dc, int l, int t, int r, int b, COLORREF color,
                 bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
// An arc around (x, y); angles in degrees, counter-clockwise from 3 o'clock.
// With a current position the line from it to the arc's start is drawn too,
// and the position moves to the arc's end.
void DrawArc(QPainter* dc, COLORREF color, int x, int y, int radius, float startAngle, float sweepAngle,
             QPoint* currentPosition = nullptr);
// A BMP (or any picture) file stretched into the rectangle; nothing when it does not load.
void DrawBitmapFile(QPainter* dc, const QString& path, const QRect& rect);
QImage LoadBitmapFile(const QString& path);
struct BitmapInfo {
    int bmWidth = 0;
    int bmHeight = 0;
};
BitmapInfo GetBitmapInfo(const QImage& bitmap);

// Text measuring in the painter's font; 0 (height untouched) for an empty text.
int GetTextWidth(QPainter* dc, const QString& text, int length, int* height);
int GetStringWidth(QPainter* dc, const QString& text, int* height);
// Measured in CreateUIFont(size, 400).
int GetTextWidthForSize(QPainter* dc, int pixelSize, const QString& text, int length, int* height);
// The same without a painter: measured in the widget's font.
int GetStringWidth(const QWidget* widget, const QString& text, int* height);

// A tooltip that shows the text as it stands. A tooltip takes text that looks
// like markup for rich text, so a name from a card or a recording ("<img
// src=...>") would be drawn as markup without this.
QString PlainToolTip(const QString& text);

// Windows and regions (masks; child widgets are clipped with their window).
void SetRoundRectRegion(QWidget* window, int l, int t, int r, int b, int cornerWidth, int cornerHeight);
void SetWindowRoundRegion(QWidget* window, int cornerWidth, int cornerHeight);
// Mode 1 fills the box (l, t, r, b); 2 and 3 centre the largest 16:9 or 4:3
// rectangle in it; any other mode fills it. Nothing for a null window or an
// empty box.
void FitWindowToAspect(QWidget* window, int l, int t, int r, int b, int mode);

// The mount points of local disks, removable media and RAM disks, in the
// order the system lists them, without a trailing '/' ("/" for the root);
// CD-ROMs and network shares are left out.
std::vector<QString> GetLocalDrives();
// Same, from the text of a mounts table (tests feed their own).
std::vector<QString> ParseLocalDrives(const std::string& mountsText);

// A new empty file in the process's private temporary folder (made with
// mkdtemp, mode 0700, locked while the process runs, removed at exit),
// created exclusively: prefix, a counter, ".tmp", then the suffix. Empty when
// it cannot be made.
QString MakeTempFilePath(const QString& prefix, const QString& suffix);
QString GetPrivateTempFolder();
// Removes the private temporary folders that copies of the program which no
// longer run left behind (a killed copy never removes its own). Only what is
// provably such a folder goes: named as ours are, this user's, mode 0700,
// marked by the process that made it, and not locked by it any more. Folders
// of running copies, of other users or of older versions stay. Returns how
// many were removed.
int ClearStaleTempFolders();

// The program's version text.
bool GetOwnFileVersion(QString& version);
// Starts the program with the arguments (no shell); does not wait. False
// when it cannot be started. The child's id goes to childId when given, and
// the caller then waits for it; otherwise the child is reaped when it ends.
bool StartProcess(const std::string& program, const std::vector<std::string>& arguments = {},
                  int* childId = nullptr);
// False here: the system reports version 10.0 (OsVersion.h).
bool IsWindows7();

// Index of key in an ascending array, or -1.
int FindSortedInt(const int* values, int count, int key);
// left + (value - minimum) / ((maximum - minimum) / width), truncated; 0 when
// maximum <= minimum or the rectangle is empty.
int ValueToX(const QRect& rect, double value, double minimum, double maximum);

// Copies the group part of a record field by field and clears the
// destination's preview path; the source's preview path is never copied.
void CopyFileRecord(FileRecord& destination, const FileGroupRecord& source);
