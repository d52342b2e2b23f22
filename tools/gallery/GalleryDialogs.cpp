// The program's dialogs and popups, each shown once as the program shows it,
// with the settings and texts of the program folder.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include "DialogTour.h"
#include "GalleryScenes.h"
#include "Setting.h"

void ShootDialogs(GalleryWriter& writer, const QString& dataFolder)
{
    // The settings store writes the user's copy of its file: a scratch one here.
    QTemporaryDir config;
    const std::string data = dataFolder.toStdString();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(data + "Tramvue", data, config.path().toStdString() + "/tramvue/");
    setting->Load({data + "Tramvue"});
    for (const DialogTourStop& stop : DialogTourStops()) {
        std::unique_ptr<QWidget> dialog = stop.make();
        dialog->show();
        QCoreApplication::processEvents();
        writer.Save(*dialog, "dialog_" + stop.name);
        dialog->hide();
    }
    CSetting::ReleaseInstance();
}
