// The bottom strip: a plain grey gradient strip that the main window keeps hidden.
#pragma once
#include <QDialog>

class CDlgBottom : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 148;
    explicit CDlgBottom(QWidget* parent = nullptr);

    void accept() override {}
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
};
