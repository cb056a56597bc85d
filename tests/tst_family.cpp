// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Icon families: the run coding of pixel planes, the layout of a written family and
// its pictures read back through the reader.

#include "family.h"
#include "handlersupport.h"
#include "icnsfixture.h"
#include "runlengthdecoder.h"
#include "runlengthencoder.h"

#include <QColorSpace>
#include <QImageWriter>

namespace {

QByteArray runs(const QByteArray &plane)
{
    QByteArray out;
    appendRuns(&out, reinterpret_cast<const uchar *>(plane.constData()), plane.size());
    return out;
}

QImage opaque(const QImage &image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, out.pixel(x, y) | 0xff000000u);
    return out;
}

quint32 be32At(const QByteArray &bytes, int position)
{
    return osTypeFromBytes(bytes.mid(position, 4));
}

// The blocks of a file after its root header, as (type, block) pairs.
QVector<QPair<QByteArray, QByteArray>> blocksOf(const QByteArray &file)
{
    QVector<QPair<QByteArray, QByteArray>> blocks;
    int position = 8;
    while (position + 8 <= file.size()) {
        const int length = int(be32At(file, position + 4));
        if (length < 8)
            break;
        blocks.append({ file.mid(position, 4), file.mid(position, length) });
        position += length;
    }
    return blocks;
}

IconFamily allSlots(bool classic)
{
    IconFamily family;
    quint32 seed = 1;
    for (const FamilySlot &slot : familySlots())
        family.pictures.append({ slot.type, testPicture(slot.side, ++seed) });
    if (classic) {
        for (const FamilySlot &slot : classicSlots())
            family.pictures.append({ slot.type, testPicture(slot.side, ++seed) });
    }
    return family;
}

QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A device that fills up as a file on a full disk does: the first write takes part of
// what it is given (at most 4 KiB) and says nothing, the write once it is full fails
// with the system's reason.
class FillingDevice : public QIODevice
{
public:
    explicit FillingDevice(qint64 room)
        : m_room(room)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    QByteArray taken;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 count = qMin(qMin<qint64>(length, 4096), m_room - qint64(taken.size()));
        if (count <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        taken.append(data, int(count));
        return count;
    }

private:
    qint64 m_room;
};

} // namespace

Q_DECLARE_METATYPE(QVector<FamilyPicture>)

class FamilyTest : public QObject
{
    Q_OBJECT

private slots:
    void runCoding_data()
    {
        QTest::addColumn<QByteArray>("plane");
        QTest::addColumn<QByteArray>("expected");

        using Icns::bytes;
        using Icns::filled;
        using Icns::hex;
        QTest::newRow("one value") << filled(1, 9) << hex("0009");
        QTest::newRow("two equal values stay literal") << filled(2, 9) << hex("010909");
        QTest::newRow("three equal values repeat") << filled(3, 9) << hex("8009");
        QTest::newRow("literal run of 128") << bytes(128) << hex("7f") + bytes(128);
        QTest::newRow("literal run of 129 splits")
            << bytes(129) << hex("7f") + bytes(128) + hex("0080");
        QTest::newRow("repeat run of 130") << filled(130, 7) << hex("ff07");
        QTest::newRow("131 equal values") << filled(131, 7) << hex("ff070007");
        QTest::newRow("133 equal values") << filled(133, 7) << hex("ff078007");
        QTest::newRow("literal, repeat, literal")
            << hex("0102030303040505") << hex("010102800302040505");
        // 16 x 16: the repeat runs cross the ends of rows.
        QTest::newRow("plane of one value") << filled(256, 0) << hex("ff00fb00");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    // Hand-made vectors: each run as long as the coding allows, nothing wasted.
    void runCoding()
    {
        QFETCH(QByteArray, plane);
        QFETCH(QByteArray, expected);
        QCOMPARE(runs(plane).toHex(), expected.toHex());
    }

    // Each plane is coded on its own, even when the next one goes on with the same value.
    void planesDoNotShareRuns()
    {
        QCOMPARE(encodePlanes({ Icns::filled(3, 5), Icns::filled(3, 5), Icns::bytes(2) }).toHex(),
            Icns::hex("800580050100 01").toHex());
    }

    // The decoder gives back what the encoder was given, plane by plane, for planes
    // of every kind of run and for lengths around the run limits.
    void runCodingRoundTrip_data()
    {
        QTest::addColumn<int>("pixels");
        for (const int pixels : { 1, 2, 3, 127, 128, 129, 130, 131, 256, 1000, 4096 })
            QTest::addRow("%d pixels", pixels) << pixels;
    }

    void runCodingRoundTrip()
    {
        QFETCH(int, pixels);
        QVector<QByteArray> planes;
        quint32 seed = quint32(pixels);
        for (int p = 0; p < 4; ++p) {
            QByteArray plane(pixels, '\0');
            for (int i = 0; i < pixels; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Stretches of equal values of every length, between noise.
                plane[i] = (i / (p + 2)) % 3 == 0 ? char(seed >> 16) : char(i / 50 + p);
            }
            planes.append(plane);
        }
        const QByteArray coded = encodePlanes(planes);
        QVector<quint32> words(pixels, 0);
        const int shifts[] = { 24, 16, 8, 0 };
        QCOMPARE(decodeRunLengthPlanes(reinterpret_cast<const uchar *>(coded.constData()),
                     coded.size(), words.data(), quint32(pixels), shifts, 4, 0),
            qint64(coded.size()));
        for (int p = 0; p < 4; ++p)
            for (int i = 0; i < pixels; ++i)
                QCOMPARE(quint8(words.at(i) >> shifts[p]), quint8(planes.at(p).at(i)));
    }

    // A 16 x 16 ARGB picture: the top half opaque red, the bottom half transparent. Each
    // plane is two runs of 128 that span eight rows each.
    void argbPayload()
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                image.setPixel(x, y, qRgba(255, 0, 0, 255));
        const QByteArray bytes = encodeFamilyPicture({ osType("ic04"), image });
        const QByteArray payload = Icns::hex("fdfffd00") + Icns::hex("fdfffd00")
            + Icns::hex("ff00fb00") + Icns::hex("ff00fb00");
        QCOMPARE(bytes.toHex(), Icns::block("ic04", "ARGB" + payload).toHex());
    }

    // "it32" has four zero bytes in front of its planes, as Apple's files do; the
    // others must not begin with a zero header, which readers would take for them.
    void classicPayloads_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("mask");
        QTest::addColumn<int>("side");
        QTest::addColumn<QByteArray>("start");

        QTest::newRow("is32") << QByteArray("is32") << QByteArray("s8mk") << 16
                              << Icns::hex("010507");
        QTest::newRow("il32") << QByteArray("il32") << QByteArray("l8mk") << 32
                              << Icns::hex("010507");
        QTest::newRow("ih32") << QByteArray("ih32") << QByteArray("h8mk") << 48
                              << Icns::hex("010507");
        QTest::newRow("it32") << QByteArray("it32") << QByteArray("t8mk") << 128
                              << Icns::hex("000000000005ff07");
    }

    void classicPayloads()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, mask);
        QFETCH(int, side);
        QFETCH(QByteArray, start);

        // The first pixel's red differs from all the others: a literal run of one.
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(qRgba(7, 7, 7, 200));
        image.setPixel(0, 0, qRgba(5, 7, 7, 200));
        const QByteArray bytes = encodeFamilyPicture({ osTypeFromBytes(type), image });
        const auto blocks = blocksOf(Icns::header("icns", 0) + bytes);
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks.at(0).first, type);
        QCOMPARE(blocks.at(0).second.mid(8, start.size()).toHex(), start.toHex());
        QCOMPARE(blocks.at(1).second, Icns::block(mask, Icns::filled(side * side, 200)));

        IconFamily family;
        family.pictures.append({ osTypeFromBytes(type), image });
        BufferHandler h(encodeFamily(family));
        QImage decoded;
        QVERIFY(h.handler.read(&decoded));
        COMPARE_PIXELS(premultiplied(decoded), premultiplied(image));
    }

    // The root, a table of contents naming every block, then the blocks in slot order,
    // the classic ones last; the lengths add up.
    void layout()
    {
        const QByteArray file = encodeFamily(allSlots(true));
        QCOMPARE(file.left(4), QByteArray("icns"));
        QCOMPARE(be32At(file, 4), quint32(file.size()));
        const auto blocks = blocksOf(file);
        QStringList types;
        for (const auto &b : blocks)
            types << QString::fromLatin1(b.first);
        QCOMPARE(types.join(' '),
            QStringLiteral("TOC  ic04 ic11 ic05 ic12 ic07 ic13 ic08 ic14 ic09 ic10 "
                           "is32 s8mk il32 l8mk ih32 h8mk it32 t8mk"));
        QByteArray toc;
        for (int i = 1; i < blocks.size(); ++i)
            toc += blocks.at(i).second.left(8);
        QCOMPARE(blocks.first().second, Icns::block("TOC ", toc));

        for (const auto &b : blocks) {
            const FamilySlot *slot = findSlot(osTypeFromBytes(b.first));
            if (!slot || slot->payload != FamilySlot::Png)
                continue;
            // 8-bit RGBA (colour type 6).
            const QByteArray ihdr = b.second.mid(8 + 8, 4 + 4 + 13);
            QCOMPARE(ihdr.mid(4, 4), QByteArray("IHDR"));
            QCOMPARE(int(ihdr.at(16)), 8);
            QCOMPARE(int(ihdr.at(17)), 6);
            QVERIFY(b.second.indexOf("IDAT") > 0);
        }
    }

    // Every picture reads back through the reader under its own type, pixel for pixel.
    void readsBack_data()
    {
        QTest::addColumn<bool>("classic");
        QTest::newRow("app icon") << false;
        QTest::newRow("with classic slots") << true;
    }

    void readsBack()
    {
        QFETCH(bool, classic);
        const IconFamily family = allSlots(classic);
        BufferHandler h(encodeFamily(family));
        MessageLog log;
        QCOMPARE(h.handler.imageCount(), family.pictures.size());
        for (int i = 0; i < family.pictures.size(); ++i) {
            QVERIFY(h.handler.jumpToImage(i));
            const FamilyPicture &picture = family.pictures.at(i);
            QCOMPARE(h.handler.option(QImageIOHandler::SubType).toByteArray(),
                osTypeBytes(picture.type));
            QImage decoded;
            QVERIFY(h.handler.read(&decoded));
            if (findSlot(picture.type)->payload == FamilySlot::Classic)
                COMPARE_PIXELS(premultiplied(decoded), premultiplied(picture.image));
            else
                COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), picture.image);
        }
        QCOMPARE(log.warnings(), QStringList());
    }

    // The dark appearance: one block after the others holding the dark pictures' blocks
    // in slot order, listed in the table of contents like every block, its pictures
    // named by the family's code.
    void darkFamily()
    {
        IconFamily family;
        family.pictures.append({ osType("ic09"), testPicture(512, 3) });
        family.pictures.append({ osType("ic04"), testPicture(16, 4) });
        family.dark.append({ osType("ic09"), testPicture(512, 5) });
        family.dark.append({ osType("ic04"), testPicture(16, 6) });
        const QByteArray file = encodeFamily(family);
        const auto blocks = blocksOf(file);
        QCOMPARE(blocks.size(), 4);
        QCOMPARE(blocks.at(3).first, osTypeBytes(DarkFamilyType));
        QCOMPARE(blocks.at(3).second.mid(8),
            encodeFamilyPicture(family.dark.at(1)) + encodeFamilyPicture(family.dark.at(0)));
        QCOMPARE(blocks.at(0).second.size(), 8 + 3 * 8);

        BufferHandler h(file);
        MessageLog log;
        QCOMPARE(h.handler.imageCount(), 4);
        const QVector<QPair<QByteArray, QImage>> expected { { "ic04", family.pictures.at(1).image },
            { "ic09", family.pictures.at(0).image }, { "fdd92fa8-ic04", family.dark.at(1).image },
            { "fdd92fa8-ic09", family.dark.at(0).image } };
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY(h.handler.jumpToImage(i));
            QCOMPARE(
                h.handler.option(QImageIOHandler::SubType).toByteArray(), expected.at(i).first);
            QImage decoded;
            QVERIFY(h.handler.read(&decoded));
            COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), expected.at(i).second);
        }
        QCOMPARE(log.warnings(), QStringList());
    }

    // One picture in two slots of its size: the same stream under each type.
    void sameSizeSlots()
    {
        IconFamily family;
        const QImage image = testPicture(256);
        family.pictures.append({ osType("ic08"), image });
        family.pictures.append({ osType("ic13"), image });
        const auto blocks = blocksOf(encodeFamily(family));
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks.at(1).second, Icns::block("ic13", blocks.at(2).second.mid(8)));
        QCOMPARE(blocks.at(2).second, encodeFamilyPicture({ osType("ic08"), image }));
    }

    // An opaque picture is stored as 8-bit RGB, and still reads back exactly.
    void opaquePng()
    {
        const QImage image = opaque(testPicture(128));
        IconFamily family;
        family.pictures.append({ osType("ic07"), image });
        const QByteArray file = encodeFamily(family);
        QCOMPARE(int(file.at(24 + 8 + 8 + 8 + 9)), 2);
        BufferHandler h(file);
        QImage decoded;
        QVERIFY(h.handler.read(&decoded));
        COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32), image);
    }

    // The source's text and resolution stay out: equal pictures, equal bytes.
    void onlyPixelsCount()
    {
        const QImage plain = testPicture(64);
        QImage dressed = plain.copy();
        dressed.setText(QStringLiteral("Software"), QStringLiteral("somewhere"));
        dressed.setDotsPerMeterX(1234);
        QCOMPARE(encodeFamilyPicture({ osType("ic12"), dressed }),
            encodeFamilyPicture({ osType("ic12"), plain }));
    }

    void colourInformation_data()
    {
        QTest::addColumn<QColorSpace>("space");
        QTest::addColumn<bool>("allOpaque");
        QTest::addColumn<QByteArray>("chunk"); // the chunk that carries it, if any

        QTest::newRow("none") << QColorSpace() << false << QByteArray();
        QTest::newRow("sRGB") << QColorSpace(QColorSpace::SRgb) << false << QByteArray("sRGB");
        QTest::newRow("sRGB, opaque")
            << QColorSpace(QColorSpace::SRgb) << true << QByteArray("sRGB");
        QTest::newRow("Display P3")
            << QColorSpace(QColorSpace::DisplayP3) << false << QByteArray("iCCP");
        QTest::newRow("Display P3, opaque")
            << QColorSpace(QColorSpace::DisplayP3) << true << QByteArray("iCCP");
    }

    // The colour space a picture is meant in stays: sRGB as the one-byte sRGB chunk,
    // any other as the stream's profile. No stream claims a resolution (pHYs).
    void colourInformation()
    {
        QFETCH(QColorSpace, space);
        QFETCH(bool, allOpaque);
        QFETCH(QByteArray, chunk);
        QImage picture = allOpaque ? opaque(testPicture(64)) : testPicture(64);
        picture.setColorSpace(space);
        const QByteArray png = encodeFamilyPicture({ osType("ic12"), picture }).mid(8);
        QVERIFY(!png.contains("pHYs"));
        for (const char *type : { "sRGB", "iCCP", "gAMA", "cHRM" })
            QCOMPARE(png.contains(type), chunk == type);
        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "png"));
        QCOMPARE(decoded.colorSpace(), space);
        COMPARE_PIXELS(decoded.convertToFormat(QImage::Format_ARGB32),
            picture.convertToFormat(QImage::Format_ARGB32));
    }

    void offeredStreams_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QByteArray>("stored"); // empty: the writer's own stream

        const QImage picture = testPicture(64);
        const QByteArray own = encodeFamilyPicture({ osType("ic12"), picture }).mid(8);
        // Signature and header, then a text chunk, then the rest.
        const QByteArray text
            = Icns::hex("00000007") + QByteArray("tEXtnote\0hi", 11) + Icns::hex("07B4D327");
        QTest::newRow("extras left out") << own.left(33) + text + own.mid(33) << own;
        const QByteArray palette
            = pngBytes(picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), 0);
        QByteArray essentialPalette = palette;
        essentialPalette.remove(essentialPalette.indexOf("pHYs") - 4, 21);
        QTest::newRow("palette") << palette << essentialPalette;
        QTest::newRow("larger than the writer's own") << pngBytes(picture, 100) << QByteArray();
        QTest::newRow("another size") << pngBytes(testPicture(32), 0) << QByteArray();
        QTest::newRow("16-bit samples")
            << pngBytes(picture.convertToFormat(QImage::Format_RGBA64), 0) << QByteArray();
        QTest::newRow("unknown critical chunk")
            << own.left(33) + Icns::hex("00000000") + "CgBI" + Icns::hex("00000000") + own.mid(33)
            << QByteArray();
        QTest::newRow("cut short") << own.left(own.size() - 6) << QByteArray();
    }

    // A stream offered for a PNG slot goes in as it is, but for its chunks that bear on
    // neither pixels nor colours, where it is an 8-bit stream of the slot's size no
    // larger than the writer's own; otherwise the writer encodes the picture.
    void offeredStreams()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QByteArray, stored);
        const QImage picture = testPicture(64);
        const QByteArray own = encodeFamilyPicture({ osType("ic12"), picture });
        const QByteArray block = encodeFamilyPicture({ osType("ic12"), picture, offered });
        QCOMPARE(block.mid(8), stored.isEmpty() ? own.mid(8) : stored);
    }

    void refusals_data()
    {
        QTest::addColumn<QVector<FamilyPicture>>("pictures");
        QTest::addColumn<QString>("warning");

        QTest::newRow("wrong size") << QVector<FamilyPicture> {
            { osType("ic07"), testPicture(64) }
        } << QString::asprintf(IcnsWarning::DoesNotFit, "encodeFamily()", 64, 64, "ic07", 128, 128);
        QTest::newRow("no such slot")
            << QVector<FamilyPicture> { { osType("ICN#"), testPicture(32) } }
            << QString::asprintf(IcnsWarning::NoSlot, "encodeFamily()", "ICN#");
        QTest::newRow("two for one slot") << QVector<FamilyPicture> {
            { osType("ic11"), testPicture(32) }, { osType("ic11"), testPicture(32) }
        } << QString::asprintf(IcnsWarning::TwoPictures, "encodeFamily()", "ic11");
        QTest::newRow("null picture")
            << QVector<FamilyPicture> { { osType("ic04"), QImage() } }
            << QString::asprintf(IcnsWarning::DoesNotFit, "encodeFamily()", 0, 0, "ic04", 16, 16);
    }

    void refusals()
    {
        QFETCH(QVector<FamilyPicture>, pictures);
        QFETCH(QString, warning);
        IconFamily family;
        family.pictures = pictures;
        QByteArray bytes("untouched");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly | QIODevice::Append);
        MessageLog log;
        QVERIFY(!writeFamily(&buffer, family));
        QCOMPARE(bytes, QByteArray("untouched"));
        QCOMPARE(log.warnings(), QStringList { warning });
    }

    // A device that takes part of the file fails the write with the reason it gives
    // for the rest; one that takes it in pieces gets all of it.
    void deviceFillsUp()
    {
        const IconFamily family = allSlots(false);
        const QByteArray whole = encodeFamily(family);
        FillingDevice full(100);
        MessageLog log;
        QVERIFY(!writeFamily(&full, family));
        QCOMPARE(log.warnings(),
            QStringList { QString::asprintf(IcnsWarning::ShortWrite, "No space left on device") });
        FillingDevice roomy(whole.size());
        QVERIFY(writeFamily(&roomy, family));
        QCOMPARE(roomy.taken, whole);
    }
};

QTEST_GUILESS_MAIN(FamilyTest)
#include "tst_family.moc"
