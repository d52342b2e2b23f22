// The settings dialog: language, pane count, map kind and GPS options, the
// drawing and watermark switches, the four text overlays of the video view,
// clearing the saved password and the file associations. OK checks the
// I/O alarm and ACC positions (the driver and plate lines take any whole
// number), writes the values the user changed through CSetting
// (and says so when they could not be saved), and asks for a restart when
// the language or the map kind changed.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <map>
#include <string>
#include "PopupDialog.h"
#include "XButton.h"

class CConfigDlg : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 131;
    enum ControlId {
        kLanguageId = 1017, kPaneCountId = 1104, kMapKindId = 1114, kIoAnchorId = 1108, kAccAnchorId = 1110,
        kDriverAnchorId = 1111, kPlateAnchorId = 1115,
        kFixGpsId = 1015, kTrackGpsId = 1014, kRgb16Id = 1016, kWaterMarkId = 1022, kIoAlarmId = 1025,
        kAccId = 1027, kDriverId = 1028, kPlateId = 1029,
        kIoXId = 1041, kIoYId = 1042, kAccXId = 1043, kAccYId = 1050, kDriverXId = 1055, kDriverYId = 1056,
        kPlateXId = 1061, kPlateYId = 1062,
        kClearPasswordId = 1097, kAssociationsId = 1189,
    };

    explicit CConfigDlg(QWidget* parent = nullptr);
    ~CConfigDlg() override;

    QComboBox* GetCombo(int id) const;
    QCheckBox* GetCheck(int id) const;
    QLineEdit* GetEdit(int id) const;
    CxTextButton* GetButton(int id) const;

    void accept() override;     // OK

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    void OnSizeClient(int type, int width, int height) override;

private:
    void OnPaneCountChanged(int selection);
    void OnClearPassword();
    void OnAssociations();
    bool ReadEdit(int id, int& value);
    bool CheckRange(int id, int value, int low, int high, int textId);
    // The settings the controls hold, by their keys in the settings file.
    std::map<std::string, int> CollectValues() const;

    QWidget* client_ = nullptr;
    std::map<int, QComboBox*> combos_;
    std::map<int, QCheckBox*> checks_;
    std::map<int, QLineEdit*> edits_;
    CxTextButton* ok_ = nullptr;
    CxTextButton* cancel_ = nullptr;
    CxTextButton* clearPassword_ = nullptr;
    CxTextButton* associations_ = nullptr;
    int initialLanguage_ = 0;
    std::map<std::string, int> shown_;     // as the dialog opened
};
