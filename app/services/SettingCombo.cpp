// The settings store's one window service: the language list of the settings dialog.
#include <QComboBox>
#include "Setting.h"

void CSetting::FillLanguageCombo(QComboBox* combo) const
{
    if (!combo)
        return;
    combo->clear();
    int selected = -1;
    for (const std::string& name : GetLanguageNames(&selected))
        combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(selected);
}
