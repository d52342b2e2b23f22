/*
 * Builds a looping GIF89a in memory from palette-indexed frames. WriteAnimatedGif lays down the
 * header, the 256-colour table and the loop block, then a control block and an image block per
 * frame, and closes with the trailer. Pixels go through EncodePixels, which feeds codes to
 * BitPacker and cuts the packed bytes into sub-blocks.
 */
#include "GifWriter.h"

namespace {

void PutU16(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Packs codes low bit first, as GIF expects: Put(256, 9) emits 0x00 and keeps one set bit, then
// Put(5, 9) emits 0x0B and keeps two bits. Finish pads the rest into a byte, so call it once,
// last.
class BitPacker {
public:
    void Put(int code, int width)
    {
        buffer_ |= static_cast<uint32_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes_.append(static_cast<char>(buffer_ & 0xFF));
            buffer_ >>= 8;
            bits_ -= 8;
        }
    }
    QByteArray Finish()
    {
        if (bits_ > 0)
            bytes_.append(static_cast<char>(buffer_ & 0xFF));
        return bytes_;
    }

private:
    QByteArray bytes_;
    uint32_t buffer_ = 0;
    int bits_ = 0;
};

QByteArray EncodePixels(const QImage& image)
{
    // A decoder adds at most one table entry per code, from 258 on, so 200 pixels stay below the
    // 512 that would widen codes to 10 bits.
    constexpr int kClear = 256, kEnd = 257, kWidth = 9, kRun = 200;
    BitPacker packer;
    // Starting at kRun puts a clear code before the first pixel.
    int sinceClear = kRun;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (sinceClear == kRun) {
                packer.Put(kClear, kWidth);
                sinceClear = 0;
            }
            packer.Put(row[x], kWidth);
            ++sinceClear;
        }
    }
    packer.Put(kEnd, kWidth);
    const QByteArray data = packer.Finish();
    QByteArray out;
    out.append(static_cast<char>(8));   // LZW minimum code size
    // A sub-block's length is one byte: 600 bytes become 255, 255 and 90.
    for (int at = 0; at < data.size(); at += 255) {
        const int chunk = std::min<int>(255, data.size() - at);
        out.append(static_cast<char>(chunk));
        out.append(data.mid(at, chunk));
    }
    out.append('\0');
    return out;
}

}  // namespace

QByteArray WriteAnimatedGif(const QVector<QRgb>& palette, const QList<GifFrameSpec>& frames)
{
    QByteArray out("GIF89a");
    const int width = frames.isEmpty() ? 0 : frames.first().image.width();
    const int height = frames.isEmpty() ? 0 : frames.first().image.height();
    PutU16(out, width);
    PutU16(out, height);
    out.append(static_cast<char>(0xF7));    // global table of 256 entries
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out.append(static_cast<char>(qRed(c)));
        out.append(static_cast<char>(qGreen(c)));
        out.append(static_cast<char>(qBlue(c)));
    }
    // Loop forever.
    out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    PutU16(out, 0);
    out.append('\0');
    for (const GifFrameSpec& frame : frames) {
        out.append("\x21\xF9\x04", 3);
        // Disposal sits in bits 2 to 4, so 1 gives 0x04.
        out.append(static_cast<char>((frame.disposal & 7) << 2));
        PutU16(out, frame.delay);
        out.append('\0');
        out.append('\0');
        out.append(static_cast<char>(0x2C));
        PutU16(out, 0);
        PutU16(out, 0);
        PutU16(out, frame.image.width());
        PutU16(out, frame.image.height());
        out.append('\0');
        out.append(EncodePixels(frame.image));
    }
    out.append(static_cast<char>(0x3B));
    return out;
}
