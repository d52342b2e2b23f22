// Writes a small animated GIF89a (global palette, one graphic control
// extension per frame, looping) from indexed frames of one size. The LZW
// stream restarts with a clear code often enough that every code stays
// 9 bits wide, which any decoder reads.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QVector>
#include <QRgb>

struct GifFrameSpec {
    QImage image;           // Format_Indexed8 with the shared palette
    int delay = 8;          // 1/100 s
    int disposal = 1;
};

QByteArray WriteAnimatedGif(const QVector<QRgb>& palette, const QList<GifFrameSpec>& frames);
