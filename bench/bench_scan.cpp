// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Indexing a hostile file: a table of contents listing n tiny blocks, then the n
// blocks themselves. Every block is classified from the table and then met again by
// the top-level walk, which must recognise it as already indexed. That test is a set
// lookup, so the time per block stays flat as n grows; a search of the lists would
// make it grow with n.
//
// Run by hand, e.g. ./bench/bench_scan, and divide the time per iteration by n.

#include "handlersupport.h"
#include "icnsfixture.h"

namespace {

// Empty payloads: "ICON" files a 0x0 picture, "s8mk" a 0x0 mask, so both lists grow.
QByteArray hostileFile(int blocks)
{
    QByteArray table;
    QByteArray body;
    table.reserve(blocks * 8);
    body.reserve(blocks * 8);
    for (int i = 0; i < blocks; ++i) {
        const QByteArray header = Icns::header(i % 2 ? "s8mk" : "ICON", 8);
        table += header;
        body += header;
    }
    // An unlisted "icnV" at the end, as real files have: without it the running
    // position of the table would reach the file's end one entry early (the last block
    // is empty), and the scan would stop there without walking the blocks at all.
    body += Icns::block("icnV", Icns::bytes(4));
    const QByteArray toc = Icns::block("TOC ", table);
    return Icns::header("icns", quint32(8 + toc.size() + body.size())) + toc + body;
}

} // namespace

class ScanBenchmark : public QObject
{
    Q_OBJECT

private slots:
    void tableOfTinyBlocks_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::newRow("10000 blocks") << 10000;
        QTest::newRow("100000 blocks") << 100000;
        QTest::newRow("400000 blocks") << 400000;
    }

    void tableOfTinyBlocks()
    {
        QFETCH(int, blocks);
        QByteArray file = hostileFile(blocks);

        {
            bool scanned = false;
            const IconIndex index = indexOf(file, &scanned);
            QVERIFY(scanned);
            QCOMPARE(index.icons.size(), blocks / 2);
            QCOMPARE(index.masks.size(), blocks / 2);
        }

        QBENCHMARK
        {
            BufferHandler h(file);
            h.handler.imageCount();
        }
    }
};

QTEST_GUILESS_MAIN(ScanBenchmark)
#include "bench_scan.moc"
