// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_TOOLFIXTURE_H
#define VORLIX_TOOLFIXTURE_H

// The fixture files of the tool's tests by command, and what they expect of them: the
// tool runs as a separate program on these files, and its answers are checked against
// what Qt's image reader gives the test's own process.

#include "icnsfixture.h"
#include "testsupport.h"
#include "toolrun.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// 32x32: the left half fully transparent, the right half opaque blue.
inline QImage halfTransparent()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            image.setPixel(x, y, qRgba(0, 0, 255, 255));
    return image;
}

// A PNG stream whose pixel data no longer matches its checksum.
inline QByteArray damagedPng()
{
    QByteArray stream = Icns::png(32, 32, qRgba(0, 0, 255, 255));
    const int data = stream.indexOf("IDAT") + 4;
    stream[data + 2] = char(stream.at(data + 2) ^ 0x55);
    return stream;
}

const QRgb red = qRgba(255, 0, 0, 255);
const QRgb green = qRgba(0, 160, 0, 255);

// One row of the info table as this process reads the picture.
inline QStringList expectedRow(QImageReader &reader, int index)
{
    if (reader.imageCount() > 1)
        reader.jumpToImage(index);
    const QByteArray type = reader.subType();
    const QImage image = reader.read();
    QString format;
    QDebug(&format).noquote().nospace() << image.format();
    format.remove(QStringLiteral("QImage::Format_"));
    return { QString::number(index),
        type.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(type),
        QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), format,
        image.hasAlphaChannel() ? QStringLiteral("yes") : QStringLiteral("no") };
}

// The slots of an app icon in the order pack writes them: type, .iconset name, side.
struct Slot
{
    const char *type;
    const char *name;
    int side;
};
const Slot appSlots[] = { { "ic04", "icon_16x16", 16 }, { "ic11", "icon_16x16@2x", 32 },
    { "ic05", "icon_32x32", 32 }, { "ic12", "icon_32x32@2x", 64 }, { "ic07", "icon_128x128", 128 },
    { "ic13", "icon_128x128@2x", 256 }, { "ic08", "icon_256x256", 256 },
    { "ic14", "icon_256x256@2x", 512 }, { "ic09", "icon_512x512", 512 },
    { "ic10", "icon_512x512@2x", 1024 } };

inline QStringList subTypesOf(const QString &path)
{
    QStringList types;
    QImageReader reader(path);
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        types << QString::fromLatin1(reader.subType());
    }
    return types;
}

// Nested families of every kind the tool names: selected, template, the dark
// appearance by its code, and two blocks of the asset compiler whose property list
// names the dark asset or another one.
inline QByteArray families()
{
    using namespace Icns;
    const QByteArray ic11 = block("ic11", png(32, 32, green));
    const QByteArray darkInfo
        = block("info", "bplist00\xd4\x01" + hex("5F1011") + "icon_512x512~dark");
    const QByteArray otherInfo
        = block("info", "bplist00\xd4\x01" + hex("5F100F") + "icon_256x256@2x");
    return root({ ic11, container("slct", { ic11 }), container("sbtp", { ic11 }),
        container(hex("FDD92FA8"), { ic11 }), container(hex("F229928F"), { ic11, darkInfo }),
        container(hex("FBEC7324"), { otherInfo, ic11 }) });
}

// Blocks of every kind, behind a table of contents that lists them all: pictures, a
// mask, metadata, a code outside the pattern, a variant and a nested family.
inline QByteArray blocksFile()
{
    using namespace Icns;
    const QByteArray ic07 = block("ic07", png(128, 128, red));
    const QByteArray info = block("info", "bplist00");
    const QByteArray is32 = block("is32", filled(16 * 16 * 4, 0x80));
    const QByteArray s8mk = block("s8mk", filled(256, 0xff));
    const QByteArray icnV = block("icnV", hex("42C80000"));
    const QByteArray name = block("name", "app");
    const QByteArray odd = block("ic!!", filled(64, 1));
    const QByteArray odd2 = block("icl8", filled(100, 5));
    const QByteArray odrp = container("odrp", { block("ICN#", filled(256, 0x0f)) });
    const QByteArray dark = container(hex("FDD92FA8"), { block("ic11", png(32, 32, green)) });
    return root({ toc({ ic07, info, is32, s8mk, icnV, name, odd, odd2, odrp, dark }), ic07, info,
        is32, s8mk, icnV, name, odd, odd2, odrp, dark });
}

// The base of the tests by command: a folder of fixture files, written once by
// writeFixtures() from the test's initTestCase().
class ToolFixture : public QObject
{
protected:
    QTemporaryDir dir;

    QString fixture(const QString &name) const { return dir.filePath(name); }
    QString freshFolder(const QString &name) const
    {
        const QString path = dir.filePath(name);
        QDir(path).removeRecursively();
        return path;
    }

    void writeFixtures()
    {
        QVERIFY(QFileInfo(QStringLiteral(VORLIX_TOOL)).isExecutable());
        QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
        QVERIFY(dir.isValid());
        using namespace Icns;
        const QByteArray ic07 = block("ic07", png(128, 128, red));
        const QByteArray ic11 = block("ic11", pngBytes(halfTransparent()));
        const QByteArray ic11green = block("ic11", png(32, 32, green));
        const QVector<QPair<QString, QByteArray>> files {
            { "icon.icns", root({ ic07, ic11 }) },
            { "dup.icns", root({ ic11, ic11green }) },
            { "variant.icns", root({ ic11, container("odrp", { ic11green }) }) },
            { "partly.icns", root({ ic07, block("ic08", jp2()) }) },
            { "jp2only.icns", root({ block("ic08", jp2()) }) },
            { "damaged.icns", rootWithLength(5000, { ic07 }) },
            { "notes.icns", "hello, this is not an icon\n" },
            { "photo.png", png(40, 30, red) },
            { "picture100x60.png", png(100, 60, green) },
            { "picture256.png", png(256, 256, green) },
            { "families.icns", families() },
            { "classic.icns",
                root({ block("is32", filled(16 * 16 * 4, 0x80)), block("s8mk", filled(256, 0xff)),
                    block("ICN#", filled(256, 0x0f)),
                    container("odrp", { block("il32", filled(3000, 0x40)) }),
                    block("icl8", filled(1024, 0x05)) }) },
            { "streams.icns",
                root({ ic07, block("ic08", jp2()), block("ic09", codestreamHeader(512, 512)),
                    block("is32", filled(16 * 16 * 4, 0x80)) }) },
            { "reasons.icns",
                root({ block("ic10", codestreamHeader(2048, 2048)),
                    block("ic09", codestreamHeader(16384, 16384)),
                    block("ic08", png(1, 1).left(16) + be32(0) + be32(0) + png(1, 1).mid(24)),
                    block("ic07", damagedPng()), block("ic14", jp2()) }) },
            { "blocks.icns", blocksFile() },
            { "unprintable.icns",
                root({ container(
                    hex("FDD92FA8"), { block(hex("696300FE"), png(16, 16, green)) }) }) },
        };
        for (const auto &file : files)
            QVERIFY(writeFile(fixture(file.first), file.second));
    }
};

#endif
