// The report page of the playing file group: the vehicle's speed and driver,
// up to nine still pictures of its channels, and a map, printed as the first
// page of the report. The notes dialog beside it holds the pages after it;
// the print window runs the job. Modal; opened by the video area.
#pragma once
#include <QRect>
#include <QString>
#include <QTimer>
#include <array>
#include <vector>
#include "GMap.h"
#include "PopupDialog.h"
#include "ReportGrid.h"

class CDlgPrintNotes;
class CPrintWnd;
class CWndImg;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;

// What the video area hands the report besides the pictures.
struct ReportVehicleTexts {
    QString driver;
    QString longitude;     // empty: no position
    QString latitude;      // empty: no position
    QString speed;         // already formatted
    int direction = 0;     // compass sector 0..7
};

class CDlgGetPicture : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 138;
    enum ControlId : int {
        IDC_MAP_AREA = 1020, IDC_SPEED = 1077, IDC_DRIVER = 1078, IDC_NOTE = 1080, IDC_CENTRE = 1081,
        IDC_FIRST_TILE = 100,
    };
    static constexpr int kTileCount = 9;
    static constexpr int kLabelSeparatorText = 11183;   // between a label and its value
    static constexpr int kVehicleTimerMs = 2500;

    explicit CDlgGetPicture(QWidget* parent = nullptr);
    // Removes the pictures it was given that lie in the process's private
    // temporary folder, if closing has not done so already.
    ~CDlgGetPicture() override;

    // Set by the opener before exec().
    void SetPictures(const std::vector<QString>& pictures);
    void SetDriverText(const QString& driver) { driver_ = driver; }
    void SetVehicleInfo(const QString& longitude, const QString& latitude, int direction, const QString& speed);

    // The print dialog and the job, with the wait cursor.
    void Print();
    // The job on a printer the caller set up (no dialog); false when it failed.
    bool PrintTo(QPrinter& printer);
    // The printed pages: this page's own, then the notes' (as many as they need).
    int GetPageCount(QPainter& painter, const QRect& pageRect, double xScale, double yScale) const;
    // One printed page in the printer's device units: page 1 here, the pages
    // after it by the notes dialog.
    void DrawPage(int page, QPainter& painter, const QRect& pageRect, double xScale, double yScale);

    // The centre button and the timer.
    void ShowVehicle();
    // A click on tile index: its picture goes to the notes dialog.
    void OnPictureClick(int index);
    // Freezes the page's position and size.
    void SetPlaced();
    bool IsPlaced() const { return placed_; }

    static ReportGrid GetGrid(int pictureCount) { return GetReportGrid(pictureCount); }

    // Where the last printed first page put its parts, in device units.
    struct PrintedLayout {
        QRect pictureArea;
        std::vector<QRect> cells;
        QRect mapRect;
        bool mapDrawn = false;
    };
    const PrintedLayout& GetPrintedLayout() const { return printedLayout_; }

    const std::vector<QString>& GetPictures() const { return pictures_; }
    CDlgPrintNotes* GetNotesDialog() const { return notes_; }
    CWndImg* GetTile(int index) const;
    CPrintWnd* GetPrintWnd() const { return printWnd_; }
    QWidget* GetMapArea() const { return mapArea_; }
    QLabel* GetSpeedLabel() const { return speedText_; }
    QLabel* GetDriverLabel() const { return driverText_; }
    QPushButton* GetCentreButton() const { return centreButton_; }
    CGMap& GetMap() { return map_; }
    QTimer& GetVehicleTimer() { return vehicleTimer_; }

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int type, int width, int height) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void CreateNotesDialog();
    void PlaceWindows();
    void Layout();
    void ArrangeTiles(const QRect& area, const ReportGrid& grid);
    void DrawPictures(QPainter& painter, const QRect& area, const ReportGrid& grid, int gap);
    void DrawMap(QPainter& painter, const QRect& rect, double xScale, double yScale);
    void OnTimer();
    // What closing does: the notes dialog, the map and the temporary pictures go.
    void OnDestroy();
    void RemoveTemporaryPictures();

    QPushButton* centreButton_ = nullptr;
    QLabel* noteText_ = nullptr;
    QLabel* speedText_ = nullptr;
    QLabel* driverText_ = nullptr;
    QWidget* mapArea_ = nullptr;
    std::vector<QString> pictures_;
    CGMap map_;
    QString driver_;
    QString longitude_;
    QString latitude_;
    QString speed_;
    int direction_ = 0;
    CDlgPrintNotes* notes_ = nullptr;
    std::array<CWndImg*, kTileCount> tiles_{};
    bool placed_ = false;
    CPrintWnd* printWnd_ = nullptr;
    QTimer vehicleTimer_;
    PrintedLayout printedLayout_;
    bool destroyed_ = false;
};

// The video area's entry: builds the page, hands it the picture files (in
// channel order) and the vehicle's texts, and runs it modally. The pictures
// that lie in the process's private temporary folder are removed when the
// page closes.
int RunReportPage(const std::vector<QString>& pictures, const ReportVehicleTexts& vehicle, QWidget* parent = nullptr);
