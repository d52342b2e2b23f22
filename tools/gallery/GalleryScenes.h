// The gallery's scenes: each builds controls with the program's skin, puts
// them in their states and hands the pictures to the writer.
#pragma once
#include <QImage>
#include <QString>

class QWidget;

class GalleryWriter {
public:
    GalleryWriter(const QString& outFolder, const QString& themeFolder);
    const QString& Theme() const { return theme_; }
    // Writes <name>.png; false (and a message) when it cannot.
    bool Save(QWidget& widget, const QString& name);
    bool Save(const QImage& image, const QString& name);
    int Written() const { return written_; }
    int Failed() const { return failed_; }

private:
    QString out_;
    QString theme_;
    int written_ = 0;
    int failed_ = 0;
};

void ShootSkinButtons(GalleryWriter& writer);
void ShootTramvueButtons(GalleryWriter& writer);
void ShootBitmapButtons(GalleryWriter& writer);
void ShootPopup(GalleryWriter& writer);
void ShootCombos(GalleryWriter& writer);
void ShootLoadingAnimation(GalleryWriter& writer);
void ShootControlBar(GalleryWriter& writer);
void ShootTopBar(GalleryWriter& writer);
void ShootSkinSheet(GalleryWriter& writer);
// The program's dialogs and popups (GalleryDialogs.cpp), with the settings
// and texts of the program folder dataFolder.
void ShootDialogs(GalleryWriter& writer, const QString& dataFolder);
