// An empty dialog that holds the report list of search results; nothing in
// the program fills or opens it yet.
#pragma once
#include <QDialog>

class QTreeWidget;

class CDlgSearchFileList : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 175;
    static constexpr int kListId = 1001;

    explicit CDlgSearchFileList(QWidget* parent = nullptr);
    QTreeWidget* GetList() const { return list_; }

private:
    QTreeWidget* list_ = nullptr;
};
