// The event-search condition dialog: a date shown as text, one of eight
// event types and a start and an end time. Nothing in the program opens it
// yet; it keeps the interface that an event search will use.
#pragma once
#include <QDateTime>
#include <QDialog>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QLabel;

class CDlgSearchAlarm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 142;
    static constexpr int kStartId = 1084, kEndId = 1054, kTypeId = 1083, kDateId = 1090;
    static constexpr int kTypeCount = 8;
    // Language texts of the caption, the labels and the buttons.
    static constexpr int kTitleText = 11186, kDateText = 11101, kTypeText = 11187, kStartText = 11102,
                         kEndText = 11103, kSearchText = 11188, kCancelText = 10002;

    explicit CDlgSearchAlarm(QWidget* parent = nullptr);

    void SetDateAndTypes(const QString& date, const QString names[kTypeCount]);
    int GetEventType() const { return eventType_; }
    QDateTime GetStartTime() const { return start_; }
    QDateTime GetEndTime() const { return end_; }
    QComboBox* GetTypeBox() const { return types_; }
    QLabel* GetDateLabel() const { return dateLabel_; }

    // Fills the controls; exec runs it first, tests call it directly.
    bool OnInitDialog();
    int exec() override;
    void accept() override;

private:
    QDateTimeEdit* startEdit_ = nullptr;
    QComboBox* types_ = nullptr;
    QDateTimeEdit* endEdit_ = nullptr;
    QLabel* dateLabel_ = nullptr;
    QDateTime start_;
    QDateTime end_;
    QString date_;
    QString typeNames_[kTypeCount];
    int eventType_ = 0;
    bool initialised_ = false;
};
