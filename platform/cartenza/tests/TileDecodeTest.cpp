// Tile decoding: pictures of the tile's size pass in every PNG form Qt writes
// or a server may send; a PNG whose compressed streams unpack to far more than
// a tile (rows followed by zeros, compressed texts, a colour profile) is
// refused before it is decoded, from a download or from the cache, once what
// it unpacked passes the limit.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <dlfcn.h>
#include <vector>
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

struct Bomb {
    const char* name;
    QByteArray data;
};

// Tiles whose compressed streams unpack to 16 MiB or more (2.5 MiB in small texts).
std::vector<Bomb> Bombs()
{
    const QByteArray zeros(16 << 20, 0);
    const QByteArray packedZeros = Zlib(zeros);
    const QByteArray smallText = QByteArray("k\0\0", 3) + Zlib(QByteArray(64 << 10, 0));
    QByteArray manyTexts;
    for (int i = 0; i < 40; ++i)
        manyTexts += Chunk("zTXt", smallText);
    return {
        {"rows followed by 16 MiB of zeros", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize) + zeros)},
        {"a zTXt text of 16 MiB",
         Png(kTileSize, 8, 2, 0, RgbRows(kTileSize), Chunk("zTXt", QByteArray("Comment\0\0", 9) + packedZeros))},
        {"an iTXt text of 16 MiB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize),
                                       Chunk("iTXt", QByteArray("Comment\0\1\0en\0\0", 14) + packedZeros))},
        {"a colour profile of 16 MiB",
         Png(kTileSize, 8, 2, 0, RgbRows(kTileSize), Chunk("iCCP", QByteArray("icc\0\0", 5) + packedZeros))},
        {"40 texts of 64 KiB", Png(kTileSize, 8, 2, 0, RgbRows(kTileSize), manyTexts)},
    };
}

// What zlib has unpacked in this program: the test's own inflate() stands in
// front of zlib's and counts what each call writes.
std::atomic<qint64> gUnpacked{0};

}  // namespace

extern "C" int inflate(z_streamp stream, int flush)
{
    using Inflate = int (*)(z_streamp, int);
    static const auto zlibInflate = reinterpret_cast<Inflate>(dlsym(RTLD_NEXT, "inflate"));
    const uInt room = stream->avail_out;
    const int result = zlibInflate(stream, flush);
    gUnpacked += qint64(room - stream->avail_out);
    return result;
}

TEST(TileDecode, TilesPassAndFilesThatUnpackToFarMoreAreRefused)
{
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
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const Bomb& bomb : Bombs())
        all.push_back({bomb.name, bomb.data, {}, false});
    for (const Case& c : all) {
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

// A file that would unpack to far more than a tile is refused once what it
// unpacked passes the limit (1 MiB), not after unpacking it all. A tile's
// rows are counted as they unpack.
TEST(TileDecode, FileThatUnpacksToFarMoreIsStoppedAtTheLimit)
{
    constexpr qint64 kLimit = 1 << 20;
    const QByteArray rows = RgbRows(kTileSize);
    gUnpacked = 0;
    EXPECT_FALSE(DecodeTile(Png(kTileSize, 8, 2, 0, rows)).isNull());
    EXPECT_GE(gUnpacked, rows.size()) << "the rows of a tile";
    for (const Bomb& bomb : Bombs()) {
        gUnpacked = 0;
        EXPECT_TRUE(DecodeTile(bomb.data).isNull()) << bomb.name;
        // One step of the count past the limit at most (a 16 KiB buffer).
        EXPECT_GT(gUnpacked, kLimit) << bomb.name;
        EXPECT_LE(gUnpacked, kLimit + (64 << 10)) << bomb.name;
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
