// The program's message box: a skinned popup with the message icon, the
// prompt and OK, OK/Cancel or OK/No/Cancel buttons. Every message box of the
// program goes through ShowMessageBox, which runs one of these modally.
#pragma once
#include <QString>
#include <memory>
#include "PopupDialog.h"
#include "SkinImage.h"
#include "XButton.h"

// Box types and results, as the program has always numbered them.
enum MessageBoxType { MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                      MB_RETRYCANCEL = 5 };
enum MessageBoxResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class CDlgMsgTip : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 177;
    static constexpr int kOkId = 1, kCancelId = 2, kNoId = 7;

    explicit CDlgMsgTip(int type, QWidget* parent = nullptr);
    ~CDlgMsgTip() override;

    void SetTexts(const QString& text, const QString& caption);
    QString GetText() const { return text_; }
    int GetType() const { return type_; }
    CxTextButton* GetButton(int id) const;

    void accept() override;     // the OK button, Enter and Space
    void reject() override;     // the Cancel button and the title bar's close
    void OnNo();

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    void OnDrawClient(QPainter& dc) override;
    void OnSizeClient(int type, int width, int height) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The box types the program never asks for get the nearest of the three.
    int BaseType() const;
    void LayoutButtons();

    CxTextButton* cancel_ = nullptr;
    CxTextButton* ok_ = nullptr;
    CxTextButton* no_ = nullptr;
    int type_;
    std::unique_ptr<CSkinImage> icon_;
    QString caption_;
    QString text_;
};

// Runs a message box with the prompt and returns its result (IDOK ...).
int ShowMessageBox(const QString& prompt, int type = MB_OK, QWidget* parent = nullptr);
// The same with a language text.
int ShowMessageBoxText(int textId, int type = MB_OK, QWidget* parent = nullptr);
