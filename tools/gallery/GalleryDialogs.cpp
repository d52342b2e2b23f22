// The program's dialogs, popups and text-bearing panels, each shown once as
// the program shows it, in each of the program's languages, with the settings
// and texts of the program folder.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include "DialogTour.h"
#include "GalleryScenes.h"
#include "Language.h"
#include "Setting.h"

namespace {

void ShootStops(GalleryWriter& writer, const std::vector<DialogTourStop>& stops, const QString& prefix)
{
    for (const DialogTourStop& stop : stops) {
        std::unique_ptr<QWidget> window = stop.make();
        window->show();
        QCoreApplication::processEvents();
        writer.Save(*window, prefix + stop.name);
        window->hide();
    }
}

} // namespace

void ShootDialogs(GalleryWriter& writer, const QString& dataFolder)
{
    // The settings store writes the user's copy of its file: a scratch one here.
    QTemporaryDir config;
    const std::string data = dataFolder.toStdString();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(data + "Tramvue", data, config.path().toStdString() + "/tramvue/");
    setting->Load({data + "Tramvue"});
    // Chinese (the default) and English: LANG 1 and 2 of the seed settings.
    for (int language = 1; language <= 2; ++language) {
        setting->SetLanguage(language);
        CLanguage::GetInstance()->Load(setting->GetLanguageFilePath(language));
        const QString name = QString::fromStdString(setting->GetLanguageFile());
        ShootStops(writer, DialogTourStops(), "dialog_" + name + "_");
        ShootStops(writer, PanelTourStops(), "panel_" + name + "_");
    }
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
}
