// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix pack and the payloads it writes: which source picture fills each slot, and
// what the PNG streams say about colour and resolution.

#include "icnsfixture.h"
#include "toolrun.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// Every alpha value from 0 to 255 in turn, in noisy colours; a 16 pixel picture holds
// each value once.
QImage allAlphas(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int i = 0; i < side * side; ++i) {
        seed = seed * 1103515245u + 12345u;
        image.setPixel(i % side, i / side, qRgba(seed >> 24, seed >> 16, seed >> 8, i % 256));
    }
    return image;
}

// The stream with an sRGB chunk after its header, as image editors tag their files.
QByteArray withSrgbChunk(const QByteArray &png)
{
    const int afterHeader = 8 + 25;
    return png.left(afterHeader) + QByteArray("\0\0\0\x01sRGB\0\xae\xce\x1c\xe9", 13)
        + png.mid(afterHeader);
}

// The top-level blocks of an icon file by type.
QMap<QByteArray, QByteArray> blocksOf(const QByteArray &file)
{
    QMap<QByteArray, QByteArray> blocks;
    for (int at = 8; at + 8 <= file.size();) {
        const int length = int(qFromBigEndian<quint32>(file.constData() + at + 4));
        if (length < 8 || length > file.size() - at)
            break;
        blocks.insert(file.mid(at, 4), file.mid(at + 8, length - 8));
        at += length;
    }
    return blocks;
}

// The chunk types of a PNG stream, in order.
QList<QByteArray> chunkTypes(const QByteArray &png)
{
    QList<QByteArray> types;
    for (int at = 8; at + 12 <= png.size();) {
        const int length = int(qFromBigEndian<quint32>(png.constData() + at));
        types << png.mid(at + 4, 4);
        at += 12 + length;
    }
    return types;
}

// The pixels of a where they are not fully transparent differ from b's: how many.
int differingVisiblePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += qAlpha(b.pixel(x, y)) > 0 && a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

class ToolPackTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
        QVERIFY(dir.isValid());
    }

    // The classic slots of an .iconset's icon come from the folder's own pictures of
    // their sizes, every visible pixel exactly as drawn; the 48 pixel slot, which has no
    // file there, is scaled from the nearest larger picture. The PNG streams claim no
    // resolution, and a source tagged sRGB keeps the tag, not a profile.
    void classicSlotsFromTheIconset()
    {
        const QString folder = dir.filePath("logo.iconset");
        QVERIFY(QDir().mkpath(folder));
        const struct
        {
            const char *name;
            int side;
        } files[] = { { "icon_16x16", 16 }, { "icon_16x16@2x", 32 }, { "icon_32x32", 32 },
            { "icon_32x32@2x", 64 }, { "icon_128x128", 128 }, { "icon_128x128@2x", 256 },
            { "icon_256x256", 256 }, { "icon_256x256@2x", 512 }, { "icon_512x512", 512 },
            { "icon_512x512@2x", 1024 } };
        QMap<QString, QImage> drawn;
        quint32 seed = 1;
        for (const auto &file : files) {
            const QImage picture = allAlphas(file.side, ++seed);
            drawn.insert(QLatin1String(file.name), picture);
            QByteArray png = pngBytes(picture);
            if (QByteArray(file.name) == "icon_256x256")
                png = withSrgbChunk(png);
            QVERIFY(writeFile(QDir(folder).filePath(QLatin1String(file.name) + ".png"), png));
        }

        const QString out = dir.filePath("logo.icns");
        const Run run = vorlix({ "pack", "--classic", "-o", out, folder });
        EXPECT_EXIT(run, 0);
        const QMap<QByteArray, QImage> pictures = picturesOf(out);
        QCOMPARE(differingVisiblePixels(pictures.value("is32"), drawn.value("icon_16x16")), 0);
        QCOMPARE(differingVisiblePixels(pictures.value("il32"), drawn.value("icon_32x32")), 0);
        QCOMPARE(differingVisiblePixels(pictures.value("it32"), drawn.value("icon_128x128")), 0);
        QCOMPARE(pictures.value("ih32").size(), QSize(48, 48));
        QVERIFY2(run.out.contains(
                     QRegularExpression("^ih32  48x48 .*icon_32x32@2x.png, scaled from 64x64$",
                         QRegularExpression::MultilineOption)),
            qPrintable(run.out));

        const QMap<QByteArray, QByteArray> blocks = blocksOf(readFile(out));
        int streams = 0;
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if (!it.value().startsWith("\x89PNG"))
                continue;
            ++streams;
            const QList<QByteArray> types = chunkTypes(it.value());
            QVERIFY2(!types.contains("pHYs"), it.key().constData());
            QVERIFY2(!types.contains("iCCP"), it.key().constData());
            QCOMPARE(types.contains("sRGB"), it.key() == "ic08");
        }
        QCOMPARE(streams, 8);
    }

    void colourInformationKept_data()
    {
        QTest::addColumn<QByteArray>("chunks"); // after the source's header
        QTest::addColumn<QList<QByteArray>>("types");
        using Icns::be32;
        const QByteArray gama = Icns::pngChunk("gAMA", be32(45455));
        const QByteArray chrm = Icns::pngChunk("cHRM",
            be32(31270) + be32(32900) + be32(64000) + be32(33000) + be32(30000) + be32(60000)
                + be32(15000) + be32(6000));
        QTest::newRow("none") << QByteArray() << QList<QByteArray>();
        QTest::newRow("sRGB") << QByteArray("\0\0\0\x01sRGB\0\xae\xce\x1c\xe9", 13)
                              << QList<QByteArray> { "sRGB" };
        QTest::newRow("gamma and primaries") << gama + chrm << QList<QByteArray> { "gAMA", "cHRM" };
    }

    // Every PNG slot, whether the source's stream fills it or it is made anew from the
    // source scaled down, says what its colours mean in the source's own chunks: no
    // slot gets a profile that Qt would make up for gAMA and cHRM.
    void colourInformationKept()
    {
        QFETCH(QByteArray, chunks);
        QFETCH(QList<QByteArray>, types);
        const QByteArray source = pngBytes(allAlphas(256, 7));
        const QString in = dir.filePath("colours.png");
        QVERIFY(writeFile(in, source.left(33) + chunks + source.mid(33)));
        const QString out = dir.filePath("colours.icns");
        EXPECT_EXIT(vorlix({ "pack", "--force", "-o", out, in }), 0);
        const QMap<QByteArray, QByteArray> blocks = blocksOf(readFile(out));
        int streams = 0;
        for (auto it = blocks.begin(); it != blocks.end(); ++it) {
            if (!it.value().startsWith("\x89PNG"))
                continue;
            ++streams;
            QList<QByteArray> colourTypes;
            for (const QByteArray &type : chunkTypes(it.value()))
                if (type == "iCCP" || type == "sRGB" || type == "gAMA" || type == "cHRM")
                    colourTypes << type;
            QCOMPARE(colourTypes, types);
        }
        QCOMPARE(streams, 5); // ic11, ic12, ic07, ic13 and ic08
    }

    void payloadReuse_data()
    {
        QTest::addColumn<QByteArray>("source"); // a 128 pixel PNG file
        QTest::addColumn<bool>("kept"); // whether ic07 is that stream, its extras left out

        const QImage picture = testPicture(128);
        // The writer's own stream for the picture, with a text chunk after the header.
        const auto ours = [this](const QImage &image) {
            const QString file = dir.filePath("ours.png");
            const QString icon = dir.filePath("ours.icns");
            if (!image.save(file) || vorlix({ "pack", "--force", "-o", icon, file }).code != 0)
                return QByteArray();
            const QByteArray own = blocksOf(readFile(icon)).value("ic07");
            const QByteArray text = QByteArray::fromHex("00000007") + QByteArray("tEXtnote\0hi", 11)
                + QByteArray::fromHex("07B4D327");
            return own.left(33) + text + own.mid(33);
        };
        QTest::newRow("as small as ours, with text") << ours(picture) << true;
        QTest::newRow("larger than ours") << pngBytes(picture, 100) << false;
        const QImage few = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                               .convertToFormat(QImage::Format_RGB32);
        QTest::newRow("few colours, ours with text") << ours(few) << true;
    }

    // A PNG stream that already is what the slot holds goes in as it is, but for its
    // chunks that bear on neither pixels nor colours, where it is no larger than what
    // the writer would make; iconset then writes that payload byte for byte.
    void payloadReuse()
    {
        QFETCH(QByteArray, source);
        QFETCH(bool, kept);
        const QString picture = dir.filePath("drawn.png");
        QVERIFY(writeFile(picture, source));
        const QString out = dir.filePath("drawn.icns");
        const Run run = vorlix({ "pack", "--force", "-o", out, picture });
        EXPECT_EXIT(run, 0);
        const QByteArray ic07 = blocksOf(readFile(out)).value("ic07");
        QList<QByteArray> essential = chunkTypes(source);
        essential.removeAll("tEXt");
        essential.removeAll("pHYs");
        if (kept) {
            QCOMPARE(chunkTypes(ic07), essential);
            QVERIFY(ic07.size() < source.size());
        } else {
            QVERIFY(ic07.size() < source.size());
            QVERIFY(!chunkTypes(ic07).contains("pHYs"));
        }
        QVERIFY(differingVisiblePixels(picturesOf(out).value("ic07"),
                    QImage::fromData(source).convertToFormat(QImage::Format_ARGB32))
            == 0);

        const QString folder = dir.filePath("drawn.iconset");
        QDir(folder).removeRecursively();
        const Run iconset = vorlix({ "iconset", "-o", folder, out });
        EXPECT_EXIT(iconset, 0);
        QCOMPARE(readFile(QDir(folder).filePath("icon_128x128.png")), ic07);
    }

    // --smallest spends more time on the same pictures: every slot holds the same pixels,
    // in a file no larger.
    void smallest()
    {
        const QString picture = dir.filePath("large.png");
        QVERIFY(testPicture(256).save(picture));
        const QString plain = dir.filePath("plain.icns");
        const QString smallest = dir.filePath("smallest.icns");
        EXPECT_EXIT(vorlix({ "pack", "--force", "-o", plain, picture }), 0);
        EXPECT_EXIT(vorlix({ "pack", "--smallest", "--force", "-o", smallest, picture }), 0);
        QCOMPARE(blocksOf(readFile(smallest)).keys(), blocksOf(readFile(plain)).keys());
        QVERIFY(readFile(smallest).size() <= readFile(plain).size());
        const QMap<QByteArray, QImage> plainPictures = picturesOf(plain);
        const QMap<QByteArray, QImage> smallestPictures = picturesOf(smallest);
        QCOMPARE(smallestPictures.keys(), plainPictures.keys());
        for (const QByteArray &type : plainPictures.keys())
            QVERIFY2(smallestPictures.value(type).convertToFormat(QImage::Format_ARGB32)
                    == plainPictures.value(type).convertToFormat(QImage::Format_ARGB32),
                type.constData());
    }
};

QTEST_GUILESS_MAIN(ToolPackTest)
#include "tst_toolpack.moc"
