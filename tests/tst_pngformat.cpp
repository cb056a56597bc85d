// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The format of a PNG picture, told before it is decoded (QImageReader::imageFormat(),
// and the picker, which passes over pictures that do not read): worked out from the
// stream's first chunks as libpng reads them, and compared here with what Qt's own
// PNG reader says of the very same stream, through the same window, on hand-made
// streams for every rule and on every PNG picture of the corpus.

#include "devicewindow.h"
#include "handlersupport.h"
#include "icnsfixture.h"
#include "picker.h"
#include "picture.h"
#include "png.h"

#include <QDir>
#include <QImageReader>

namespace {

// IHDR's fields after the size: depth, colour type, compression, filter, interlacing.
QByteArray header(int depth, int colourType, int rest = 0, quint32 width = 4, quint32 height = 4)
{
    // PNG numbers are big-endian, hence be32() for the two sizes; the five single bytes that
    // follow bring the fields to the 13 bytes IHDR must have.
    QByteArray fields = Icns::be32(width) + Icns::be32(height);
    fields += char(depth);
    fields += char(colourType);
    // The last three fields come from one number, written as six hex digits and so three bytes:
    // 0x10000 becomes 01 00 00 (compression 1), 0x100 becomes 00 01 00 (filter 1), and 2 becomes
    // 00 00 02 (interlacing 2).
    fields += QByteArray::fromHex(QByteArray::number(rest, 16).rightJustified(6, '0'));
    return Icns::pngChunk("IHDR", fields);
}

// A stream: the signature, the chunks given, then pixel data and IEND. The pixel data
// is never inflated before the format is known.
QByteArray png(const QByteArray &chunks, const QByteArray &tail = QByteArray())
{
    // Null and empty tails differ here: the default argument is null and brings the usual IDAT and
    // IEND, while QByteArray("") is empty but not null, so the stream ends right after the given
    // chunks.
    return Icns::hex("89504E470D0A1A0A") + chunks
        + (tail.isNull()
                ? Icns::pngChunk("IDAT", Icns::hex("789C030000000001")) + Icns::pngChunk("IEND", {})
                : tail);
}

// The chunk with a wrong checksum: a PNG chunk ends in its CRC, so flipping the lowest bit of the
// last byte leaves length, type and data as they were. The argument is a copy, so the caller can
// still use the whole chunk beside the damaged one.
QByteArray damaged(QByteArray chunk)
{
    chunk[chunk.size() - 1] = char(chunk.at(chunk.size() - 1) ^ 1);
    return chunk;
}

// Three bytes an entry, so palette(0) is a well-formed PLTE chunk with no data.
QByteArray palette(int entries)
{
    return Icns::pngChunk("PLTE", QByteArray(entries * 3, '\x40'));
}

// What Qt's PNG reader says of the stream, read as the plugin hands it over.
int qtFormat(const QByteArray &stream)
{
    // QBuffer wants a byte array it may write to, hence the copy of the const argument.
    QByteArray bytes = stream;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PngWindow window(&buffer, 0, bytes.size());
    return int(QImageReader(&window, "png").imageFormat());
}

} // namespace

class PngFormatTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    // The expected format is written out in the row rather than taken from Qt at run time, so
    // asQtSays() holds both Qt's reader and the handler to it.
    void asQtSays_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("format");

        const QByteArray rgb = header(8, 2), grey = header(8, 0), indexed = header(8, 3);
        // Three 16-bit samples, the 6 bytes tRNS must have for truecolour; for grey it is one
        // sample, 2 bytes.
        const QByteArray rgbAlpha = Icns::pngChunk("tRNS", Icns::hex("000100020003"));
        const int invalid = QImage::Format_Invalid;
        // Colour types and depths.
        QTest::newRow("rgba") << png(header(8, 6)) << int(QImage::Format_ARGB32);
        QTest::newRow("rgb") << png(rgb) << int(QImage::Format_RGB32);
        QTest::newRow("rgb 16") << png(header(16, 2)) << int(QImage::Format_RGBX64);
        QTest::newRow("rgba 16") << png(header(16, 6)) << int(QImage::Format_RGBA64);
        QTest::newRow("grey") << png(grey) << int(QImage::Format_Grayscale8);
        QTest::newRow("grey 16") << png(header(16, 0)) << int(QImage::Format_Grayscale16);
        QTest::newRow("grey 1") << png(header(1, 0)) << int(QImage::Format_Mono);
        // Qt has no 4-bit format, so these samples come out as indices into an 8-bit colour table.
        QTest::newRow("grey 4") << png(header(4, 0)) << int(QImage::Format_Indexed8);
        QTest::newRow("grey and alpha") << png(header(8, 4)) << int(QImage::Format_ARGB32);
        QTest::newRow("grey and alpha 16") << png(header(16, 4)) << int(QImage::Format_RGBA64);
        QTest::newRow("palette") << png(indexed + palette(3)) << int(QImage::Format_Indexed8);
        QTest::newRow("palette 1") << png(header(1, 3) + palette(2)) << int(QImage::Format_Mono);
        QTest::newRow("palette 4")
            << png(header(4, 3) + palette(16)) << int(QImage::Format_Indexed8);
        QTest::newRow("interlaced") << png(header(8, 6, 1)) << int(QImage::Format_ARGB32);
        QTest::newRow("unknown ancillary chunk")
            << png(rgb + Icns::pngChunk("zzZz", "x")) << int(QImage::Format_RGB32);
        // Transparency, where it changes the format, and where libpng drops it.
        QTest::newRow("rgb tRNS") << png(rgb + rgbAlpha) << int(QImage::Format_ARGB32);
        // tRNS is ancillary, so a bad checksum drops the chunk and not the picture, which then
        // stays opaque.
        QTest::newRow("rgb tRNS damaged")
            << png(rgb + damaged(rgbAlpha)) << int(QImage::Format_RGB32);
        QTest::newRow("rgb tRNS of grey length")
            << png(rgb + Icns::pngChunk("tRNS", Icns::hex("0001"))) << int(QImage::Format_RGB32);
        // The dropped chunk does not count as seen, so the whole one after it is no duplicate and
        // still adds alpha.
        QTest::newRow("rgb tRNS damaged, then whole")
            << png(rgb + damaged(rgbAlpha) + rgbAlpha) << int(QImage::Format_ARGB32);
        QTest::newRow("rgb 16 tRNS") << png(header(16, 2) + rgbAlpha) << int(QImage::Format_RGBA64);
        // One grey level becomes transparent, which a colour table can express and Grayscale8
        // cannot.
        QTest::newRow("grey tRNS") << png(grey + Icns::pngChunk("tRNS", Icns::hex("0001")))
                                   << int(QImage::Format_Indexed8);
        // 16-bit grey has no colour table to hold the transparent level, so the format widens to
        // one with an alpha channel.
        QTest::newRow("grey 16 tRNS")
            << png(header(16, 0) + Icns::pngChunk("tRNS", Icns::hex("0001")))
            << int(QImage::Format_RGBA64);
        // Mono has a two-entry colour table already, and an entry can carry the alpha, so the
        // format stays.
        QTest::newRow("grey 1 tRNS")
            << png(header(1, 0) + Icns::pngChunk("tRNS", Icns::hex("0001")))
            << int(QImage::Format_Mono);
        QTest::newRow("rgba tRNS") << png(header(8, 6) + rgbAlpha) << int(QImage::Format_ARGB32);
        // Palettes.
        QTest::newRow("palette missing") << png(indexed) << invalid;
        QTest::newRow("palette empty") << png(indexed + palette(0)) << invalid;
        QTest::newRow("palette of 4 bytes")
            << png(indexed + Icns::pngChunk("PLTE", "abcd")) << invalid;
        QTest::newRow("palette damaged") << png(indexed + damaged(palette(3))) << invalid;
        QTest::newRow("palette twice") << png(indexed + palette(3) + palette(3)) << invalid;
        // One bit can address 2 entries; the 3 beyond them are ignored, not refused.
        QTest::newRow("palette longer than the depth")
            << png(header(1, 3) + palette(5)) << int(QImage::Format_Mono);
        // For truecolour the palette is a mere suggestion, so a length that is no multiple of 3
        // gets the chunk skipped, where an indexed picture would be refused.
        QTest::newRow("rgb palette of 4 bytes")
            << png(rgb + Icns::pngChunk("PLTE", "abcd")) << int(QImage::Format_RGB32);
        // Zero is a multiple of 3, so this passes the length check, yet an empty palette is an
        // error even where a palette is optional.
        QTest::newRow("rgb palette empty") << png(rgb + palette(0)) << invalid;
        QTest::newRow("grey palette") << png(grey + palette(3)) << int(QImage::Format_Grayscale8);
        // The colours would be ignored in a grey picture, but PLTE is still a critical chunk, so
        // its checksum must hold.
        QTest::newRow("grey palette damaged") << png(grey + damaged(palette(3))) << invalid;
        // An ignored palette still counts as seen, which makes the second a duplicate.
        QTest::newRow("grey palette twice") << png(grey + palette(3) + palette(3)) << invalid;
        // Headers libpng refuses.
        QTest::newRow("no signature") << png(rgb).mid(1) << invalid;
        QTest::newRow("header damaged") << png(damaged(rgb)) << invalid;
        // The interlacing byte is left out: 08 02 00 00 is depth, colour type, compression and
        // filter.
        QTest::newRow("header of 12 bytes")
            << png(Icns::pngChunk("IHDR", Icns::be32(4) + Icns::be32(4) + Icns::hex("08020000")))
            << invalid;
        QTest::newRow("header twice") << png(rgb + rgb) << invalid;
        // The explicit length 3 keeps the bytes from the NUL on, so the text chunk itself is valid
        // and the refusal comes from IHDR not being first.
        QTest::newRow("header second")
            << png(Icns::pngChunk("tEXt", QByteArray("a\0b", 3)) + rgb) << invalid;
        QTest::newRow("width 0") << png(header(8, 2, 0, 0, 4)) << invalid;
        // libpng's default limit is 1000000 a side; this row and the next stand on either side of
        // it.
        QTest::newRow("height above a million") << png(header(8, 2, 0, 4, 1000001)) << invalid;
        QTest::newRow("a million") << png(header(8, 2, 0, 1000000, 4)) << int(QImage::Format_RGB32);
        QTest::newRow("depth 3") << png(header(3, 0)) << invalid;
        QTest::newRow("colour type 1") << png(header(8, 1)) << invalid;
        QTest::newRow("palette 16") << png(header(16, 3) + palette(3)) << invalid;
        QTest::newRow("rgb 4") << png(header(4, 2)) << invalid;
        QTest::newRow("interlace method 2") << png(header(8, 2, 2)) << invalid;
        QTest::newRow("compression method 1") << png(header(8, 2, 0x10000)) << invalid;
        QTest::newRow("filter method 1") << png(header(8, 2, 0x100)) << invalid;
        // Chunks libpng refuses before the pixel data.
        QTest::newRow("unknown critical chunk")
            << png(rgb + Icns::pngChunk("ZZZZ", "x")) << invalid;
        // Chunk types are made of ASCII letters; the lower-case first letter would otherwise mark
        // this as ancillary and skippable.
        QTest::newRow("chunk type with a digit")
            << png(rgb + Icns::pngChunk("zz1z", "x")) << invalid;
        // The chunk claims 100 bytes and 3 follow, with the empty tail adding nothing.
        QTest::newRow("chunk longer than the stream")
            << png(rgb + Icns::be32(100) + "tEXt" + "abc", QByteArray("")) << invalid;
        // PNG lengths stop at 2^31 - 1, so the length alone is refused, although ordinary pixel
        // data follows.
        QTest::newRow("chunk of 2^31 bytes")
            << png(rgb + Icns::be32(0x80000000u) + "tEXt" + "abc") << invalid;
        QTest::newRow("IEND before the pixel data")
            << png(rgb, Icns::pngChunk("IEND", {})) << invalid;
        QTest::newRow("no pixel data") << png(rgb, QByteArray("")) << invalid;
        // The format is settled once the length and type of the first IDAT are read, so the
        // largest legal length will do with no data behind it.
        QTest::newRow("pixel data of 2^31 - 1 bytes")
            << png(rgb, Icns::be32(0x7fffffffu) + "IDAT") << int(QImage::Format_RGB32);
        QTest::newRow("pixel data of 2^31 bytes")
            << png(rgb, Icns::be32(0x80000000u) + "IDAT") << invalid;
        QTest::newRow("pixel data longer than the stream")
            << png(rgb, Icns::be32(7000000) + "IDAT") << int(QImage::Format_RGB32);
    }
    void asQtSays()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, format);
        // Qt's answer is checked before the handler's, so a row that fails here has a wrong
        // expectation, and one that fails below points at the handler.
        QCOMPARE(qtFormat(stream), format);
        const QByteArray file = Icns::root({ Icns::block("ic07", stream) });
        BufferHandler h(file);
        // Format_Invalid is 0, which is also what toInt() gives for an invalid QVariant, so either
        // answer fits a row that expects no format.
        QCOMPARE(h.handler.option(QImageIOHandler::ImageFormat).toInt(), format);
        // A picture that does not read is never chosen.
        const IconIndex index = indexOf(file);
        // The file holds a single picture, so the choice is 0, even if it is smaller than the 16 x
        // 16 asked for (most rows are 4 x 4), or -1 for none.
        QCOMPARE(bestPicture(&h.buffer, index, QSize(16, 16)),
            format == QImage::Format_Invalid ? -1 : 0);
    }

    // Every PNG picture of the corpus.
    void corpus()
    {
        const QDir corpus(corpusDir());
        if (!haveCorpus())
            QSKIP("no corpus");
        int pictures = 0;
        for (const QString &name : corpus.entryList({ "*.icns" }, QDir::Files)) {
            QFile file(corpus.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            IconIndex index;
            scanIcns(&file, &index);
            for (int i = 0; i < index.icons.size(); ++i) {
                const IconEntry &entry = index.icons.at(i);
                if (entry.dataFormat != IconEntry::FormatPng)
                    continue;
                // The window shows just this entry's bytes, so Qt meets the stream as if it were a
                // file of its own.
                PngWindow window(&file, entry.dataOffset, entry.dataLength);
                const int expected = int(QImageReader(&window, "png").imageFormat());
                // The same open file serves both sides, and Qt's reader has moved its position by
                // now; pictureFormat() must not depend on where it stands.
                QCOMPARE(pictureFormat(&file, index, i).toInt(), expected);
                ++pictures;
            }
        }
        // Without this the test would pass if the scan found no PNG entries and nothing was
        // compared.
        QVERIFY(pictures > 50);
    }
};

// Pictures are read here without a GUI application, so the test also runs where there is no
// display.
QTEST_GUILESS_MAIN(PngFormatTest)
#include "tst_pngformat.moc"
