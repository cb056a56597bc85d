// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Classification of one picture block into an IconEntry: the payload sniff, the split
// of the type code into group letter, depth and mask suffix, the geometry worked out
// from the payload length, and which of the two lists the entry is filed in.

#include "classify.h"
#include "handlersupport.h"
#include "icnsfixture.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The values are bits, tested with & in classify(): InBoth is 1 | 2, so an entry that is picture
// and mask at once is expected in both lists, and None expects both to stay empty.
enum Lists { None = 0, InIcons = 1, InMasks = 2, InBoth = 3 };

// Formats the expected warning from the same IcnsWarning string as the message constant, so a
// change of wording needs no change here. The caller passes the type code already escaped, as it
// should appear in the log.
QString noMatch(const QString &text)
{
    return QString::asprintf(IcnsWarning::TypeCodeMismatch, qPrintable(text));
}

QString unknownGroup(const QString &text)
{
    return QString::asprintf(IcnsWarning::UnknownGroup32, qPrintable(text));
}

// Turns an entry into one line of text, so that a failed QCOMPARE prints the differing fields
// instead of just reporting inequality. The codes go in as hex because they may hold zero bytes or
// bytes beyond ASCII. Each arg() fills the lowest placeholder left, so the calls must stay in the
// order of the numbers; group appears as a number, 78 for 'N'.
QString describe(const IconEntry &e)
{
    return QStringLiteral("%1 variant %2 group %3 %4x%5 depth %6 flags %7 format %8 length %9 "
                          "offset %10")
        .arg(QString::fromLatin1(osTypeBytes(e.ostype).toHex()))
        .arg(QString::fromLatin1(osTypeBytes(e.variant).toHex()))
        .arg(e.group)
        .arg(e.width)
        .arg(e.height)
        .arg(e.depth)
        .arg(e.flags)
        .arg(e.dataFormat)
        .arg(e.dataLength)
        .arg(e.dataOffset);
}

// Keeps the list's order and gives an empty QStringList for an empty list, which is what
// classify() compares against when it expects no entry.
QStringList describe(const QVector<IconEntry> &list)
{
    QStringList out;
    for (const IconEntry &e : list)
        out << describe(e);
    return out;
}

} // namespace

// Qt Test runs the private slots and takes the rows for a slot from the one with the same name
// plus _data. The addRow overloads stay outside the slots section, so they are not run as tests.
class ClassifyTest : public QObject
{
    Q_OBJECT

    void addRow(const char *name, const QByteArray &type, const QByteArray &device, quint32 length,
        uint group, uint width, uint height, uint depth, uint flags, uint format, int lists,
        const QStringList &warnings = {})
    {
        // The values must be streamed in the order and with the exact types of the columns set up
        // in classify_data(). Passing them through typed parameters takes care of the types: a
        // literal such as 'N' is a char and becomes the uint its column needs.
        QTest::newRow(name) << type << device << length << group << width << height << depth
                            << flags << format << lists << warnings;
    }
    // The usual case: the device holds exactly the payload, and the length field
    // counts it.
    void addRow(const char *name, const QByteArray &type, const QByteArray &payload, uint group,
        uint width, uint height, uint depth, uint flags, uint format, int lists,
        const QStringList &warnings = {})
    {
        // The length field counts the block's 8-byte header too: a payload of 128 bytes gives 136,
        // and classify() takes the 8 off again. The overloads are told apart by the extra number
        // after the device bytes.
        addRow(name, type, payload, quint32(payload.size() + 8), group, width, height, depth, flags,
            format, lists, warnings);
    }

private slots:
    void classify_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("device"); // payload first, then whatever follows it
        QTest::addColumn<quint32>("length"); // the block's length field
        QTest::addColumn<uint>("group");
        QTest::addColumn<uint>("width");
        QTest::addColumn<uint>("height");
        QTest::addColumn<uint>("depth");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<uint>("format");
        // Holds a combination of the Lists bits, streamed as a plain int.
        QTest::addColumn<int>("lists");
        QTest::addColumn<QStringList>("warnings");

        using Icns::bytes;
        const uint raw = IconEntry::FormatRaw, rle = IconEntry::FormatRle24;
        const uint png = IconEntry::FormatPng, jp2 = IconEntry::FormatJpeg2000;
        const uint unknown = IconEntry::FormatUnknown;
        // Rows with this stream expect width, height and depth 0: classification recognises the
        // format by its signature and leaves the picture's size open, whatever the type code
        // suggests.
        const QByteArray pngStream = Icns::png(16, 16);

        // The classic and modern types: nothing here comes from a table of type codes,
        // everything follows from the code's letters and digits and the payload length.
        addRow("ICON 128", "ICON", bytes(128), 'N', 32, 32, 1, 1, raw, InIcons);
        // 32x32 at one bit is 1024 bits, or 128 bytes. 256 bytes make 2048 pixels, which is no
        // square, but half of them is 32x32, so the payload is a picture followed by its mask:
        // flags 3 and both lists.
        addRow("ICN# 256", "ICN#", bytes(256), 'N', 32, 32, 1, 3, raw, InBoth);
        // The mini group is not square: 16x12 at one bit is 24 bytes, and 48 bytes hold picture
        // and mask.
        addRow("icm# 48", "icm#", bytes(48), 'm', 16, 12, 1, 3, raw, InBoth);
        addRow("icm4 96", "icm4", bytes(96), 'm', 16, 12, 4, 1, raw, InIcons);
        addRow("icm8 192", "icm8", bytes(192), 'm', 16, 12, 8, 1, raw, InIcons);
        addRow("ics# 64", "ics#", bytes(64), 's', 16, 16, 1, 3, raw, InBoth);
        addRow("ics4 128", "ics4", bytes(128), 's', 16, 16, 4, 1, raw, InIcons);
        addRow("ics8 256", "ics8", bytes(256), 's', 16, 16, 8, 1, raw, InIcons);
        // The side of 16 comes from the group letter. Uncompressed pixels would take 16 * 16 * 4 =
        // 1024 bytes, so 700 bytes must be run-length coded.
        addRow("is32 700", "is32", bytes(700), 's', 16, 16, 32, 1, rle, InIcons);
        addRow("s8mk 256", "s8mk", bytes(256), 's', 16, 16, 8, 2, raw, InMasks);
        addRow("icl4 512", "icl4", bytes(512), 'l', 32, 32, 4, 1, raw, InIcons);
        addRow("icl8 1024", "icl8", bytes(1024), 'l', 32, 32, 8, 1, raw, InIcons);
        addRow("il32 2500", "il32", bytes(2500), 'l', 32, 32, 32, 1, rle, InIcons);
        addRow("l8mk 1024", "l8mk", bytes(1024), 'l', 32, 32, 8, 2, raw, InMasks);
        addRow("ich# 576", "ich#", bytes(576), 'h', 48, 48, 1, 3, raw, InBoth);
        addRow("ich4 1152", "ich4", bytes(1152), 'h', 48, 48, 4, 1, raw, InIcons);
        addRow("ich8 2304", "ich8", bytes(2304), 'h', 48, 48, 8, 1, raw, InIcons);
        addRow("ih32 5000", "ih32", bytes(5000), 'h', 48, 48, 32, 1, rle, InIcons);
        addRow("h8mk 2304", "h8mk", bytes(2304), 'h', 48, 48, 8, 2, raw, InMasks);
        addRow("it32 20000", "it32", bytes(20000), 't', 128, 128, 32, 1, rle, InIcons);
        addRow("t8mk 16384", "t8mk", bytes(16384), 't', 128, 128, 8, 2, raw, InMasks);
        addRow("icp4 png", "icp4", pngStream, 'p', 0, 0, 0, 1, png, InIcons);
        addRow("ic07 png", "ic07", pngStream, 'c', 0, 0, 0, 1, png, InIcons);
        addRow("ic10 jpeg 2000", "ic10", Icns::jp2(), 'c', 0, 0, 0, 1, jp2, InIcons);
        addRow("ic04 png", "ic04", pngStream, 'c', 0, 0, 0, 1, png, InIcons);
        // The same code as the PNG row above, now judged by length: the digits 04 give 4 bits a
        // pixel, 1024 bytes make 2048 pixels, and half of that is 32x32, hence picture and mask.
        addRow("ic04 1024 bytes", "ic04", bytes(1024), 'c', 32, 32, 4, 3, raw, InBoth);
        // 600 bytes at 4 bits are 1200 pixels. Neither 1200 nor its half, 600, is a square, so no
        // geometry fits and the block is filed nowhere, without a warning.
        addRow("ic04 600 bytes", "ic04", bytes(600), 'c', 0, 0, 4, 0, unknown, None);

        // ARGB payloads: the side comes from the type code, the length plays no part.
        const uint argb = IconEntry::FormatArgb;
        const QByteArray argbData = "ARGB" + bytes(100);
        addRow("ic04 argb", "ic04", argbData, 'c', 16, 16, 32, 1, argb, InIcons);
        addRow("ic05 argb", "ic05", argbData, 'c', 32, 32, 32, 1, argb, InIcons);
        addRow("icsb argb", "icsb", argbData, 'b', 18, 18, 32, 1, argb, InIcons);
        addRow("icsB argb", "icsB", argbData, 'B', 36, 36, 32, 1, argb, InIcons);
        addRow("sb24 argb", "sb24", argbData, 'b', 24, 24, 32, 1, argb, InIcons);
        addRow("SB24 argb", "SB24", argbData, 'B', 48, 48, 32, 1, argb, InIcons);
        // Same code and payload length as the 1024-byte row further up, which is 32x32 at depth 4.
        // The signature takes precedence over the length and gives 16x16 at depth 32.
        addRow("ic04 argb of 1024 bytes", "ic04", "ARGB" + bytes(1020), 'c', 16, 16, 32, 1, argb,
            InIcons);
        addRow("ic04 argb signature alone", "ic04", QByteArray("ARGB"), 'c', 16, 16, 32, 1, argb,
            InIcons);
        // The signature is recognised but the code has no known side, so the block is dropped with
        // a warning of its own rather than measured by its length.
        addRow("ic07 argb: unknown size", "ic07", argbData, 'c', 0, 0, 0, 0, unknown, None,
            { QString::asprintf(IcnsWarning::ArgbUnknownSize, "ic07") });
        // The pattern is checked ahead of the ARGB size: the one warning expected is the mismatch,
        // not the unknown size.
        addRow("argb under a code outside the pattern", "i123", argbData, 0, 0, 0, 0, 0, unknown,
            None, { noMatch("i123") });
        addRow("argb in lower case is pixel data", "ic04", "argb" + bytes(1020), 'c', 32, 32, 4, 3,
            raw, InBoth);
        // A bare JPEG 2000 codestream: start of codestream, then the size marker.
        addRow("it32 codestream", "it32", Icns::hex("FF4FFF51") + bytes(60), 't', 0, 0, 0, 1, jp2,
            InIcons);
        // The payload is 4 + 252 = 256 bytes, the length of a valid ICN# picture with mask, so
        // this row shows that the signature wins over a fitting length. The row after it differs
        // in the fourth byte alone and falls back to pixel data.
        addRow("ICN# codestream", "ICN#", Icns::hex("FF4FFF51") + bytes(252), 'N', 0, 0, 0, 1, jp2,
            InIcons);
        addRow("start of codestream alone is pixel data", "ICN#",
            Icns::hex("FF4FFF52") + bytes(252), 'N', 32, 32, 1, 3, raw, InBoth);

        // The payload length decides, not the mask suffix.
        addRow(
            "ICN# 128: one picture, a mask", "ICN#", bytes(128), 'N', 32, 32, 1, 2, raw, InMasks);
        // 24 bytes hold the picture but no mask. The mini group keeps flags 1 despite the #
        // suffix, unlike ICN# above, where a single picture under that suffix is filed as a mask.
        addRow("icm# 24: mini without mask", "icm#", bytes(24), 'm', 16, 12, 1, 1, raw, InIcons);
        addRow("ICN# holding png", "ICN#", pngStream, 'N', 0, 0, 0, 1, png, InIcons);
        // An empty payload is still filed, with size 0x0, because the length field of 8 is valid.
        addRow("ICON empty", "ICON", QByteArray(), 'N', 0, 0, 1, 1, raw, InIcons);
        addRow("s8mk empty", "s8mk", QByteArray(), 's', 0, 0, 8, 2, raw, InMasks);
        // A length field below 8 makes the unsigned payload length wrap: 0 - 8 is 4294967288. No
        // square fits that, so ICON is not filed, while the mini rows below keep their fixed 16x12
        // and are filed.
        addRow("ICON length 0", "ICON", bytes(64), 0u, 'N', 0, 0, 1, 0, unknown, None);
        addRow("icm# length 0", "icm#", bytes(64), 0u, 'm', 16, 12, 1, 1, raw, InIcons);
        addRow("icm# length 5", "icm#", bytes(64), 5u, 'm', 16, 12, 1, 1, raw, InIcons);
        // The 32-bit codes of a known group keep their side: uncompressed only at exactly
        // four bytes a pixel, run-length coded at any other length, also one that makes
        // another whole square.
        addRow("is32 1024", "is32", bytes(1024), 's', 16, 16, 32, 1, raw, InIcons);
        addRow("it32 65536", "it32", bytes(65536), 't', 128, 128, 32, 1, raw, InIcons);
        addRow("ih32 9216", "ih32", bytes(9216), 'h', 48, 48, 32, 1, raw, InIcons);
        // 16384 bytes would be exactly 64x64 at four bytes a pixel. The group's side of 128
        // stands, and since 128 * 128 * 4 is 65536, the data counts as run-length coded.
        addRow("it32 16384", "it32", bytes(16384), 't', 128, 128, 32, 1, rle, InIcons);
        addRow("il32 2048", "il32", bytes(2048), 'l', 32, 32, 32, 1, rle, InIcons);
        addRow("is32 256", "is32", bytes(256), 's', 16, 16, 32, 1, rle, InIcons);
        addRow("xt32: a letter before the group", "xt32", bytes(16384), 't', 128, 128, 32, 1, rle,
            InIcons);
        // Without a fixed side (another group, or a mask suffix) the length decides.
        addRow("ic32 2048", "ic32", bytes(2048), 'c', 16, 16, 32, 3, raw, InBoth);
        // 16384 bytes at 32 bits are 4096 pixels, or 64x64. The mask suffix switches off the side
        // of 128 that the letter t would give, and a single picture with a suffix is a mask.
        addRow("t32# 16384", "t32#", bytes(16384), 't', 64, 64, 32, 2, raw, InMasks);
        addRow("im32: mini before 32-bit", "im32", bytes(700), 'm', 16, 12, 32, 1, raw, InIcons);
        addRow("ic32: unknown group", "ic32", bytes(700), 'c', 0, 0, 32, 1, rle, InIcons,
            { unknownGroup("ic32") });
        addRow("x|32: the bar counts as a letter", "x|32", bytes(700), '|', 0, 0, 32, 1, rle,
            InIcons, { unknownGroup("x|32") });
        // The depth is really taken as 7 bits: 14336 * 8 / 7 = 16384 pixels, which is 128x128.
        addRow("ic07 14336 raw: digits at face value", "ic07", bytes(14336), 'c', 128, 128, 7, 1,
            raw, InIcons);

        // Type-code texts.
        addRow("TOC  does not match", "TOC ", bytes(128), 0, 0, 0, 0, 0, unknown, None,
            { noMatch("TOC ") });
        addRow(
            "three digits", "i123", bytes(128), 0, 0, 0, 0, 0, unknown, None, { noMatch("i123") });
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // in one piece, the 8 would become part of the escape.
        const QByteArray highByte("ic\xe9"
                                  "8");
        // Bytes outside printable ASCII are logged as \xNN, never raw.
        addRow("byte above 127", highByte, bytes(128), 0, 0, 0, 0, 0, unknown, None,
            { noMatch("ic\\xe98") });
        addRow("control bytes", "\x1b[2J", bytes(128), 0, 0, 0, 0, 0, unknown, None,
            { noMatch("\\x1b[2J") });
        // The explicit size of 4 keeps the bytes after the zero, which a plain C string would
        // lose. The type code's text ends at the first zero, so the log shows the first byte
        // alone.
        addRow("control byte before a zero", QByteArray("\x7f\0cs", 4), bytes(128), 0, 0, 0, 0, 0,
            unknown, None, { noMatch("\\x7f") });
        addRow("first byte zero", QByteArray("\0cs8", 4), bytes(128), 0, 0, 0, 0, 0, unknown, None,
            { noMatch(QString()) });
        // The text is "ic": the last letter is the group and the depth defaults to 1, so 128 bytes
        // are 1024 pixels, or 32x32.
        addRow(
            "ic then zeros", QByteArray("ic\0\0", 4), bytes(128), 'c', 32, 32, 1, 1, raw, InIcons);
        addRow("i then zero then letters", QByteArray("i\0cs", 4), bytes(128), 'i', 32, 32, 1, 1,
            raw, InIcons);
        // A written depth of 0 counts as 1: 32 bytes are 256 pixels, or 16x16.
        addRow("digit 0", "ics0", bytes(32), 's', 16, 16, 1, 1, raw, InIcons);
        addRow("digits 00", "ic00", bytes(128), 'c', 32, 32, 1, 1, raw, InIcons);

        // The sniff looks at the device, not at the payload alone.
        const QByteArray signature = Icns::hex("89504E470D0A1A0A0000000D");
        // The length field of 12 leaves a payload of 4 bytes, half of the PNG signature. The match
        // needs bytes beyond the payload, yet the entry's data length stays 4.
        addRow("sniff runs past a 4-byte payload", "ICN#", signature + bytes(20), 12u, 'N', 0, 0, 0,
            1, png, InIcons);
        addRow("jpeg 2000 sniff runs past an empty payload", "ics#", Icns::jp2(0), 8u, 's', 0, 0, 0,
            1, jp2, InIcons);
        // Seven of the eight signature bytes are on the device, so no format is recognised. The
        // length field claims 256 bytes that are not there, and the block is still classified by
        // code and length.
        addRow("signature cut by the device end", "ICN#", signature.left(7), 264u, 'N', 32, 32, 1,
            3, raw, InBoth);
        // The eight signature bytes make a PNG stream whatever chunk comes first.
        addRow("png signature with another first chunk", "ICN#",
            Icns::hex("89504E470D0A1A0A0000000E") + bytes(244), 'N', 0, 0, 0, 1, png, InIcons);
    }

    void classify()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, device);
        QFETCH(quint32, length);
        QFETCH(uint, group);
        QFETCH(uint, width);
        QFETCH(uint, height);
        QFETCH(uint, depth);
        QFETCH(uint, flags);
        QFETCH(uint, format);
        QFETCH(int, lists);
        QFETCH(QStringList, warnings);

        QBuffer buffer;
        buffer.setData(device);
        buffer.open(QIODevice::ReadOnly);
        IconIndex index;
        // Must be in place before the call below, since it collects warnings only while it lives.
        MessageLog log;
        const BlockHeader header { osTypeFromBytes(type), length };
        // The result is true even for rows that file nothing: an unusable block is skipped, and
        // false is left for a device that fails, as payloadAwayFromDevicePosition() shows.
        QVERIFY(indexPictureBlock(&buffer, buffer.size(), header, 0, 0, &index));
        QCOMPARE(log.warnings(), warnings);
        // The sniff has to peek, not read: the device stays at the payload's start.
        QCOMPARE(buffer.pos(), qint64(0));

        // The variant is not set here, so its default must equal the 0 passed to the call for the
        // texts to match.
        IconEntry expected;
        expected.ostype = osTypeFromBytes(type);
        expected.group = group;
        expected.width = width;
        expected.height = height;
        expected.depth = depth;
        expected.flags = flags;
        expected.dataFormat = IconEntry::DataFormat(format);
        // Unsigned on purpose of the rows with a length field below 8: the expected value wraps
        // just as the entry's does.
        expected.dataLength = length - 8;
        expected.dataOffset = 0;
        const QStringList one { describe(expected) };
        // One text serves both lists, so an entry filed twice must be identical in each. A None
        // row expects both to be empty, and its size and depth columns then take no part.
        QCOMPARE(describe(index.icons), (lists & InIcons) ? one : QStringList());
        QCOMPARE(describe(index.masks), (lists & InMasks) ? one : QStringList());
    }

    // Entries append in call order, each with its own variant and position.
    void appendsInOrder()
    {
        // Three payloads back to back, at offsets 0, 64 and 320. The length fields below are 72,
        // 264 and 264, each 8 more than its payload.
        const QByteArray device = Icns::bytes(64) + Icns::bytes(256) + Icns::bytes(256);
        CountingBuffer buffer(device);
        IconIndex index;
        QVERIFY(indexPictureBlock(&buffer, buffer.size(), { osType("ics#"), 72 }, 0, 0, &index));
        // Puts the device at the next payload, since indexing leaves it where it was.
        buffer.seek(64);
        QVERIFY(indexPictureBlock(
            &buffer, buffer.size(), { osType("s8mk"), 264 }, 64, osType("tile"), &index));
        buffer.seek(320);
        QVERIFY(indexPictureBlock(
            &buffer, buffer.size(), { osType("ICN#"), 264 }, 320, osType("odrp"), &index));

        // Const references make operator[] the const overload, which does not detach the shared
        // list data.
        const auto &icons = index.icons;
        const auto &masks = index.masks;
        QCOMPARE(icons.size(), 2);
        // ics# and ICN# each hold picture and mask and land in both lists; s8mk is a mask alone,
        // hence two icons and three masks.
        QCOMPARE(masks.size(), 3);
        QCOMPARE(icons[0].ostype, osType("ics#"));
        QCOMPARE(icons[1].ostype, osType("ICN#"));
        QCOMPARE(icons[1].variant, osType("odrp"));
        QCOMPARE(icons[1].dataOffset, qint64(320));
        QCOMPARE(masks[0].ostype, osType("ics#"));
        QCOMPARE(masks[1].ostype, osType("s8mk"));
        QCOMPARE(masks[1].variant, osType("tile"));
        QCOMPARE(masks[1].dataOffset, qint64(64));
        QCOMPARE(masks[2], icons[1]);
    }

    // A table-of-contents entry describes a payload away from where the scan reads:
    // the device is moved there for the sniff and put back. A block at the reading
    // position needs no seek at all.
    void payloadAwayFromDevicePosition_data()
    {
        QTest::addColumn<qint64>("devicePosition");
        QTest::addColumn<qint64>("payloadPosition");
        QTest::addColumn<qint64>("refuse"); // the one position the device will not seek to
        QTest::addColumn<bool>("result");
        // Counts the seeks made by the call under test; a refused seek counts as well.
        QTest::addColumn<int>("seeks");
        QTest::addColumn<uint>("format"); // of the entry, or FormatUnknown for none
        QTest::addColumn<qint64>("positionAfter");

        // Held as uint because these rows are streamed directly, and the type must match the
        // format column.
        const uint png = IconEntry::FormatPng, raw = IconEntry::FormatRaw;
        const uint none = IconEntry::FormatUnknown;
        QTest::newRow("toc entry: there and back")
            << 16LL << 40LL << -1LL << true << 2 << png << 16LL;
        QTest::newRow("at the reading position")
            << 40LL << 40LL << -1LL << true << 0 << png << 40LL;
        QTest::newRow("before the reading position")
            << 100LL << 40LL << -1LL << true << 2 << png << 100LL;
        // Past the device's end nothing can be peeked; the device is not moved and the
        // block is classified by its type code and length alone.
        QTest::newRow("past the device end") << 16LL << 5000LL << -1LL << true << 0 << raw << 16LL;
        QTest::newRow("seek there refused") << 16LL << 40LL << 40LL << false << 1 << none << 16LL;
        // The seek to 40 works and the one back to 16 fails, so the device is left at 40. The call
        // then reports failure and files nothing, though the payload could be peeked.
        QTest::newRow("seek back refused") << 16LL << 40LL << 16LL << false << 2 << none << 40LL;
    }

    void payloadAwayFromDevicePosition()
    {
        QFETCH(qint64, devicePosition);
        QFETCH(qint64, payloadPosition);
        QFETCH(qint64, refuse);
        QFETCH(bool, result);
        QFETCH(int, seeks);
        QFETCH(uint, format);
        QFETCH(qint64, positionAfter);

        const QByteArray pngStream = Icns::png(8, 8);
        const QByteArray device = Icns::bytes(40) + pngStream + Icns::bytes(100);
        CountingBuffer buffer(device);
        IconIndex index;
        QVERIFY(buffer.seek(devicePosition));
        // The positioning seek above was counted too, so the counter starts afresh here. The
        // refusal is set only afterwards, because in the last row the refused position, 16, is the
        // starting position itself.
        buffer.seeks = 0;
        buffer.refused = refuse;

        MessageLog log;
        // 264 stands for 256 payload bytes, a valid ICN# picture with mask. That is why the row
        // past the device's end still expects a raw entry.
        const BlockHeader header { osType("ICN#"), 264 };
        QCOMPARE(indexPictureBlock(
                     &buffer, buffer.size(), header, payloadPosition, osType("tile"), &index),
            result);
        QCOMPARE(buffer.seeks, seeks);
        QCOMPARE(buffer.pos(), positionAfter);
        QCOMPARE(log.warnings(), QStringList());

        const auto &icons = index.icons;
        if (format == IconEntry::FormatUnknown) {
            QVERIFY(icons.isEmpty());
            QVERIFY(index.masks.isEmpty());
            return;
        }
        QCOMPARE(icons.size(), 1);
        QCOMPARE(icons[0].dataFormat, format);
        QCOMPARE(icons[0].dataOffset, payloadPosition);
        QCOMPARE(icons[0].variant, osType("tile"));
        // The length comes from the block header, not from the size of the PNG stream found there.
        QCOMPARE(icons[0].dataLength, 256u);
    }

    // The type code is split without a regular expression; the split is the one the
    // pattern gives, for every text of up to four characters over letters, the bar,
    // the suffix characters, digits, a blank and Latin-1 characters beyond ASCII.
    void typeCodeSplitMatchesThePattern()
    {
        // Inside the brackets the bar is a literal character. The first part is greedy but must
        // leave one letter, so the group is the last letter of the run: "amk" has group k and no
        // mask, while "a0mk" has group a, depth 0 and mask "mk".
        const QRegularExpression pattern(
            QStringLiteral("^(?<junk>[a-z|A-Z]{0,4})(?<group>[a-z|A-Z]{1})(?<depth>[\\d]{0,2})(?<"
                           "mask>[#mk]{0,2})$"));
        // The last two are an accented letter and a superscript two, which must count neither as a
        // letter nor as a digit. Eleven characters in texts of up to four give 1 + 11 + 121 + 1331
        // + 14641 = 16105 cases.
        const QByteArray alphabet("amkZ|#07 \xe9\xb2");
        QVector<QByteArray> texts { QByteArray() };
        for (int length = 1; length <= 4; ++length) {
            // Iterates over a copy because the loop appends to texts. Extending just the texts of
            // the previous length keeps each combination from being added twice.
            const QVector<QByteArray> shorter = texts;
            for (const QByteArray &t : shorter)
                if (t.size() == length - 1)
                    for (char c : alphabet)
                        texts.append(t + c);
        }
        for (const QByteArray &text : texts) {
            // Shorter texts are filled up with zero bytes to the four a type code has; the split
            // must end the text at the first of them.
            const QByteArray code = text + QByteArray(4 - text.size(), '\0');
            const TypeCodeParts parts = splitTypeCode(osTypeFromBytes(code));
            const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
            // The text is reported as hex because it may hold bytes that do not print.
            QVERIFY2(parts.matched == match.hasMatch(), text.toHex().constData());
            if (!parts.matched)
                continue;
            const QString depth = match.captured(QStringLiteral("depth"));
            QCOMPARE(parts.group, quint32(match.captured(QStringLiteral("group")).at(0).unicode()));
            QCOMPARE(parts.hasDepth, !depth.isEmpty());
            // An absent depth converts to 0, the same as a written 0, so hasDepth is what tells
            // the two apart. Leading zeros are plain decimal: "07" is 7.
            QCOMPARE(parts.depth, depth.toUInt());
            QCOMPARE(parts.hasMask, !match.captured(QStringLiteral("mask")).isEmpty());
        }
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(ClassifyTest)
#include "tst_classify.moc"
