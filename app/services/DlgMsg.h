// The second message box of the component set: a bitmap by the box's kind,
// the text beside it, and a 30-second countdown after which the default
// button presses itself.
#pragma once
#include <QImage>
#include <QLabel>
#include <QTimer>
#include "PopupDialog.h"
#include "TramvueButton.h"

class CDlgMsg : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 166;
    static constexpr int kCountdownSeconds = 30;
    // Message-box flags.
    enum : unsigned { kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30, kIconInfo = 0x40 };

    explicit CDlgMsg(QWidget* parent = nullptr);
    ~CDlgMsg() override;

    void SetType(unsigned flags) { flags_ = flags; }
    void SetText(const QString& text) { text_ = text; }

    bool IsYesNo() const;
    int GetCountdown() const { return countdown_; }
    CxTramvueButton* GetOkButton() const { return ok_; }
    CxTramvueButton* GetCancelButton() const { return cancel_; }
    CxTramvueButton* GetDefaultButton() const;
    // One second of the countdown, as the timer takes it.
    void OnCountdownTick();

    void accept() override;
    void reject() override;

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    void OnDrawClient(QPainter& dc) override;

private:
    QString CaptionOf(int id, const char* fallback) const;
    void UpdateDefaultCaption();

    CxTramvueButton* ok_ = nullptr;
    CxTramvueButton* cancel_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QImage bitmap_;
    QRect bitmapRect_;
    QTimer countdownTimer_;
    unsigned flags_ = 0;
    QString text_;
    QString defaultCaption_;
    int countdown_ = kCountdownSeconds;
    bool twoButtons_ = false;
};
