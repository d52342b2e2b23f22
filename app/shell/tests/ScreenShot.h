// Screenshots of the tests that look at whole windows: from the X server
// (QScreen::grabWindow) on a real display, from the widget itself on the
// offscreen platform. Saved as PNG in the "output" folder beside the
// test program, named after the picture and the platform.
#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

inline QImage GrabWindowImage(QWidget* widget)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
        return screen->grabWindow(widget->winId()).toImage();
    }
    return widget->grab().toImage();
}

inline QString ScreenShotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/output/");
    QDir().mkpath(folder);
    return folder;
}

// The saved file's path, empty when nothing was saved.
inline QString SaveImage(const QImage& image, const QString& name)
{
    const QString path = ScreenShotFolder() + name + QLatin1Char('-') + QGuiApplication::platformName() +
                         QStringLiteral(".png");
    return !image.isNull() && image.save(path) ? path : QString();
}

inline QString SaveScreenShot(QWidget* widget, const QString& name)
{
    return SaveImage(GrabWindowImage(widget), name);
}
