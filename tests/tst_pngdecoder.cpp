// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The PNG decoder for icon pictures against Qt's own PNG reader: every stream it
// takes must come out exactly as QImage::fromData gives it, and every stream outside
// its plain case must be handed to Qt.

#include "corpuspng.h"
#include "decode.h"
#include "decodesupport.h"
#include "pngcompare.h"
#include "pngdecoder.h"

#include <QColorSpace>

#include <zlib.h>

namespace {

// Builds PNG streams chunk by chunk, sound and damaged ones, and checks whether decodeIconPng
// takes them and whether the picture then equals Qt's. The small helpers make single chunks,
// stream() joins them into a whole file, and againstQt_data() lists the cases with the expected
// decision. compareWithQt() does the comparison for those rows and for the real-world files. When
// a stream is not taken, just the refusal is checked and Qt is not asked.
QByteArray zlibOf(const QByteArray &raw)
{
    return qCompress(raw, 9).mid(4); // qCompress puts the length first
}

QByteArray header(quint32 w, quint32 h, int colourType, int depth = 8, int interlace = 0)
{
    // An IHDR holds 13 bytes: width and height of 4 each, then depth, colour type, compression
    // method, filter method and interlace. The two zero bytes are the compression and filter
    // methods, for which PNG defines only 0.
    QByteArray fields = Icns::be32(w) + Icns::be32(h);
    fields += char(depth);
    fields += char(colourType);
    fields += QByteArray(2, '\0');
    fields += char(interlace);
    return Icns::pngChunk("IHDR", fields);
}

const QByteArray Signature = Icns::hex("89504E470D0A1A0A");
const QByteArray End = Icns::pngChunk("IEND", {});

// Rows of noise, the filter of row y being y % 5 (or `filter`), so that every filter
// meets every kind of neighbour.
QByteArray noiseRows(int w, int h, int pixelBytes, int filter = -1, quint32 seed = 7)
{
    QByteArray raw;
    for (int y = 0; y < h; ++y) {
        raw += char(filter < 0 ? y % 5 : filter);
        for (int i = 0; i < w * pixelBytes; ++i) {
            // Unsigned arithmetic wraps, so the same seed gives the same bytes each time; the
            // split IDAT row joins halves from two calls and relies on that. Bits 16 to 23 are
            // used because the low bits of such a generator repeat quickly.
            seed = seed * 1103515245u + 12345u;
            raw += char(seed >> 16);
        }
    }
    return raw;
}

int bytesPerPixel(int colourType)
{
    return colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
}

QByteArray imageData(int w, int h, int colourType)
{
    return Icns::pngChunk("IDAT", zlibOf(noiseRows(w, h, bytesPerPixel(colourType))));
}

// A whole stream: header, the chunks before the pixel data, the pixel data, the
// chunks after it, the end.
QByteArray stream(int colourType, const QByteArray &before = {}, const QByteArray &after = {},
    int w = 5, int h = 4)
{
    return Signature + header(w, h, colourType) + before + imageData(w, h, colourType) + after
        + End;
}

QByteArray palette(int entries)
{
    QByteArray colours;
    // Channels wrap at 256: entry 40 becomes 24 (from 280), 215, 120. Green differs between all
    // entries up to 256, so a wrong index shows in the picture. The first byte is a QByteArray
    // because adding plain chars would sum them as integers.
    for (int i = 0; i < entries; ++i)
        colours += QByteArray(1, char(i * 7)) + char(255 - i) + char(i * 3);
    return Icns::pngChunk("PLTE", colours);
}

QByteArray withBadCrc(QByteArray chunk)
{
    // The last four bytes of a chunk are its CRC, so flipping the lowest bit of the final byte
    // spoils the checksum and leaves length, type and data as they were.
    chunk[chunk.size() - 1] = char(chunk.at(chunk.size() - 1) ^ 1);
    return chunk;
}

QByteArray text(const QByteArray &key, const QByteArray &value)
{
    return Icns::pngChunk("tEXt", key + '\0' + value);
}

QByteArray compressedText(const QByteArray &key, const QByteArray &value, char method = 0)
{
    return Icns::pngChunk("zTXt", key + '\0' + method + zlibOf(value));
}

// An iTXt holds keyword, NUL, compression flag, compression method, language tag, NUL, translated
// keyword, NUL and text. Only the text is compressed, so both forms share the same front part.
QByteArray internationalText(const QByteArray &key, const QByteArray &value, bool compressed)
{
    return Icns::pngChunk("iTXt",
        key + '\0' + char(compressed) + '\0' + "en" + '\0' + "Titel" + '\0'
            + (compressed ? zlibOf(value) : value));
}

// gAMA stores the value times 100000, so 45455 is 1/2.2 and 100000 is 1.0.
QByteArray gammaChunk(quint32 value)
{
    return Icns::pngChunk("gAMA", Icns::be32(value));
}

// Takes eight numbers, also times 100000: x and y of the white point, then of red, green and blue.
// 31270 and 32900 thus mean a white point of 0.3127, 0.3290.
QByteArray chromaticities(std::initializer_list<quint32> values)
{
    QByteArray data;
    for (quint32 v : values)
        data += Icns::be32(v);
    return Icns::pngChunk("cHRM", data);
}

const std::initializer_list<quint32> SrgbPoints
    = { 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000 };

QByteArray resolution(quint32 x, quint32 y, int unit)
{
    return Icns::pngChunk("pHYs", Icns::be32(x) + Icns::be32(y) + char(unit));
}

// Qt's own profile of a colour space, with its description tag renamed where it
// should have none (Qt then names the space after the iCCP keyword).
QByteArray profile(bool described = true)
{
    QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    if (!described) {
        // An ICC profile has a 128-byte header, a big-endian tag count and then 12-byte entries
        // that start with a four-letter name, so entry i begins at 132 + 12 * i. The new name is
        // equally long, which keeps the table's offsets valid.
        const int tags = int(qFromBigEndian<quint32>(icc.constData() + 128));
        for (int i = 0; i < tags; ++i)
            if (icc.mid(132 + 12 * i, 4) == "desc")
                icc.replace(132 + 12 * i, 4, "zzzz");
    }
    return icc;
}

QByteArray profileChunk(const QByteArray &icc, const QByteArray &name = "Display P3")
{
    return Icns::pngChunk("iCCP", name + '\0' + '\0' + zlibOf(icc));
}

// The stream decoded by the fast path and by Qt: whether the fast path took it, and
// if so, how its picture differs from Qt's. The pictures are compared written back as
// PNG too, which carries the colour space's description (as the iCCP keyword) under
// Qt 5 as well, and text and resolution.
QString compareWithQt(const QByteArray &bytes, bool *taken)
{
    // An empty return value means either no difference or not taken, so callers must look at
    // *taken as well; it is set on both paths.
    QImage fast;
    *taken = decodeIconPng(bytes, &fast);
    if (!*taken)
        return QString();
    const QImage qt = QImage::fromData(bytes, "png");
    const QString difference = pngDifference(fast, qt);
    if (!difference.isEmpty())
        return difference;
    return pngBytes(fast) == pngBytes(qt) ? QString() : QStringLiteral("written back");
}

} // namespace

class PngDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    // Each row: a stream and whether the fast path takes it. Taken streams must give
    // Qt's picture in every field; the others go to Qt.
    void againstQt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        auto row = [](const char *name, const QByteArray &bytes, bool taken) {
            QTest::newRow(name) << bytes << taken;
        };
        const QByteArray rgba = stream(6);

        // Formats, and every filter at widths that leave the vector loops a tail.
        for (int w : { 1, 2, 3, 4, 5, 7, 16, 17, 33 }) {
            // Seven rows run through filters 0 to 4 and start again with 0 and 1, so those two
            // also get a row above them. The 256-colour palette gives each noise byte an entry.
            const QByteArray size = QByteArray::number(w);
            row("RGBA " + size, stream(6, {}, {}, w, 7), true);
            row("RGB " + size, stream(2, {}, {}, w, 7), true);
            row("palette " + size, stream(3, palette(256), {}, w, 7), true);
        }
        for (int filter = 0; filter <= 4; ++filter) {
            // With one filter throughout, the first row uses it too, where the row above counts as
            // zeros, and later rows follow a row with the same filter.
            const QByteArray raw = noiseRows(9, 6, 4, filter);
            row("RGBA, filter " + QByteArray::number(filter),
                Signature + header(9, 6, 6) + Icns::pngChunk("IDAT", zlibOf(raw)) + End, true);
        }
        row("RGBA as Qt writes it", Icns::png(40, 30, qRgba(200, 100, 50, 128)), true);
        // Noise bytes can be as high as 255 while the palette ends at entry 9; the fast path takes
        // this and must treat the missing colours as Qt does.
        row("palette of 10, larger indices", stream(3, palette(10)), true);
        row("palette, shorter tRNS",
            stream(3, palette(10) + Icns::pngChunk("tRNS", "\x10\x80\xff")), true);
        row("palette, full tRNS", stream(3, palette(3) + Icns::pngChunk("tRNS", "\x10\x80\x00")),
            true);
        row("palette, tRNS longer", stream(3, palette(2) + Icns::pngChunk("tRNS", "\x10\x80\xff")),
            false);
        row("palette, tRNS before PLTE", stream(3, Icns::pngChunk("tRNS", "\x10") + palette(4)),
            false);
        row("palette, no PLTE", stream(3), false);
        row("palette, PLTE after IDAT", stream(3, {}, palette(4)), false);
        row("RGB with tRNS", stream(2, Icns::pngChunk("tRNS", Icns::hex("000100020003"))), false);
        row("RGBA with tRNS", stream(6, Icns::pngChunk("tRNS", Icns::hex("000100020003"))), false);
        row("RGB with a suggested palette", stream(2, palette(4)), false);
        row("grey", stream(0), false);
        // imageData() counts 8-bit channels, so width 4 stands for 2 pixels of 8 bytes: 16 bytes a
        // row both ways.
        row("16-bit RGBA", Signature + header(2, 2, 6, 16) + imageData(4, 2, 6) + End, false);
        row("interlaced", Signature + header(5, 4, 6, 8, 1) + imageData(5, 4, 6) + End, false);

        // Colour space: iCCP > sRGB > gAMA (with cHRM) > none, one source at a time.
        row("no colour chunk", rgba, true);
        for (int intent = 0; intent <= 3; ++intent)
            row("sRGB intent " + QByteArray::number(intent),
                stream(6, Icns::pngChunk("sRGB", QByteArray(1, char(intent)))), true);
        row("sRGB intent 4", stream(6, Icns::pngChunk("sRGB", "\x04")), false);
        row("gAMA", stream(6, gammaChunk(45455)), true);
        row("gAMA 1.0", stream(6, gammaChunk(100000)), true);
        row("gAMA with sRGB's cHRM", stream(6, gammaChunk(45455) + chromaticities(SrgbPoints)),
            true);
        row("cHRM with gAMA after it", stream(6, chromaticities(SrgbPoints) + gammaChunk(45455)),
            true);
        row("gAMA with other cHRM",
            stream(6,
                gammaChunk(45455)
                    + chromaticities({ 31270, 32900, 68000, 32000, 26500, 69000, 15000, 6000 })),
            false);
        row("cHRM alone", stream(6, chromaticities(SrgbPoints)), false);
        row("gAMA too small", stream(6, gammaChunk(10)), false);
        row("gAMA twice", stream(6, gammaChunk(45455) + gammaChunk(50000)), false);
        row("gAMA after PLTE", stream(3, palette(4) + gammaChunk(45455)), false);
        row("sRGB and gAMA", stream(6, Icns::pngChunk("sRGB", "\x00") + gammaChunk(45455)), false);
        row("iCCP", stream(6, profileChunk(profile())), true);
        // The expectation follows the Qt version: the fast path takes this stream under Qt 6 and
        // leaves it to Qt under Qt 5.
        row("iCCP without a description", stream(6, profileChunk(profile(false), "Fancy")),
            QT_VERSION >= QT_VERSION_CHECK(6, 0, 0));
        row("iCCP then sRGB", stream(6, profileChunk(profile()) + Icns::pngChunk("sRGB", "\x00")),
            false);
        row("sRGB then iCCP", stream(6, Icns::pngChunk("sRGB", "\x00") + profileChunk(profile())),
            false);
        QByteArray broken = profile();
        broken[36] = 'x'; // not 'acsp'
        row("iCCP that libpng refuses", stream(6, profileChunk(broken)), false);
        // The profile's own header gives its length in the first four bytes, so the four extra
        // bytes make the unpacked data longer than that.
        row("iCCP longer than declared", stream(6, profileChunk(profile() + "xxxx")), false);
        row("iCCP without keyword", stream(6, profileChunk(profile(), "")), false);
        row("iCCP after IDAT", stream(6, {}, profileChunk(profile())), false);

        // Text before and after the pixel data, in file order.
        row("tEXt before and after",
            stream(6, text("Title", "First") + text("Author", "Someone"),
                text("Title", "Second") + text("Comment", "late")),
            true);
        row("tEXt empty key", stream(6, text("", "nameless")), true);
        row("tEXt long key", stream(6, text(QByteArray(100, 'k'), "long")), true);
        row("tEXt without separator", stream(6, Icns::pngChunk("tEXt", "Lonely")), true);
        // The explicit length of 10 keeps the NUL and what follows it; without it the value would
        // end at the NUL, after 5 bytes.
        row("tEXt Latin-1 and NUL", stream(6, text("Caf\xe9", QByteArray("na\xefve\0rest", 10))),
            true);
        row("zTXt",
            stream(
                6, compressedText("Description", "squeezed text"), compressedText("Late", "after")),
            true);
        row("zTXt with NUL", stream(6, compressedText("Cut", QByteArray("one\0two", 7))), true);
        row("zTXt other method", stream(6, compressedText("Odd", "text", 1)), false);
        row("zTXt damaged",
            stream(6, Icns::pngChunk("zTXt", QByteArray("Key\0\0", 5) + "nonsense")), false);
        // The literal is split because a hex escape takes in all hex digits that follow: \x9f
        // directly before the e would be read as one escape.
        row("iTXt",
            stream(6,
                internationalText("Title",
                    "Gr\xc3\xbc\xc3\x9f"
                    "e",
                    false)),
            true);
        row("iTXt compressed", stream(6, {}, internationalText("Title", "sp\xc3\xa4t", true)),
            true);
        row("iTXt bad UTF-8",
            stream(6,
                internationalText("Bad",
                    "a\xff\xfe"
                    "b",
                    false)),
            true);
        row("iTXt empty", stream(6, internationalText("Empty", "", false)), true);
        row("iTXt empty key", stream(6, internationalText("", "x", false)), false);
        row("duplicate keys across kinds",
            stream(6, text("Title", "one") + compressedText("Title", "two"),
                internationalText("Title", "three", true)),
            true);

        // Resolution.
        row("pHYs metres", stream(6, resolution(2835, 5670, 1)), true);
        row("pHYs no unit", stream(6, resolution(2835, 2835, 0)), true);
        // 0x90000000 is above 2147483647, the largest signed 32-bit value, so the conversion has
        // to come out as Qt's does.
        row("pHYs huge", stream(6, resolution(0x90000000u, 1, 1)), true);
        row("pHYs after IDAT", stream(6, {}, resolution(2835, 2835, 1)), false);
        row("pHYs twice", stream(6, resolution(2835, 2835, 1) + resolution(1, 1, 1)), false);
        row("oFFs", stream(6, Icns::pngChunk("oFFs", Icns::be32(3) + Icns::be32(4) + '\0')), false);
        row("cICP", stream(6, Icns::pngChunk("cICP", Icns::hex("01010D01"))), false);
        row("acTL", stream(6, Icns::pngChunk("acTL", Icns::be32(1) + Icns::be32(0))), false);

        // Damage and odd layouts.
        const QByteArray pixels = imageData(5, 4, 6);
        const QByteArray top = Signature + header(5, 4, 6);
        row("IDAT CRC", top + withBadCrc(pixels) + End, false);
        row("IHDR CRC", Signature + withBadCrc(header(5, 4, 6)) + pixels + End, false);
        row("ancillary CRC", top + withBadCrc(text("a", "b")) + pixels + End, false);
        row("no IEND", top + pixels, false);
        // IEND is 12 bytes: length, name and CRC of four each. Keeping 8 drops just the CRC.
        row("IEND without CRC", top + pixels + End.left(8), false);
        row("bytes after IEND", rgba + "trailing", true);
        // Letter case carries meaning in PNG: a small first letter marks a chunk as ancillary, a
        // capital as critical, and the third letter must be a capital. Hence vpAg can be skipped,
        // while CgBI and abcd send the stream to Qt.
        row("unknown ancillary chunk", stream(6, Icns::pngChunk("vpAg", "12345678")), true);
        row("bad eXIf", stream(6, Icns::pngChunk("eXIf", "XX")), true);
        row("unknown critical chunk", stream(6, Icns::pngChunk("CgBI", "1234")), false);
        row("reserved bit", stream(6, Icns::pngChunk("abcd", "1234")), false);
        row("IDAT split by tEXt",
            top + Icns::pngChunk("IDAT", zlibOf(noiseRows(5, 4, 4)).left(10)) + text("a", "b")
                + Icns::pngChunk("IDAT", zlibOf(noiseRows(5, 4, 4)).mid(10)) + End,
            false);
        const QByteArray deflated = zlibOf(noiseRows(5, 4, 4));
        QByteArray pieces;
        // Cuts of 7 bytes fall anywhere in the zlib stream, and the last piece may be shorter. The
        // row also begins with an empty IDAT, which must not be read as the end of the data.
        for (int at = 0; at < deflated.size(); at += 7)
            pieces += Icns::pngChunk("IDAT", deflated.mid(at, 7));
        row("IDAT in pieces", top + Icns::pngChunk("IDAT", {}) + pieces + End, true);
        row("bytes after the zlib stream", top + Icns::pngChunk("IDAT", deflated + "xx") + End,
            false);
        // A zlib stream ends with its Adler-32 checksum. The change is made before the chunk is
        // built, so the CRC fits and just the inner checksum is wrong.
        QByteArray adler = deflated;
        adler[adler.size() - 1] = char(adler.at(adler.size() - 1) ^ 1);
        row("bad Adler-32", top + Icns::pngChunk("IDAT", adler) + End, false);
        row("one row short", top + Icns::pngChunk("IDAT", zlibOf(noiseRows(5, 3, 4))) + End, false);
        row("one row long", top + Icns::pngChunk("IDAT", zlibOf(noiseRows(5, 5, 4))) + End, false);
        QByteArray filter5 = noiseRows(5, 4, 4);
        // A row is 1 + 5 * 4 = 21 bytes, so byte 21 is the filter byte of the second row; PNG
        // defines types 0 to 4.
        filter5[21] = 5;
        row("filter type 5", top + Icns::pngChunk("IDAT", zlibOf(filter5)) + End, false);
        QByteArray dictionary = deflated;
        dictionary[1] = char(0xbb); // FDICT set, check bits still right
        row("preset dictionary", top + Icns::pngChunk("IDAT", dictionary) + End, false);
        row("chunk longer than the stream", top + pixels.left(pixels.size() - 4), false);
    }

    void againstQt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        bool took = false;
        const QString difference = compareWithQt(bytes, &took);
        // Checked before the difference, which is empty for a refused stream too.
        QCOMPARE(took, taken);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A stream the fast path takes gives the same picture through the plugin, and
    // leaves the device at the end of the payload.
    void throughThePlugin()
    {
        const QByteArray png = stream(6, text("Title", "plugin") + resolution(3000, 3000, 1));
        const ReadResult read = readPicture(Icns::root({ Icns::block("ic07", png) }));
        QVERIFY(read.ok);
        QCOMPARE(read.warnings, QStringList());
        // 8 bytes of file header and 8 of block header come before the payload, so its end lies at
        // 16 plus its size.
        QCOMPARE(read.position, qint64(16 + png.size()));
        QCOMPARE(pngDifference(read.image, QImage::fromData(png, "png")), QString());
    }

    // Every PNG payload of the real-world files is taken and comes out as Qt gives it.
    void corpus()
    {
        if (!haveCorpus())
            QSKIP("no corpus folder");
        const auto streams = corpusPngStreams();
        // Without this, a corpus that yields no streams would pass with nothing compared.
        QVERIFY(!streams.isEmpty());
        for (const auto &named : streams) {
            bool took = false;
            const QString difference = compareWithQt(named.second, &took);
            QVERIFY2(took, qPrintable(named.first));
            QVERIFY2(difference.isEmpty(), qPrintable(named.first + ": " + difference));
        }
    }
};

QTEST_GUILESS_MAIN(PngDecoderTest)
#include "tst_pngdecoder.moc"
