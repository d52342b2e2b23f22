/*
 * Builds a dialog that acts as a plain child widget, with one flat tree list filling it edge to
 * edge.
 */
#include "DlgSearchFileList.h"
#include <QTreeWidget>
#include <QVBoxLayout>

CDlgSearchFileList::CDlgSearchFileList(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Widget);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(kListId));
    list_->setRootIsDecorated(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}
