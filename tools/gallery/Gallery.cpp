// gallery --out DIR [--data DIR]: a PNG of every toolkit control in every
// state and of every dialog and popup of the program, drawn with the skin in
// DIR/Theme and the texts and settings of DIR (by default the program folder).
#include <QApplication>
#include <QDir>
#include <cstdio>
#include "GalleryScenes.h"
#include "PathUtil.h"
#include "UIStyle.h"

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString out, data = QString::fromStdString(GetModuleFolder());
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else if (args[i] == "--data" && i + 1 < args.size())
            data = args[++i];
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: gallery --out DIR [--data DIR]\n");
        return 2;
    }
    if (!data.endsWith('/'))
        data += '/';
    if (!QDir(data + "Theme").exists()) {
        std::fprintf(stderr, "gallery: no Theme folder in %s\n", qPrintable(data));
        return 1;
    }
    QDir().mkpath(out);
    InitUIStyle(data.toStdString());
    GalleryWriter writer(out, data + "Theme/");
    ShootSkinButtons(writer);
    ShootTramvueButtons(writer);
    ShootBitmapButtons(writer);
    ShootPopup(writer);
    ShootCombos(writer);
    ShootLoadingAnimation(writer);
    ShootControlBar(writer);
    ShootTopBar(writer);
    ShootSkinSheet(writer);
    ShootDialogs(writer, data);
    std::printf("gallery: %d pictures in %s\n", writer.Written(), qPrintable(out));
    return writer.Failed() ? 1 : 0;
}
