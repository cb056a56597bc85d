// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Which picture fills which slot of an app icon: the picture drawn for the slot's
// size and scale before one of the same pixels drawn for another, and the thumbnails'
// choice, which takes that preference only between pictures of one size.

#include "picker.h"
#include "slotchoice.h"
#include "typecode.h"

#include <QtTest>

namespace {

struct Source
{
    const char *type;
    IconEntry::DataFormat format;
    quint32 depth;
};

IconEntry entryOf(const Source &source)
{
    IconEntry entry;
    entry.ostype = osTypeFromBytes(source.type);
    entry.dataFormat = source.format;
    entry.depth = source.depth;
    entry.flags = IconEntry::HoldsImage;
    return entry;
}

const Source ic05 { "ic05", IconEntry::FormatArgb, 32 };
const Source ic11 { "ic11", IconEntry::FormatPng, 0 };
const Source ic11Jp2 { "ic11", IconEntry::FormatJpeg2000, 0 };
const Source icp5 { "icp5", IconEntry::FormatPng, 0 };
const Source icp5Jp2 { "icp5", IconEntry::FormatJpeg2000, 0 };
const Source il32 { "il32", IconEntry::FormatRle24, 32 };
const Source icl8 { "icl8", IconEntry::FormatRaw, 8 };
const Source iconMono { "ICN#", IconEntry::FormatRaw, 1 };
const Source ic07 { "ic07", IconEntry::FormatPng, 0 };
const Source ic13 { "ic13", IconEntry::FormatPng, 0 };
const Source it32 { "it32", IconEntry::FormatRle24, 32 };

} // namespace

Q_DECLARE_METATYPE(QVector<Source>)

class SlotChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("side");
        QTest::addColumn<QVector<Source>>("best"); // from best to worst, each strictly

        QTest::newRow("icon_32x32")
            << QByteArray("ic05") << 32
            << QVector<Source> { ic05, icp5, icp5Jp2, il32, ic11, ic11Jp2, icl8, iconMono };
        QTest::newRow("icon_16x16@2x") << QByteArray(
            "ic11") << 32 << QVector<Source> { ic11, ic05, icp5, icp5Jp2, il32, icl8, iconMono };
        QTest::newRow("icon_128x128")
            << QByteArray("ic07") << 128 << QVector<Source> { ic07, it32, ic13 };
        QTest::newRow("the classic il32")
            << QByteArray("il32") << 32 << QVector<Source> { il32, ic05, icp5, ic11, icl8 };
    }
    void order()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, side);
        QFETCH(QVector<Source>, best);
        const quint32 slotType = osTypeFromBytes(slot);
        int previous = -1;
        for (const Source &source : best) {
            const int rank = slotRank(entryOf(source), QSize(side, side), slotType, side);
            QVERIFY2(rank > previous, source.type);
            previous = rank;
            // Never of another size, nor oblong.
            QCOMPARE(slotRank(entryOf(source), QSize(side * 2, side * 2), slotType, side), -1);
            QCOMPARE(slotRank(entryOf(source), QSize(side, side - 4), slotType, side), -1);
        }
        QCOMPARE(slotRank(entryOf(best.first()), QSize(side, side), slotType, side), 0);
    }

    // The thumbnails' choice goes by size first; between pictures of one size by
    // depth, then to the one drawn for that many pixels, whatever the file order.
    void thumbnailTieBreak_data()
    {
        QTest::addColumn<QVector<Source>>("pictures");
        QTest::addColumn<int>("chosen");
        QTest::newRow("il32 after ic11") << QVector<Source> { ic11, il32 } << 1;
        QTest::newRow("il32 before ic11") << QVector<Source> { il32, ic11 } << 0;
        QTest::newRow("depth first") << QVector<Source> { iconMono, ic11 } << 1;
        QTest::newRow("size first") << QVector<Source> { il32, ic13, ic07 } << 2;
    }
    void thumbnailTieBreak()
    {
        QFETCH(QVector<Source>, pictures);
        QFETCH(int, chosen);
        QVector<IconEntry> entries;
        QVector<QSize> sizes;
        for (const Source &source : pictures) {
            entries.append(entryOf(source));
            const int side = qstrcmp(source.type, "ic13") == 0 ? 256
                : qstrcmp(source.type, "ic07") == 0            ? 128
                                                               : 32;
            sizes.append(QSize(side, side));
        }
        QCOMPARE(pickPicture(entries, sizes, QSize(100, 100)), chosen);
    }
};

QTEST_GUILESS_MAIN(SlotChoiceTest)
#include "tst_slotchoice.moc"
