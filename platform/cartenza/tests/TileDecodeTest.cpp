// Tile decoding: pictures of the tile's size pass in every PNG form Qt writes
// or a server may send; a PNG whose compressed streams unpack to far more than
// a tile (rows followed by zeros, compressed texts, a colour profile) is
// refused before it is decoded, from a download or from the cache.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <zlib.h>

#include "MapMath.h"
#include "TileDecode.h"
#include "TileStore.h"

using namespace cartenza;

namespace {

const QColor kColour(10, 200, 90);

QByteArray BE32(uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, 4);
}

QByteArray Chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return BE32(uint32_t(data.size())) + body + BE32(uint32_t(crc));
}

// A zlib stream (qCompress puts the unpacked length before it).
QByteArray Zlib(const QByteArray& data)
{
    return qCompress(data, 9).mid(4);
}

// A PNG of the given header fields and unpacked image data, with extra chunks
// before its image data.
QByteArray Png(int width, int bitDepth, int colourType, int interlace, const QByteArray& rows,
               const QByteArray& before = {})
{
    QByteArray header = BE32(uint32_t(width)) + BE32(kTileSize);
    header += char(bitDepth);
    header += char(colourType);
    header += char(0);
    header += char(0);
    header += char(interlace);
    return QByteArray("\x89PNG\r\n\x1a\n") + Chunk("IHDR", header) + before + Chunk("IDAT", Zlib(rows)) +
           Chunk("IEND", {});
}

// Rows of 8-bit RGB in the tile's colour, each after its filter byte 0.
QByteArray RgbRows(int width)
{
    const char pixel[3] = {char(kColour.red()), char(kColour.green()), char(kColour.blue())};
    return (QByteArray(1, 0) + QByteArray(pixel, 3).repeated(width)).repeated(kTileSize);
}

// The seven passes of an interlaced 256 x 256 tile at 16-bit RGBA, every
// sample 0xffff: one filter byte a row of each pass.
QByteArray InterlacedRgba64Rows()
{
    const int passColumns[7] = {32, 32, 64, 64, 128, 128, 256};
    const int passRows[7] = {32, 32, 32, 64, 64, 128, 128};
    QByteArray rows;
    for (int pass = 0; pass < 7; ++pass) {
        const QByteArray row = QByteArray(1, 0) + QByteArray(passColumns[pass] * 8, char(0xff));
        rows += row.repeated(passRows[pass]);
    }
    return rows;
}

QByteArray Saved(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QImage Plain(int width)
{
    QImage image(width, kTileSize, QImage::Format_RGB32);
    image.fill(kColour);
    return image;
}

}  // namespace

TEST(TileDecode, TilesPassAndFilesThatUnpackToFarMoreAreRefused)
{
    const QByteArray zeros(16 << 20, 0);
    const QByteArray packedZeros = Zlib(zeros);
    const QByteArray smallText = QByteArray("k\0\0", 3) + Zlib(QByteArray(64 << 10, 0));
    QByteArray manyTexts;
    for (int i = 0; i < 40; ++i)
        manyTexts += Chunk("zTXt", smallText);
    const QByteArray qtTile = Saved(Plain(kTileSize), "PNG");

    struct Case {
        const char* name;
        QByteArray data;
        QByteArray format;
        bool decoded;
        QColor colour = kColour;
    };
    const Case cases[] = {
        {"a tile Qt wrote", qtTile, {}, true},
        {"8-bit RGB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize)), {}, true},
        {"16-bit RGBA, interlaced", Png(kTileSize, 16, 6, 1, InterlacedRgba64Rows()), {}, true, Qt::white},
        {"a JPEG tile", Saved(Plain(kTileSize), "JPEG"), {}, true},
        {"a JPEG tile where only PNG is taken", Saved(Plain(kTileSize), "JPEG"), "png", false},
        {"a tile of 255 x 256", Png(255, 8, 2, 0, RgbRows(255)), {}, false},
        {"the first half of a tile", qtTile.left(qtTile.size() / 2), {}, false},
        {"no picture", QByteArray("<html>rate limited</html>"), {}, false},
        {"rows followed by 16 MiB of zeros", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize) + zeros), {}, false},
        {"a zTXt text of 16 MiB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize),
                                      Chunk("zTXt", QByteArray("Comment\0\0", 9) + packedZeros)), {}, false},
        {"an iTXt text of 16 MiB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize),
                                       Chunk("iTXt", QByteArray("Comment\0\1\0en\0\0", 14) + packedZeros)), {}, false},
        {"a colour profile of 16 MiB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize),
                                           Chunk("iCCP", QByteArray("icc\0\0", 5) + packedZeros)), {}, false},
        {"40 texts of 64 KiB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize), manyTexts), {}, false},
    };
    for (const Case& c : cases) {
        const QImage image = DecodeTile(c.data, c.format);
        EXPECT_EQ(!image.isNull(), c.decoded) << c.name;
        if (c.decoded && !image.isNull()) {
            EXPECT_EQ(image.size(), QSize(kTileSize, kTileSize)) << c.name;
            const QColor pixel = image.pixelColor(5, 5);
            EXPECT_LT(std::abs(pixel.red() - c.colour.red()) + std::abs(pixel.green() - c.colour.green()) +
                          std::abs(pixel.blue() - c.colour.blue()),
                      12)
                << c.name;
        }
    }
}

// The cache holds only the PNG files the store writes: a file there that
// unpacks to far more than a tile, or a picture of another format, stays grey
// as a damaged one does (it would be decoded on the interface thread); a tile
// beside them shows.
TEST(TileDecode, CachedFileThatIsNoPlainPngStaysGrey)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    TileStore& store = TileStore::Instance();
    const QString folder = store.CacheFolder() + "16/100/";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile bomb(folder + "200.png");
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    bomb.write(Png(kTileSize, 8, 2, 0, RgbRows(kTileSize) + QByteArray(16 << 20, 0)));
    bomb.close();
    ASSERT_TRUE(Plain(kTileSize).save(folder + "201.png", "JPEG"));
    ASSERT_TRUE(Plain(kTileSize).save(folder + "202.png", "PNG"));

    EXPECT_TRUE(store.Tile(16, 100, 200).isNull());
    EXPECT_TRUE(store.Tile(16, 100, 201).isNull());
    EXPECT_EQ(store.Tile(16, 100, 202).pixelColor(5, 5), kColour);
    TileStore::Release();
}
