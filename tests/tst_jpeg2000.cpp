// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 pictures: the header reader on hand-made boxes and markers, and decoding
// through OpenJPEG of small lossless streams that OpenJPEG itself encodes here, in
// both forms (JP2 boxes and bare codestreams), compared pixel for pixel with the
// samples that went in.

#include "decode.h"
#include "decodesupport.h"
#include "jpeg2000.h"
#include "jpeg2000encoder.h"

#include <QColorSpace>

namespace {

// The text must match the plugin's warning character for character, since refused() compares whole
// strings; `type` is the four-letter block type the stream was put in.
QString compressedWarning(const char *type)
{
    return QString::asprintf(IcnsWarning::Undecodable, "jp2", type);
}

// The length field counts itself and the type as well as the content, hence the 8: the 7 content
// bytes of enumeratedColour() make a box of length 15. Boxes nest by passing one box as the
// content of another.
QByteArray box(const QByteArray &type, const QByteArray &content)
{
    return Icns::be32(quint32(content.size() + 8)) + type + content;
}

// A JP2 file around a codestream: signature, file type, header (image header and
// the given colour box) and the codestream box.
QByteArray jp2Boxes(const QByteArray &codestream, const QByteArray &colour, int components = 3)
{
    // The component count is a 16-bit field, so mid(2) drops the two high bytes of the 32-bit
    // form: 3 is written as 00 03. The picture size here is fixed at 16 x 16, whatever the
    // codestream says.
    const QByteArray imageHeader = Icns::be32(16) + Icns::be32(16)
        + Icns::be32(quint32(components)).mid(2) + Icns::hex("07070000");
    return Icns::hex("0000000C6A5020200D0A870A")
        + box("ftyp", QByteArray("jp2 ") + Icns::be32(0) + QByteArray("jp2 "))
        + box("jp2h", box("ihdr", imageHeader) + colour) + box("jp2c", codestream);
}

// Method 1 and two zero bytes, then the colour space as a 32-bit number. header_data() expects 16
// to read as sRGB, 17 as grey and 18 as a space of neither kind.
QByteArray enumeratedColour(quint32 space)
{
    return box("colr", Icns::hex("010000") + Icns::be32(space));
}

// Samples as the decoder must turn them into 8 bits.
int eightBits(int value, int precision)
{
    // Deeper samples lose their low bits without rounding: a 12-bit 4095 is shifted by 4 to 255.
    // At exactly 8 bits the shift is 0 and the value stays.
    if (precision >= 8)
        return value >> (precision - 8);
    // Shallower samples are stretched so that the largest value becomes 255; adding top / 2 rounds
    // to the nearest. For 4 bits top is 15, and 7 gives (1785 + 7) / 15 = 119.
    const int top = (1 << precision) - 1;
    return (value * 255 + top / 2) / top;
}

// The picture of the encoder's samples; `order` names the component of each of the
// colours and the alpha, in that order.
QImage expectedPicture(int w, int h, int components, int precision, QVector<int> order = {})
{
    // The default takes the components as they were encoded. A caller's own order needs just one
    // entry per component, as the cases below ask for no role beyond the component count.
    if (order.isEmpty())
        order = { 0, 1, 2, 3 };
    return pixelsOf(w, h, [=](int p) {
        const int x = p % w, y = p / w;
        // k is a role (colours first, alpha last) and order.at(k) the component that fills it.
        // With the order { 1, 2, 3, 0 }, v(3) takes alpha from component 0.
        const auto v = [&](int k) {
            return eightBits(jpeg2000Sample(x, y, order.at(k), precision), precision);
        };
        switch (components) {
        case 1:
            return qRgb(v(0), v(0), v(0));
        case 2:
            return qRgba(v(0), v(0), v(0), v(1));
        case 3:
            return qRgb(v(0), v(1), v(2));
        }
        return qRgba(v(0), v(1), v(2), v(3));
    });
}

// Bytes are read as unsigned, or one of 0x80 and above would be sign-extended and spoil the bytes
// over it. The bounds are the caller's task: four bytes must lie from `at` on.
quint32 be32At(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// A JP2 stream with the boxes of its header box replaced: `colour` for the colour
// box and `channels` for the channel definitions, each dropped when empty.
QByteArray withHeaderBoxes(
    const QByteArray &stream, const QByteArray &colour, const QByteArray &channels)
{
    QByteArray out;
    // The signature box is 12 bytes long and is copied as it is; the walk starts at the box after
    // it.
    int pos = 12;
    out += stream.left(pos);
    while (pos + 8 <= stream.size()) {
        // The length is used as it stands to step on, so the stream must write the full length in
        // its boxes. The special lengths 0 and 1 that header_data() tries are not for this
        // function.
        const int length = int(be32At(stream, pos));
        const QByteArray type = stream.mid(pos + 4, 4);
        if (type != "jp2h") {
            out += stream.mid(pos, length);
        } else {
            QByteArray content;
            // Starts behind the 8 bytes of the header box's own length and type, and goes from
            // inner box to inner box up to its end.
            for (int at = pos + 8; at < pos + length;) {
                const int inner = int(be32At(stream, at));
                const QByteArray innerType = stream.mid(at + 4, 4);
                // Of the inner boxes just the image header survives, so the encoder's own colour
                // and channel boxes cannot compete with the replacements. These go right behind
                // it, as the image header has to come first.
                if (innerType == "ihdr")
                    content += stream.mid(at, inner) + colour + channels;
                at += inner;
            }
            // box() works out the length anew, since the content may have grown or shrunk. The
            // codestream box behind it is copied byte for byte.
            out += box("jp2h", content);
        }
        pos += length;
    }
    return out;
}

// A channel definition box: for each channel its component, type and association.
QByteArray channelBox(const QVector<QVector<int>> &channels)
{
    // The count and the three numbers of a channel are 16-bit fields, cut from 32-bit ones by
    // mid(2). { 3, 1, 0 } becomes 00 03 00 01 00 00, and four channels make 2 + 4 * 6 = 26 bytes
    // of content.
    QByteArray content = Icns::be32(quint32(channels.size())).mid(2);
    for (const QVector<int> &c : channels)
        for (int n : c)
            content += Icns::be32(quint32(n)).mid(2);
    return box("cdef", content);
}

} // namespace

// header() needs no codec and is built in each configuration; the tests that encode and decode
// need OpenJPEG. Those wrap a stream in a block of an icon file and read it through the plugin, so
// they cover the path from block to picture and not just the codec call.
class Jpeg2000Test : public QObject
{
    Q_OBJECT

private slots:
    // Rows that are not valid must still give the right box format, colour space and palette,
    // which header() compares before it stops. Their size, component and tile values are
    // placeholders that are not looked at.
    void header_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("boxFormat");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("colourSpace");
        QTest::addColumn<bool>("palette");
        QTest::addColumn<quint64>("tiles");

        const QByteArray cs = Icns::codestreamHeader(300, 200, 3);
        const int unspecified = Jpeg2000Header::Unspecified, srgb = Jpeg2000Header::Srgb,
                  grey = Jpeg2000Header::Grey, icc = Jpeg2000Header::IccProfile,
                  other = Jpeg2000Header::Other;
        QTest::newRow("codestream")
            << cs << true << false << QSize(300, 200) << 3 << unspecified << false << quint64(1);
        // Tiles at the right and bottom edges count even when partly filled: 300 / 64 rounds up to
        // 5 and 200 / 64 to 4, so 20 tiles.
        QTest::newRow("codestream in tiles")
            << Icns::codestreamHeader(300, 200, 1, 64, 64) << true << false << QSize(300, 200) << 1
            << unspecified << false << quint64(20);
        QTest::newRow("codestream cut in its size marker")
            << cs.left(40) << false << false << QSize(0, 0) << 0 << unspecified << false
            << quint64(0);
        // Byte 5 is the low byte of the size marker's length, behind two markers of two bytes.
        // Three components need 38 + 3 * 3 = 47, which is 0x2F, so 0x30 is one too long and
        // contradicts the component count.
        QTest::newRow("size marker of the wrong length")
            << Icns::codestreamHeader(300, 200, 3).replace(5, 1, "\x30") << false << false
            << QSize(0, 0) << 0 << unspecified << false << quint64(0);
        QTest::newRow("empty picture") << Icns::codestreamHeader(0, 200, 3) << false << false
                                       << QSize(0, 0) << 0 << unspecified << false << quint64(0);
        // The image header box says 16 x 16 and the codestream 300 x 200. The expected size is the
        // codestream's, so the reader must not take it from the box.
        QTest::newRow("jp2, sRGB") << jp2Boxes(cs, enumeratedColour(16)) << true << true
                                   << QSize(300, 200) << 3 << srgb << false << quint64(1);
        QTest::newRow("jp2, grey") << jp2Boxes(cs, enumeratedColour(17)) << true << true
                                   << QSize(300, 200) << 3 << grey << false << quint64(1);
        // Valid means that the header could be read, not that the picture can be decoded: a stream
        // of this colour space is among those that refused() expects to fail.
        QTest::newRow("jp2, sYCC") << jp2Boxes(cs, enumeratedColour(18)) << true << true
                                   << QSize(300, 200) << 3 << other << false << quint64(1);
        // The three rows from here carry the same 40 bytes behind different method bytes, so the
        // method alone decides: 2 and 3 read as an ICC profile, 4 as Other.
        QTest::newRow("jp2, restricted ICC profile")
            << jp2Boxes(cs, box("colr", Icns::hex("020000") + Icns::bytes(40))) << true << true
            << QSize(300, 200) << 3 << icc << false << quint64(1);
        QTest::newRow("jp2, any ICC profile")
            << jp2Boxes(cs, box("colr", Icns::hex("030000") + Icns::bytes(40))) << true << true
            << QSize(300, 200) << 3 << icc << false << quint64(1);
        QTest::newRow("jp2, vendor colour method")
            << jp2Boxes(cs, box("colr", Icns::hex("040000") + Icns::bytes(40))) << true << true
            << QSize(300, 200) << 3 << other << false << quint64(1);
        // Only the first colour box counts.
        QTest::newRow("jp2, sRGB before an ICC profile")
            << jp2Boxes(
                   cs, enumeratedColour(16) + box("colr", Icns::hex("020000") + Icns::bytes(40)))
            << true << true << QSize(300, 200) << 3 << srgb << false << quint64(1);
        QTest::newRow("jp2, palette")
            << jp2Boxes(cs, enumeratedColour(16) + box("pclr", Icns::bytes(12))) << true << true
            << QSize(300, 200) << 3 << srgb << true << quint64(1);
        // What was learnt before the missing codestream is kept: the result is not valid, yet it
        // is known as box format with the sRGB colour space.
        QTest::newRow("jp2 without its codestream")
            << jp2Boxes(QByteArray(), enumeratedColour(16)) << false << true << QSize(0, 0) << 0
            << srgb << false << quint64(0);
        // A box length of 1 puts a 64-bit length after the type; 0 runs to the end.
        QTest::newRow("jp2, codestream box of 64-bit length")
            << Icns::hex("0000000C6A5020200D0A870A") + Icns::be32(1) + "jp2c" + Icns::be32(0)
                + Icns::be32(quint32(cs.size() + 16)) + cs
            << true << true << QSize(300, 200) << 3 << unspecified << false << quint64(1);
        // Here the signature is followed directly by the codestream box. The reader has to do
        // without the file type and header boxes, and the colour space stays unspecified.
        QTest::newRow("jp2, codestream box to the end")
            << Icns::hex("0000000C6A5020200D0A870A") + Icns::be32(0) + "jp2c" + cs << true << true
            << QSize(300, 200) << 3 << unspecified << false << quint64(1);
        // A length must cover at least the 8 bytes of length and type. Stepping on by 4 would land
        // inside the box, so the reader has to give up, though the signature has already marked
        // the stream as box format.
        QTest::newRow("jp2, box shorter than its header")
            << Icns::hex("0000000C6A5020200D0A870A") + Icns::be32(4) + "jp2c" + cs << false << true
            << QSize(0, 0) << 0 << unspecified << false << quint64(0);
        QTest::newRow("no signature") << Icns::bytes(64) << false << false << QSize(0, 0) << 0
                                      << unspecified << false << quint64(0);
    }
    void header()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, valid);
        QFETCH(bool, boxFormat);
        QFETCH(QSize, size);
        QFETCH(int, components);
        QFETCH(int, colourSpace);
        QFETCH(bool, palette);
        QFETCH(quint64, tiles);

        const Jpeg2000Header h = readJpeg2000Header(stream);
        QCOMPARE(h.valid, valid);
        QCOMPARE(h.boxFormat, boxFormat);
        QCOMPARE(int(h.colourSpace), colourSpace);
        QCOMPARE(h.hasPalette, palette);
        // A header that is not valid promises nothing about its size, components or tiles, so the
        // comparison ends here.
        if (!valid)
            return;
        QCOMPARE(QSize(int(h.width), int(h.height)), size);
        QCOMPARE(h.components, components);
        QCOMPARE(h.tileCount, tiles);
        // The valid rows all describe 8-bit components at full resolution, so these two need no
        // column.
        QCOMPARE(h.precision, 8);
        QVERIFY(!h.subsampled);
    }

#ifdef VORLIX_HAVE_OPENJPEG
    void decode_data()
    {
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("precision");
        // The format follows from the components and not from the precision: alpha gives ARGB32,
        // one component Grayscale8 and three RGB32, so 16-bit colour and 12-bit grey also end up
        // in 8 bits per channel.
        QTest::addColumn<int>("format");

        const int rgb = QImage::Format_RGB32, argb = QImage::Format_ARGB32,
                  grey = QImage::Format_Grayscale8;
        QTest::newRow("jp2 rgb") << true << QSize(16, 16) << 3 << 8 << rgb;
        QTest::newRow("jp2 rgba") << true << QSize(32, 32) << 4 << 8 << argb;
        QTest::newRow("jp2 grey") << true << QSize(16, 16) << 1 << 8 << grey;
        QTest::newRow("jp2 grey and alpha") << true << QSize(16, 16) << 2 << 8 << argb;
        QTest::newRow("jp2 rgb 16-bit") << true << QSize(16, 16) << 3 << 16 << rgb;
        QTest::newRow("jp2 grey 4-bit") << true << QSize(7, 5) << 1 << 4 << grey;
        QTest::newRow("j2k rgb") << false << QSize(16, 16) << 3 << 8 << rgb;
        QTest::newRow("j2k rgba odd size") << false << QSize(17, 9) << 4 << 8 << argb;
        QTest::newRow("j2k grey 12-bit") << false << QSize(5, 3) << 1 << 12 << grey;
        QTest::newRow("j2k rgb 1x1") << false << QSize(1, 1) << 3 << 8 << rgb;
        // Large enough for the codec's threads.
        QTest::newRow("jp2 rgba 256") << true << QSize(256, 256) << 4 << 8 << argb;
    }
    void decode()
    {
        QFETCH(bool, boxes);
        QFETCH(QSize, size);
        QFETCH(int, components);
        QFETCH(int, precision);
        QFETCH(int, format);

        Jpeg2000Encoder::Encoding e;
        e.boxes = boxes;
        e.width = size.width();
        e.height = size.height();
        e.components = components;
        e.precision = precision;
        // Two components are grey with alpha, so the colour space is grey for anything below
        // three.
        e.space = components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
        const QByteArray stream = Jpeg2000Encoder::encode(e);
        QVERIFY(!stream.isEmpty());

        // The block type is the same for sizes from 1 x 1 to 256 x 256, and no warning may come of
        // it: the picture's size is that of the stream, not of the slot.
        const ReadResult r = readPicture(Icns::root({ Icns::block("ic08", stream) }));
        // Compared before r.ok so that a failed decode shows the warning's text in the test log
        // instead of a bare false.
        QCOMPARE(r.warnings, QStringList());
        QVERIFY(r.ok);
        QCOMPARE(int(r.image.format()), format);
        COMPARE_PIXELS(r.image, expectedPicture(e.width, e.height, components, precision));
    }

    // A colour box with an ICC profile decodes like no colour box; the profile is the
    // picture's colour space where Qt reads it, and a profile it cannot read leaves
    // the picture without one. Channel definitions choose the alpha component.
    void colourAndChannelBoxes_data()
    {
        QTest::addColumn<int>("components");
        QTest::addColumn<QByteArray>("colour");
        QTest::addColumn<QByteArray>("channels");
        QTest::addColumn<QVector<int>>("order");
        QTest::addColumn<bool>("premultiplied");
        QTest::addColumn<QByteArray>("profile");

        const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
        const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        const QByteArray none;
        const QVector<int> inOrder { 0, 1, 2, 3 };
        // Builds a colour box with a profile: the method byte, two zero bytes, then the profile
        // itself. QByteArray(1, method) is one byte of that value, not a number in text.
        const auto icc = [](char method, const QByteArray &profile) {
            return box("colr", QByteArray(1, method) + Icns::hex("0000") + profile);
        };
        QTest::newRow("restricted ICC profile")
            << 4 << icc(2, srgb) << none << inOrder << false << srgb;
        QTest::newRow("any ICC profile, rgb") << 3 << icc(3, p3) << none << inOrder << false << p3;
        // A broken profile must cost the picture its colour space and nothing else: the pixels are
        // still compared and no warning is expected.
        QTest::newRow("one-byte profile")
            << 4 << icc(2, Icns::hex("00")) << none << inOrder << false << none;
        QTest::newRow("profile header without its signature")
            << 3 << icc(2, Icns::bytes(200)) << none << inOrder << false << none;
        // Channels listed out of order, each with its own association.
        QTest::newRow("channels listed out of order, ICC profile")
            << 4 << icc(2, srgb)
            << channelBox({ { 0, 0, 1 }, { 3, 1, 0 }, { 1, 0, 2 }, { 2, 0, 3 } }) << inOrder
            << false << srgb;
        // Each triple is component, type (0 colour, 1 opacity, 2 premultiplied opacity) and
        // association (1 to 3 for red, green and blue, 0 for the whole picture). Component 0 is
        // the opacity here and component 1 is red, which gives the order { 1, 2, 3, 0 }.
        QTest::newRow("alpha first")
            << 4 << enumeratedColour(16)
            << channelBox({ { 0, 1, 0 }, { 1, 0, 1 }, { 2, 0, 2 }, { 3, 0, 3 } })
            << QVector<int> { 1, 2, 3, 0 } << false << none;
        // Component 0 belongs to colour 3, blue, and component 2 to colour 1, red, so red is read
        // from component 2 and the order starts with 2, 1, 0.
        QTest::newRow("colours in reverse")
            << 4 << none << channelBox({ { 0, 0, 3 }, { 1, 0, 2 }, { 2, 0, 1 }, { 3, 1, 0 } })
            << QVector<int> { 2, 1, 0, 3 } << false << none;
        QTest::newRow("grey, alpha first")
            << 2 << enumeratedColour(17) << channelBox({ { 0, 1, 0 }, { 1, 0, 1 } })
            << QVector<int> { 1, 0 } << false << none;
        QTest::newRow("premultiplied alpha")
            << 4 << none << channelBox({ { 0, 0, 1 }, { 1, 0, 2 }, { 2, 0, 3 }, { 3, 2, 0 } })
            << inOrder << true << none;
        // Definitions that name no opacity leave the components in their order.
        QTest::newRow("no opacity named")
            << 4 << none << channelBox({ { 0, 0, 1 }, { 1, 0, 2 }, { 2, 0, 3 }, { 3, 0, 0 } })
            << inOrder << false << none;
    }
    void colourAndChannelBoxes()
    {
        QFETCH(int, components);
        QFETCH(QByteArray, colour);
        QFETCH(QByteArray, channels);
        QFETCH(QVector<int>, order);
        QFETCH(bool, premultiplied);
        QFETCH(QByteArray, profile);

        Jpeg2000Encoder::Encoding e;
        e.components = components;
        e.space = components < 3 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB;
        const QByteArray stream = withHeaderBoxes(Jpeg2000Encoder::encode(e), colour, channels);
        // Checked on its own, so that a mistake in rebuilding the boxes is not taken for one in
        // the decoder. A failed encoding also ends here, as it leaves nothing to rebuild.
        QVERIFY(readJpeg2000Header(stream).valid);

        const ReadResult r = readPicture(Icns::root({ Icns::block("ic08", stream) }));
        QCOMPARE(r.warnings, QStringList());
        QVERIFY(r.ok);
        QCOMPARE(r.image.format(), components == 3 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        QImage expected = expectedPicture(e.width, e.height, components, 8, order);
        // The encoder's samples stand for premultiplied colours in this row, while the plugin must
        // return straight ones, so the expected picture is divided by its alpha first.
        if (premultiplied) {
            for (int y = 0; y < expected.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(expected.scanLine(y));
                for (int x = 0; x < expected.width(); ++x) {
                    const int a = qAlpha(line[x]);
                    // The samples are a test pattern, so a colour may exceed its alpha, which real
                    // premultiplied data cannot; qMin keeps the result within 255. With alpha 100,
                    // a colour of 50 gives 127 and one of 200 gives 255. Alpha 0 gives black and
                    // avoids a division by zero.
                    const auto straight = [a](int c) { return a ? qMin(c, a) * 255 / a : 0; };
                    line[x] = qRgba(straight(qRed(line[x])), straight(qGreen(line[x])),
                        straight(qBlue(line[x])), a);
                }
            }
            // Division rounded either way: within one step.
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = r.image.pixel(x, y), b = expected.pixel(x, y);
                    // Alpha is not divided by anything, so it has to match exactly. A colour of 50
                    // under alpha 100 is 127.5, which may come back as 127 or 128.
                    QVERIFY(qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1
                        && qAbs(qBlue(a) - qBlue(b)) <= 1 && qAlpha(a) == qAlpha(b));
                }
        } else {
            COMPARE_PIXELS(r.image, expected);
        }
        // Works in both directions: an unreadable profile, an enumerated colour space or no colour
        // box at all must leave the picture without a colour space.
        QCOMPARE(r.image.colorSpace().isValid(), !profile.isEmpty());
        if (!profile.isEmpty())
            QCOMPARE(r.image.colorSpace().iccProfile(), profile);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("stream");

        Jpeg2000Encoder::Encoding subsampled;
        subsampled.boxes = false;
        subsampled.subsampling = 2;
        QTest::newRow("subsampled") << Jpeg2000Encoder::encode(subsampled);
        Jpeg2000Encoder::Encoding sycc;
        sycc.space = OPJ_CLRSPC_SYCC;
        QTest::newRow("sYCC") << Jpeg2000Encoder::encode(sycc);
        Jpeg2000Encoder::Encoding isSigned;
        isSigned.isSigned = true;
        QTest::newRow("signed samples") << Jpeg2000Encoder::encode(isSigned);
        Jpeg2000Encoder::Encoding grey;
        grey.boxes = false;
        grey.components = 1;
        // 30 bytes reach into the size marker but not to its end, so the stream is recognised by
        // its start and then fails.
        QTest::newRow("cut in its header") << Jpeg2000Encoder::encode(grey).left(30);
        // 1024 / 7 rounds up to 147 tiles each way, 21609 in total, announced by a header with
        // just 64 bytes behind it.
        QTest::newRow("thousands of tiles")
            << Icns::codestreamHeader(1024, 1024, 1, 7, 7) + Icns::bytes(64);
    }
    void refused()
    {
        QFETCH(QByteArray, stream);
        // An encoder that failed would return an empty stream, which would be refused as well and
        // let the row pass for the wrong reason.
        QVERIFY(stream.size() > 12);
        const ReadResult r = readPicture(Icns::root({ Icns::block("it32", stream) }));
        QVERIFY(!r.ok);
        QVERIFY(r.image.isNull());
        // The whole list is compared: one warning for the block, with its type, and nothing
        // besides.
        QCOMPARE(r.warnings, QStringList { compressedWarning("it32") });
    }

    // Why OpenJPEG failed is debug output of the plugin's category: silent by
    // default, there for whoever turns the category's debug messages on.
    void codecErrorsAsDebugOutput()
    {
        Jpeg2000Encoder::Encoding e;
        e.boxes = false;
        const QByteArray stream = Jpeg2000Encoder::encode(e);
        // A damaged marker in the main header.
        QByteArray damaged = stream;
        // Finds the coding style marker, FF 52, and overwrites its second byte. The size marker
        // before it stays whole, so the picture still gets as far as the codec.
        damaged[damaged.indexOf(QByteArray::fromHex("ff52")) + 1] = char(0x99);
        const QByteArray file = Icns::root({ Icns::block("ic07", damaged) });
        // A message handler is a plain function pointer, so the lambda below cannot capture
        // anything and reaches this list because it is static. Being static it also outlives the
        // call, hence the clear().
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                // The category name keeps out debug output from elsewhere; messages that do not
                // match are dropped while this handler is installed.
                if (type == QtDebugMsg && qstrcmp(context.category, "vorlix.icns") == 0)
                    messages.append(text);
            });
        // Makes a new handler for each call, so the second read decodes afresh. QVERIFY returns
        // from the lambda alone, so a failure in it does not skip the restoring steps below.
        const auto read = [&file] {
            BufferHandler h(file);
            QImage image;
            QVERIFY(!h.handler.read(&image));
        };
        read();
        QCOMPARE(messages, QStringList());
        QLoggingCategory::setFilterRules(QStringLiteral("vorlix.icns.debug=true"));
        read();
        // The filter and the message handler are global to the program and are put back before the
        // last checks, which may return early.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);
        QVERIFY(!messages.isEmpty());
        for (const QString &message : qAsConst(messages))
            QVERIFY2(message.startsWith(QLatin1String("OpenJPEG: ")), qPrintable(message));
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // A 1024 x 512 colour picture is 2 MiB in Qt: a Qt 6 program's allocation limit of
    // 1 MB refuses it, with Qt's own warning first, before the codec decodes anything.
    void qtAllocationLimit()
    {
        Jpeg2000Encoder::Encoding e;
        e.boxes = false;
        e.width = 1024;
        e.height = 512;
        const QByteArray stream = Jpeg2000Encoder::encode(e);
        QVERIFY(!stream.isEmpty());
        const QByteArray file = Icns::root({ Icns::block("ic10", stream) });
        {
            // 1024 * 512 * 4 bytes are exactly 2 MiB, so this also shows that a picture just at
            // the limit is let through. The braces end this limit before the next one is set.
            AllocationLimit limit(2);
            const ReadResult r = readPicture(file);
            QVERIFY(r.ok);
            QCOMPARE(r.image.size(), QSize(1024, 512));
        }
        AllocationLimit limit(1);
        const ReadResult r = readPicture(file);
        QVERIFY(!r.ok);
        QVERIFY(!r.warnings.isEmpty());
        // Just the first warning is fixed, as the plugin may add its own after Qt's.
        QCOMPARE(r.warnings.first(),
            QStringLiteral("QImageIOHandler: Rejecting image as it exceeds the current "
                           "allocation limit of 1 megabytes"));
    }
#endif
#endif
};

// No GUI application is needed, since QImage works without one, so the test runs without a
// display.
QTEST_GUILESS_MAIN(Jpeg2000Test)
#include "tst_jpeg2000.moc"
