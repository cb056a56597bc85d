// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Every picture of the real-world files, read through Qt's image reader with the
// plugin from the build tree. The files are read where they lie. scripts/test.sh runs
// this test under Qt 5 with VORLIX_SAVE_PNG=1, which keeps every picture as a PNG
// file, and then under Qt 6 with VORLIX_REFERENCE_PNG_DIR naming those files: the Qt 6
// build must give the very same pixels.

#include "buildconfig.h"
#include "handlersupport.h"
#include "jpeg2000.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Joins a bare file name to the corpus folder. The same bare name serves as the key into pngs and
// as the test row's tag, so full paths stay out of both.
QString corpusFile(const QString &name)
{
    return corpusDir() + QLatin1Char('/') + name;
}

// The payload positions of the PNG blocks of each file, as the corpus inventory
// lists them (block offset + its 8 header bytes).
QHash<QString, QSet<qint64>> pngPayloads()
{
    // Maps a file name to the set of its PNG payload offsets. A set suits the one question asked
    // of it, whether a given offset is listed.
    QHash<QString, QSet<qint64>> out;
    QFile file(corpusFile("inventory.json"));
    // An inventory that cannot be opened gives an empty hash, which initTestCase() turns into a
    // failure.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Malformed JSON gives a null document and so an empty array. The result is then the same
    // empty hash as for an unreadable file.
    const QJsonArray files = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &f : files) {
        const QJsonObject entry = f.toObject();
        // operator[] makes the entry even when the file has no PNG block, so each listed file gets
        // a key, perhaps with an empty set. The reference stays good because nothing else is
        // inserted into the hash while it is in use.
        QSet<qint64> &set = out[entry.value("file").toString()];
        for (const QJsonValue &b : entry.value("blocks").toArray()) {
            const QJsonObject block = b.toObject();
            // JSON numbers are doubles, which hold file offsets exactly up to 2^53. A block at
            // offset 100 has its payload at 108, the form in which IconEntry::dataOffset is
            // compared later.
            if (block.value("kind").toString() == "png")
                set.insert(qint64(block.value("offset").toDouble()) + 8);
        }
    }
    return out;
}

// The index entries of a file, made by a handler of its own over the same file.
QVector<IconEntry> indexOf(const QString &path)
{
    // A separate QFile keeps this scan from moving the device of any QImageReader that has the
    // same file open.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    IconIndex index;
    // The scan's result is not looked at here. A scan that lists too little shows up in the
    // callers, which check the number of entries or of streams found.
    scanIcns(&file, &index);
    // The entries hold offsets and lengths, not payload bytes, so they stay useful after the file
    // closes. bytesAt() fetches the bytes when a test needs them.
    return index.icons;
}

// Reads a slice of the file afresh, apart from the handler under test, so that a picture can be
// checked against the raw payload. A failed open or seek gives an empty array.
QByteArray bytesAt(const QString &path, qint64 offset, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    // QFile::read() returns fewer bytes than asked for at the end of the file, and no error is
    // raised here. The callers notice through a header that is not valid, differing pixels or a
    // colour box that is not found.
    return file.read(length);
}

QString jp2Warning(const QByteArray &type)
{
    // The warning constant is a printf format. It takes two strings in this order: the payload
    // kind, then the type code.
    return QString::asprintf(IcnsWarning::Undecodable, "jp2", type.constData());
}

bool savingPngs()
{
    // Only the exact value "1" switches saving on. An unset variable, "0" or "yes" leaves it off.
    return qgetenv("VORLIX_SAVE_PNG") == "1";
}

// Pictures saved by a run of another build (VORLIX_SAVE_PNG=1 there): the test script
// points the Qt 6 build at the Qt 5 build's, so that both must give the same pixels.
QString referenceDir()
{
    // Empty when the variable is unset, which everyPicture() takes as having nothing to compare
    // with.
    return qEnvironmentVariable("VORLIX_REFERENCE_PNG_DIR");
}

} // namespace

// Checks decoding in three ways: every picture of every file against its payload, chosen pixels
// against values worked out by hand, and colour spaces against stored ICC profiles. Qt Test runs
// initTestCase() first and calls each "_data" function before the test it feeds. The tests share
// only pngs, filled once and then read, so each of them can be run alone. They pair the reader's
// picture number with the same position in indexOf(), so both must list pictures in the same
// order.
class CorpusDecodeTest : public QObject
{
    Q_OBJECT

    QHash<QString, QSet<qint64>> pngs;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, so a checkout without the corpus
        // does not fail.
        if (!haveCorpus())
            QSKIP("no corpus folder");
        // Must come before the first QImageReader is made, or the tests could read through another
        // installed plugin or find none.
        usePluginFromBuildTree();
        pngs = pngPayloads();
        // Without this check an unreadable inventory would show up later as a confusing failure on
        // each PNG picture.
        QVERIFY(!pngs.isEmpty());
        // mkpath() also succeeds when the folder is already there, so repeated runs work.
        // QImage::save() would not create the folder itself.
        if (savingPngs())
            QVERIFY(QDir().mkpath(QStringLiteral(VORLIX_TEST_OUTPUT_DIR)));
    }

    void everyPicture_data()
    {
        QTest::addColumn<QString>("name");
        // The number of pictures the reader must report; 0 sends the row down a separate path in
        // everyPicture().
        QTest::addColumn<int>("pictures");
        // For a file without a picture to read: the warnings of a read.
        QTest::addColumn<QStringList>("readWarnings");

        // The list is compared in order: the warning about the incomplete file comes first, then
        // the one that it was not parsed.
        const QStringList incomplete { IcnsWarning::FileIncomplete, IcnsWarning::NotParsed };
        // Each value is a picture count and the warnings of a failed read. The warnings are looked
        // at only where the count is 0; files with pictures have theirs checked picture by
        // picture.
        const QHash<QString, QPair<int, QStringList>> expected {
            { "classic-basiliskii-2008.icns", { 3, {} } },
            { "classic-ih32only-rbsplitview.icns", { 2, {} } },
            { "classic-it32only-transmission-doc.icns", { 1, {} } },
            { "classic-leadingLiteral-libreoffice-calc.icns", { 4, {} } },
            { "classic-nv-soviet.icns", { 13, {} } },
            { "classic-python-idle.icns", { 7, {} } },
            { "classic-transmission-2007.icns", { 13, {} } },
            // Run-length colour under "icp4"/"icp5": no length rule fits these codes,
            // so only their masks are indexed.
            { "fixture-icnsutil-icp4-rgb.icns", { 0, {} } },
            { "fixture-icnsutil-icp4rgb.icns", { 0, {} } },
            { "fixture-icnsutil-icsB-argb.icns", { 1, {} } },
            { "fixture-icnsutil-is32-png.icns", { 1, {} } },
            { "fixture-icnsutil-it32-j2k.icns", { 1, {} } },
            { "fixture-icnsutil-sb24-png.icns", { 1, {} } },
            { "fixture-rustIcns-ICON.icns", { 1, {} } },
            { "fixture-rustIcns-ic12-jp2.icns", { 1, {} } },
            { "fixture-rustIcns-icm4.icns", { 2, {} } },
            { "fixture-rustIcns-icm8.icns", { 2, {} } },
            { "jp2-brokenIcc-seamonkey.icns", { 7, {} } },
            { "jp2-flycut-2011.icns", { 9, {} } },
            { "jp2-icc-wireshark.icns", { 10, {} } },
            { "jp2-nv-2011.icns", { 15, {} } },
            { "jp2-openinterminal-ic09only.icns", { 1, {} } },
            { "jp2-pillow3.icns", { 8, {} } },
            { "jp2-tk-2012.icns", { 5, {} } },
            { "modern-alephone-2011.icns", { 5, {} } },
            { "modern-argb-kitty.icns", { 4, {} } },
            { "modern-argb-transmission-2020.icns", { 10, {} } },
            { "modern-basiliskii-2020.icns", { 10, {} } },
            { "modern-doughnut-2017.icns", { 9, {} } },
            { "modern-dupTypes-electron.icns", { 7, {} } },
            { "modern-icp4-tauri.icns", { 10, {} } },
            { "modern-pillow2.icns", { 5, {} } },
            { "modern-sparkle-autoupdate.icns", { 4, {} } },
            { "odd-actoolNested-tauri.icns", { 10, {} } },
            // An AppleSingle wrapper: no ICNS root at the start.
            { "odd-appleSingle-alephone.icns",
                { 0, { QString::asprintf(IcnsWarning::TypeCodeMismatch, "") } } },
            // The root's length runs past the end of the file.
            { "odd-crlf-python-IDLE.icns", { 0, incomplete } },
            { "odd-crlf-tk-wish.icns", { 0, incomplete } },
            { "odd-darkVariant-openinterminal.icns", { 2, {} } },
            { "odd-maskFirst-transmission-2021.icns", { 10, {} } },
            { "odd-truncated-pillow-oom.icns", { 0, incomplete } },
            { "variant-odrp-python-BuildApplet.icns", { 26, {} } },
        };
        // Rows are made from the sorted folder listing, not from the hash, whose order is not
        // fixed.
        const QStringList names
            = QDir(corpusDir()).entryList({ "*.icns" }, QDir::Files, QDir::Name);
        // Equal sizes here and the contains() check in the loop together prove that the folder and
        // the table name the same files. A file added to the corpus without a row, or removed from
        // it, fails before the test has its full set of rows.
        QCOMPARE(names.size(), expected.size());
        for (const QString &name : names) {
            QVERIFY2(expected.contains(name), qPrintable(name));
            QTest::newRow(qPrintable(name))
                << name << expected.value(name).first << expected.value(name).second;
        }
    }

    // Reads one file through QImageReader and sets each picture against the index entry at the
    // same position. The entry's data format decides what counts as the right answer: the stream's
    // own header, Qt's PNG decoder or the size in the index.
    void everyPicture()
    {
        QFETCH(QString, name);
        QFETCH(int, pictures);
        QFETCH(QStringList, readWarnings);

        const QString path = corpusFile(name);
        const QVector<IconEntry> entries = indexOf(path);
        QImageReader reader(path);
        if (pictures == 0) {
            // QImageReader gives -1 when no handler takes the file and 0 when a handler finds no
            // picture, and either is right here.
            QVERIFY(reader.imageCount() <= 0);
            QVERIFY(reader.read().isNull());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Driving the handler directly passes by Qt's format detection, so its warnings are
            // seen even for a file that QImageReader would not hand to it. The file is declared
            // before the handler and so outlives it.
            VorlixHandler handler;
            handler.setDevice(&file);
            QImage image;
            // Made after the reader has been tried above, so that it holds the messages of this
            // one read.
            MessageLog log;
            QVERIFY(!handler.read(&image));
            // The files with run-length "icp4"/"icp5" expect an empty list here: having no picture
            // is not in itself worth a warning.
            QCOMPARE(log.warnings(), readWarnings);
            return;
        }
        QCOMPARE(reader.imageCount(), pictures);
        // Also keeps entries.at(i) within range in the loop below.
        QCOMPARE(entries.size(), pictures);

        for (int i = 0; i < pictures; ++i) {
            QVERIFY(reader.jumpToImage(i));
            const IconEntry &entry = entries.at(i);
            // The warning names the entry's own type code. The sub-type would not do for a nested
            // family, where the container's code stands in front, as in "odrp-it32".
            const QByteArray type = osTypeBytes(entry.ostype);
            // Not const, because the file name below replaces characters in it in place.
            QString subType = reader.subType();
            // Size and format are known before the picture is decoded.
            const QSize size = reader.size();
            const QImage::Format format = reader.imageFormat();
            // Made after the jump and the size queries, so the warnings compared below are those
            // of the decode.
            MessageLog log;
            const QImage image = reader.read();
            const QStringList warnings = log.warnings();

            // A build without the decoder still lists such a picture and lets the reader jump to
            // it, but the read must fail with exactly one warning. Leaving the round here also
            // skips saving and comparing; the other pictures keep their numbers.
            if (entry.dataFormat == IconEntry::FormatJpeg2000 && !DecodesJpeg2000) {
                QVERIFY(image.isNull());
                QCOMPARE(warnings, QStringList { jp2Warning(type) });
                continue;
            }
            QVERIFY2(!image.isNull(), qPrintable(subType));
            QCOMPARE(warnings, QStringList());
            // What the reader promised before decoding must match what it delivers, since callers
            // may allocate or scale by the promise.
            QCOMPARE(size, image.size());
            QCOMPARE(format, image.format());
            if (entry.dataFormat == IconEntry::FormatJpeg2000) {
                // The size is taken from the stream's own header, not from the index entry, so a
                // wrong size in the entry cannot vouch for itself.
                const Jpeg2000Header header
                    = readJpeg2000Header(bytesAt(path, entry.dataOffset, entry.dataLength));
                QVERIFY(header.valid);
                QCOMPARE(image.size(), QSize(int(header.width), int(header.height)));
            } else if (entry.dataFormat == IconEntry::FormatPng) {
                // Ties the index to the inventory: the payload must start where the inventory puts
                // a PNG block. value() gives an empty set for an unknown name, so that fails too,
                // without adding a key to pngs.
                QVERIFY2(pngs.value(name).contains(entry.dataOffset), qPrintable(subType));
                // Qt's own PNG reader decodes the same bytes on its own, and its result is the
                // measure for the plugin's picture.
                const QImage expected
                    = QImage::fromData(bytesAt(path, entry.dataOffset, entry.dataLength));
                COMPARE_PIXELS(image, expected);
            } else {
                // For the other formats the width and height in the index entry are the measure.
                QCOMPARE(image.size(), QSize(int(entry.width), int(entry.height)));
            }

            // Picture 0 of "classic-basiliskii-2008.icns", an "ICN#", becomes
            // "classic-basiliskii-2008-00-ICN_.png". The number keeps pictures of one type apart,
            // such as the two "ic14" of the electron file. The saving run and the comparing run
            // must build the same names, so a change here calls for fresh reference files.
            const QString fileName = QStringLiteral("%1-%2-%3.png")
                                         .arg(QFileInfo(name).completeBaseName())
                                         .arg(i, 2, 10, QLatin1Char('0'))
                                         .arg(subType.replace(QLatin1Char('#'), QLatin1Char('_')));
            if (savingPngs())
                QVERIFY(image.save(QStringLiteral(VORLIX_TEST_OUTPUT_DIR "/") + fileName));
            if (!referenceDir().isEmpty()) {
                const QImage reference(referenceDir() + QLatin1Char('/') + fileName);
                // A null image means that the other run saved no such file. This also happens when
                // that run lacked the JPEG 2000 decoder and this one has it, so both builds need
                // the same support.
                QVERIFY2(!reference.isNull(), qPrintable(fileName));
                // The PNG files hold the straight-alpha form.
                COMPARE_PIXELS(image.convertToFormat(QImage::Format_ARGB32), reference);
            }
        }
    }

    // Pixels worked out by hand from the files' bytes: the run-length planes in the
    // order red, green, blue, the colour tables, and the mask bit or byte. Masked
    // pictures keep the stored colour under any alpha, as an independent reader (Pillow)
    // gives it too: the rows under low alpha (1, 2 and 3) show that nothing is rounded
    // away.
    void handVerifiedPixels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subType");
        QTest::addColumn<QPoint>("at");
        // Laid out as 0xAARRGGBB with the colour not multiplied by alpha: 0xc04a0000 is alpha c0,
        // red 4a, green 00 and blue 00.
        QTest::addColumn<uint>("argb");

        struct Row
        {
            const char *name;
            const char *subType;
            int x, y;
            // Low alpha is the sharpest check on stored colour. Were 0x03d0d0d0 held
            // premultiplied, d0 (208) would become 208 * 3 / 255, rounded to 2, and come back as 2
            // * 255 / 3 = 170, or aa.
            uint argb;
        };
        // A sub-type must be spelled as the reader gives it, with the container's code in front
        // for nested pictures. Coordinates count from 0 at the top left.
        static const Row rows[] = {
            { "classic-transmission-2007.icns", "it32", 38, 19, 0xffd54100 },
            { "classic-transmission-2007.icns", "it32", 36, 21, 0xffd53100 },
            { "classic-transmission-2007.icns", "it32", 64, 64, 0xff5e5e5e },
            { "classic-transmission-2007.icns", "it32", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "it32", 79, 18, 0xc04a0000 },
            { "classic-transmission-2007.icns", "it32", 84, 4, 0x01ffffff },
            { "classic-transmission-2007.icns", "it32", 34, 7, 0x02ffffff },
            { "classic-transmission-2007.icns", "it32", 55, 1, 0x025c5c5c },
            { "classic-transmission-2007.icns", "it32", 108, 66, 0x03d0d0d0 },
            { "classic-transmission-2007.icns", "ih32", 26, 3, 0xffd82800 },
            { "classic-transmission-2007.icns", "ih32", 12, 8, 0xffd23100 },
            { "classic-transmission-2007.icns", "ih32", 24, 24, 0xff5b5b5b },
            { "classic-transmission-2007.icns", "ih32", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "ih32", 9, 7, 0xe5940000 },
            { "classic-transmission-2007.icns", "il32", 11, 4, 0xffae3000 },
            { "classic-transmission-2007.icns", "il32", 18, 2, 0xffad1f00 },
            { "classic-transmission-2007.icns", "il32", 16, 16, 0xff4f4f4f },
            { "classic-transmission-2007.icns", "il32", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "il32", 6, 5, 0xe9970100 },
            { "classic-transmission-2007.icns", "is32", 0, 2, 0xfff30000 },
            { "classic-transmission-2007.icns", "is32", 4, 2, 0xffde0000 },
            { "classic-transmission-2007.icns", "is32", 8, 8, 0xff414141 },
            { "classic-transmission-2007.icns", "is32", 0, 0, 0x15890000 },
            { "classic-transmission-2007.icns", "is32", 13, 0, 0xd86e0000 },
            { "classic-transmission-2007.icns", "icl8", 7, 6, 0xffcc3300 },
            { "classic-transmission-2007.icns", "icl8", 19, 2, 0xffaa0000 },
            { "classic-transmission-2007.icns", "icl8", 16, 16, 0xff555555 },
            { "classic-transmission-2007.icns", "icl8", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "icl4", 17, 0, 0xffdd0806 },
            { "classic-transmission-2007.icns", "icl4", 19, 0, 0xff90713a },
            { "classic-transmission-2007.icns", "icl4", 16, 16, 0xff404040 },
            { "classic-transmission-2007.icns", "icl4", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "ICN#", 12, 0, 0xff000000 },
            { "classic-transmission-2007.icns", "ICN#", 12, 2, 0xffffffff },
            { "classic-transmission-2007.icns", "ICN#", 16, 16, 0xff000000 },
            { "classic-transmission-2007.icns", "ICN#", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "ich8", 26, 2, 0xffff6633 },
            { "classic-transmission-2007.icns", "ich8", 27, 2, 0xffcc3300 },
            { "classic-transmission-2007.icns", "ich8", 24, 24, 0xff555555 },
            { "classic-transmission-2007.icns", "ich8", 0, 0, 0x00000000 },
            { "classic-transmission-2007.icns", "ics4", 0, 1, 0xffdd0806 },
            { "classic-transmission-2007.icns", "ics4", 0, 0, 0xff562c05 },
            { "classic-transmission-2007.icns", "ics4", 8, 8, 0xff404040 },
            { "classic-transmission-2007.icns", "ics#", 0, 0, 0xff000000 },
            { "classic-transmission-2007.icns", "ics#", 6, 1, 0xffffffff },
            { "classic-transmission-2007.icns", "ics#", 8, 8, 0xff000000 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-it32", 106, 53, 0xff75ff00 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-it32", 107, 53, 0xff7dff00 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-it32", 64, 64, 0xffa5a5a5 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-it32", 0, 0, 0x00000000 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-it32", 111, 119, 0xfcb29a75 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-icl8", 17, 24, 0xffffcc33 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-icl8", 16, 25, 0xffff9933 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-icl8", 16, 16, 0xffbbbbbb },
            { "variant-odrp-python-BuildApplet.icns", "odrp-icl8", 0, 0, 0x00000000 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-ics4", 8, 12, 0xfffcf305 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-ics4", 7, 4, 0xff02abea },
            { "variant-odrp-python-BuildApplet.icns", "odrp-ics4", 8, 8, 0xffc0c0c0 },
            { "variant-odrp-python-BuildApplet.icns", "odrp-ics4", 0, 0, 0x00000000 },
            { "odd-maskFirst-transmission-2021.icns", "il32", 8, 4, 0xffc80000 },
            { "odd-maskFirst-transmission-2021.icns", "il32", 7, 4, 0xffc70000 },
            { "odd-maskFirst-transmission-2021.icns", "il32", 16, 16, 0xff010001 },
            { "odd-maskFirst-transmission-2021.icns", "il32", 0, 0, 0x00000000 },
            { "odd-maskFirst-transmission-2021.icns", "il32", 9, 1, 0x5f9c5151 },
            { "jp2-tk-2012.icns", "it32", 78, 33, 0xff5281bf },
            { "jp2-tk-2012.icns", "it32", 81, 31, 0xff436fae },
            { "jp2-tk-2012.icns", "it32", 64, 64, 0xff6592cb },
            { "jp2-tk-2012.icns", "it32", 0, 0, 0x00000000 },
            { "jp2-tk-2012.icns", "it32", 34, 62, 0x8a7ea1cd },
            { "fixture-rustIcns-icm4.icns", "icm4", 7, 5, 0xfffcf305 },
            { "fixture-rustIcns-icm4.icns", "icm4", 11, 1, 0xff1fb714 },
            { "fixture-rustIcns-icm4.icns", "icm4", 8, 6, 0xff1fb714 },
            { "fixture-rustIcns-icm4.icns", "icm4", 0, 0, 0x00000000 },
            { "fixture-rustIcns-icm8.icns", "icm8", 12, 2, 0xff66cc00 },
            { "fixture-rustIcns-icm8.icns", "icm8", 10, 1, 0xff99cc33 },
            { "fixture-rustIcns-icm8.icns", "icm8", 8, 6, 0xff66cc33 },
            { "fixture-rustIcns-icm8.icns", "icm8", 0, 0, 0x00000000 },
            // The is32 payload opens with a literal run of one value (00 FF), then a
            // repeat (86 18).
            { "classic-leadingLiteral-libreoffice-calc.icns", "is32", 0, 0, 0x00ffffff },
            { "classic-leadingLiteral-libreoffice-calc.icns", "is32", 8, 8, 0xff148402 },
            { "classic-leadingLiteral-libreoffice-calc.icns", "is32", 13, 5, 0xd7158f03 },
            { "classic-leadingLiteral-libreoffice-calc.icns", "is32", 3, 12, 0xffe3e3e3 },
            { "classic-leadingLiteral-libreoffice-calc.icns", "il32", 8, 16, 0xff148302 },
            { "classic-leadingLiteral-libreoffice-calc.icns", "ih32", 12, 24, 0xff148402 },
            { "classic-leadingLiteral-libreoffice-calc.icns", "it32", 32, 64, 0xff159003 },
            { "fixture-rustIcns-ICON.icns", "ICON", 0, 0, 0xff000000 },
            { "fixture-rustIcns-ICON.icns", "ICON", 23, 1, 0xffffffff },
            { "fixture-rustIcns-ICON.icns", "ICON", 16, 16, 0xff000000 },
            // ARGB: the alpha, red, green and blue planes, as stored (not premultiplied).
            { "modern-argb-kitty.icns", "ic04", 4, 3, 0xffcbb6a8 },
            { "modern-argb-kitty.icns", "ic04", 4, 2, 0xecfeffff },
            { "modern-argb-kitty.icns", "ic04", 3, 4, 0xfff6f5f4 },
            { "modern-argb-kitty.icns", "ic04", 4, 1, 0x15e7e7e7 },
            { "modern-argb-kitty.icns", "ic04", 0, 0, 0x00000000 },
            { "modern-argb-transmission-2020.icns", "ic05", 16, 16, 0xff000000 },
            { "modern-argb-transmission-2020.icns", "ic05", 3, 8, 0x6b999999 },
            { "modern-argb-transmission-2020.icns", "ic05", 6, 3, 0x05666666 },
            { "modern-argb-transmission-2020.icns", "ic05", 31, 31, 0x00000000 },
            { "odd-actoolNested-tauri.icns", "ic05", 6, 4, 0xffbfc59a },
            { "odd-actoolNested-tauri.icns", "ic05", 6, 3, 0x40bfc38f },
            { "odd-actoolNested-tauri.icns", "ic04", 3, 1, 0x40c7c383 },
            { "fixture-icnsutil-icsB-argb.icns", "icsB", 0, 0, 0xffff0000 },
            { "fixture-icnsutil-icsB-argb.icns", "icsB", 3, 9, 0xff00ff00 },
            { "fixture-icnsutil-icsB-argb.icns", "icsB", 35, 35, 0xff0000ff },
            // JPEG 2000 (RGBA, 256 x 256), as Pillow decodes the same stream.
            { "jp2-tk-2012.icns", "ic08", 128, 128, 0xff6693cb },
            { "jp2-tk-2012.icns", "ic08", 195, 42, 0x16dce8f3 },
            { "jp2-tk-2012.icns", "ic08", 0, 0, 0x00000000 },
            // JPEG 2000 with an ICC profile and channel definitions, and with a broken
            // profile, as Pillow decodes the same streams.
            { "jp2-icc-wireshark.icns", "ic07", 64, 64, 0xff003dc7 },
            { "jp2-icc-wireshark.icns", "ic07", 0, 0, 0x00ffffff },
            { "jp2-icc-wireshark.icns", "ic07", 20, 100, 0xff0f55e0 },
            { "jp2-icc-wireshark.icns", "ic07", 100, 30, 0xff0449d8 },
            { "jp2-brokenIcc-seamonkey.icns", "ic08", 128, 128, 0xff6bb5ff },
            { "jp2-brokenIcc-seamonkey.icns", "ic08", 0, 0, 0x00000000 },
            { "jp2-brokenIcc-seamonkey.icns", "ic08", 60, 200, 0xff1010e6 },
            { "jp2-brokenIcc-seamonkey.icns", "ic08", 200, 60, 0xff151593 },
        };
        // File, sub-type and point together make the tag, such as "classic-transmission-2007.icns
        // it32 (38,19)", so a failing pixel can be found from the test output alone.
        for (const Row &r : rows)
            QTest::addRow("%s %s (%d,%d)", r.name, r.subType, r.x, r.y)
                << QString(r.name) << QString(r.subType) << QPoint(r.x, r.y) << r.argb;
    }

    void handVerifiedPixels()
    {
        QFETCH(QString, name);
        QFETCH(QString, subType);
        QFETCH(QPoint, at);
        QFETCH(uint, argb);

        QImageReader reader(corpusFile(name));
        // Stays -1 when no picture has the sub-type, or when the reader reports no pictures and
        // the loop does not run.
        int found = -1;
        // Stops at the first match, and the jump that found it leaves the reader on that picture
        // for the read() below. Going on after a match would move the reader away.
        for (int i = 0; i < reader.imageCount() && found < 0; ++i)
            if (reader.jumpToImage(i) && reader.subType() == subType)
                found = i;
        QVERIFY2(found >= 0, qPrintable(subType));
        // Must stand before the read, which gives a null image in a build without the decoder.
        // Only the rows for JPEG 2000 pictures are skipped; those for other pictures of the same
        // file still run.
        if (indexOf(corpusFile(name)).at(found).dataFormat == IconEntry::FormatJpeg2000
            && !DecodesJpeg2000)
            QSKIP("JPEG 2000 is read through OpenJPEG, which this build lacks");
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        // QImage::pixel() returns colour that is not premultiplied, whatever the image's format,
        // so it can be set directly against the table.
        QCOMPARE(hexRgb(image.pixel(at)), hexRgb(argb));
    }

    // The ICC profile of a JPEG 2000 stream's colour box is its picture's colour space:
    // the 1960 bytes of the profile as stored, or none where Qt cannot read it.
    void jpeg2000ColourSpaces_data()
    {
        QTest::addColumn<QString>("name");
        // 1960 is both the expected length and the sign that a valid colour space is due; 0 stands
        // for none. It holds for every JPEG 2000 stream of the row's file.
        QTest::addColumn<int>("profileBytes");
        QTest::newRow("restricted ICC profile") << "jp2-icc-wireshark.icns" << 1960;
        QTest::newRow("one-byte profile") << "jp2-brokenIcc-seamonkey.icns" << 0;
    }
    void jpeg2000ColourSpaces()
    {
        QFETCH(QString, name);
        QFETCH(int, profileBytes);
        if (!DecodesJpeg2000)
            QSKIP("JPEG 2000 is read through OpenJPEG, which this build lacks");
        const QString path = corpusFile(name);
        const QVector<IconEntry> entries = indexOf(path);
        QImageReader reader(path);
        // Counts the streams checked, so that a file whose index lists no JPEG 2000 picture fails
        // at the end instead of passing with nothing compared.
        int streams = 0;
        for (int i = 0; i < entries.size(); ++i) {
            if (entries.at(i).dataFormat != IconEntry::FormatJpeg2000)
                continue;
            ++streams;
            const QByteArray stream
                = bytesAt(path, entries.at(i).dataOffset, entries.at(i).dataLength);
            // The colour box follows the signature, file type and image header boxes.
            const int colour = stream.indexOf("colr");
            // indexOf() gives -1 when the box is not there. A match at 0 is wrong too, since a
            // box's four length bytes stand before its type.
            QVERIFY(colour > 0);
            // Past the four letters "colr" come three single-byte fields (method, precedence,
            // approximation), and then the profile. With "colr" found at 66, the profile starts at
            // 73. A length of 0 gives an empty array.
            const QByteArray profile = stream.mid(colour + 7, profileBytes);
            QVERIFY(reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY(!image.isNull());
            // An unusable profile must cost only the colour space: the picture itself has already
            // been checked not to be null.
            QCOMPARE(image.colorSpace().isValid(), profileBytes > 0);
            // Compared byte for byte with this stream's own box, so a profile that was rebuilt,
            // cut short or taken from another picture would fail.
            QCOMPARE(image.colorSpace().iccProfile(), profileBytes > 0 ? profile : QByteArray());
        }
        QVERIFY(streams > 0);
    }
};

// Runs the tests under a QCoreApplication. QImage and QImageReader need no window system, so the
// test also runs on a machine without a display.
QTEST_GUILESS_MAIN(CorpusDecodeTest)
#include "tst_corpus_decode.moc"
