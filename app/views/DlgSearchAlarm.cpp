/*
 * Builds a dialog that shows a date as plain text and lets the user choose an event type, a start
 * time and an end time. SetDateAndTypes only stores its values; the first exec copies them into
 * the controls through OnInitDialog, so it has to be called before that. The search button runs
 * accept, which copies the choices back into the members, while cancelling leaves those members as
 * they were.
 */
#include "DlgSearchAlarm.h"
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include "Language.h"

namespace {

QDateTimeEdit* MakeTimeEdit(QWidget* parent, int id)
{
    auto* edit = new QDateTimeEdit(parent);
    edit->setObjectName(QString::number(id));
    // Only the time of day is shown, but the edit still holds a full date and time, so dateTime()
    // also returns the date that was set.
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return edit;
}

} // namespace

CDlgSearchAlarm::CDlgSearchAlarm(QWidget* parent)
    : QDialog(parent),
      start_(QDate(2011, 4, 20), QTime(0, 0, 1)),
      end_(QDate(2011, 4, 20), QTime(23, 59, 59))
{
    // Every caption is a language text, so the dialog speaks the interface's
    // language (the Chinese texts are the template's own).
    CLanguage* language = CLanguage::GetInstance();
    setWindowTitle(language->GetString(kTitleText));
    startEdit_ = MakeTimeEdit(this, kStartId);
    endEdit_ = MakeTimeEdit(this, kEndId);
    types_ = new QComboBox(this);
    types_->setObjectName(QString::number(kTypeId));
    types_->setInsertPolicy(QComboBox::InsertAlphabetically);
    dateLabel_ = new QLabel(QStringLiteral("2222-12-12"), this);
    dateLabel_->setObjectName(QString::number(kDateId));

    auto* grid = new QGridLayout(this);
    const struct { int id; int textId; QWidget* field; } rows[] = {
        {1085, kDateText, dateLabel_}, {1086, kTypeText, types_}, {1087, kStartText, startEdit_},
        {1088, kEndText, endEdit_}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(language->GetString(r.textId), this);
        label->setObjectName(QString::number(r.id));
        grid->addWidget(label, row, 0);
        grid->addWidget(r.field, row++, 1);
    }
    auto* ok = new QPushButton(language->GetString(kSearchText), this);
    auto* cancel = new QPushButton(language->GetString(kCancelText), this);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The loop has left row at 4, so the buttons go below the four fields and span both columns.
    grid->addLayout(buttons, row, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &CDlgSearchAlarm::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgSearchAlarm::reject);
}

// A non-null names must hold kTypeCount entries; null gives that many empty names.
void CDlgSearchAlarm::SetDateAndTypes(const QString& date, const QString names[kTypeCount])
{
    date_ = date;
    for (int i = 0; i < kTypeCount; ++i)
        typeNames_[i] = names ? names[i] : QString();
}

bool CDlgSearchAlarm::OnInitDialog()
{
    initialised_ = true;
    startEdit_->setDateTime(start_);
    endEdit_->setDateTime(end_);
    dateLabel_->setText(date_);
    // The list is sorted, as the box's style asks.
    QStringList names;
    for (const QString& name : typeNames_)
        names << name;
    // The box's insert policy orders only what a user types into an editable box; addItems keeps
    // the order it is given, hence the sort here.
    names.sort(Qt::CaseInsensitive);
    types_->addItems(names);
    types_->setCurrentIndex(types_->count() > 0 ? 0 : -1);
    return true;
}

int CDlgSearchAlarm::exec()
{
    // Filling once keeps addItems from listing the names twice; a later exec shows the controls as
    // the user left them.
    if (!initialised_)
        OnInitDialog();
    return QDialog::exec();
}

void CDlgSearchAlarm::accept()
{
    eventType_ = types_->currentIndex();
    start_ = startEdit_->dateTime();
    end_ = endEdit_->dateTime();
    QDialog::accept();
}
