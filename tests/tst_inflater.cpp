// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The inflater against zlib: on every stream it must say what zlib says (accepted, or
// refused) and give zlib's bytes, whatever pieces the input comes in. A stream it
// accepts and zlib refuses would give a picture where Qt's PNG reader gives none.
// Most streams are written bit by bit here, so that each of zlib's checks has a
// stream that fails exactly that check; each row names what zlib says of it, and the
// test first makes sure that zlib does say so. Where it can be, a refused stream is
// sound but for that one fault: read without the check, it would fill its output
// with the right checksum, so that an inflater that lacks the check accepts it.

#include "corpuspng.h"
#include "deflatewriter.h"
#include "inflatersupport.h"

#include <QtEndian>

#include <vector>

namespace {

// Bytes that zlib codes with every kind of match: runs of periods 1 to 9 and long
// ones, text, and noise.
QByteArray sampleData()
{
    QByteArray data;
    quint32 seed = 3;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return char(seed >> 16);
    };
    for (int round = 0; round < 6; ++round) {
        for (int period = 1; period <= 9; ++period) {
            QByteArray pattern;
            for (int i = 0; i < period; ++i)
                pattern += next();
            data += pattern.repeated(400 + 37 * period + round);
        }
        data += QByteArray("the quick brown fox jumps over the lazy dog; ").repeated(round + 2);
        for (int i = 0; i < 3000; ++i)
            data += next();
        data += data.mid(data.size() / 3, 1000);
    }
    return data;
}

// Runs the inflater with an output of `outSize` bytes. The output buffer is exactly that long, so
// that a write past it is a sanitizer's finding. With `scribbling`, every settled part
// is overwritten at once and put back after; `settled` gets how much was settled, or
// -1 where the inflater's count went wrong.
bool inflated(PieceInput *input, size_t outSize, QByteArray *out, bool scribbling = true,
    qint64 *settled = nullptr)
{
    std::vector<uchar> buffer(outSize);
    ScribblingProgress progress(buffer.data(), outSize);
    const bool ok = inflateStream(input, buffer.data(), outSize, scribbling ? &progress : nullptr);
    progress.restore();
    if (settled)
        *settled = progress.misled() ? -1 : qint64(progress.settledBytes());
    *out = QByteArray(reinterpret_cast<const char *>(buffer.data()), int(outSize));
    return ok && !progress.misled();
}

// The inflater's verdict and bytes on `stream` in pieces of 1, 7 and 16385 bytes and
// at once, each compared with zlib's (with every settled part overwritten, and once
// without anyone to hear of it); and a refusal where the input fails, in the middle
// or right after the last byte. Empty, or the first difference.
QString differenceFromZlib(const QByteArray &stream, size_t outSize, QString *zlibSays = nullptr)
{
    QByteArray expected;
    const QString verdict = zlibVerdict(stream, outSize, &expected);
    if (zlibSays)
        *zlibSays = verdict;
    const bool accepted = verdict == QLatin1String("accepted");
    const qint64 total = stream.size();
    for (qint64 piece : { qint64(-1), qint64(0), qint64(1), qint64(7), qint64(16385) }) {
        QByteArray out;
        PieceInput input(stream, qMax<qint64>(piece, 0));
        const bool ok = inflated(&input, outSize, &out, piece >= 0);
        const QString pieces = piece < 0 ? QStringLiteral("at once, followed by nobody")
            : piece == 0                 ? QStringLiteral("at once")
                                         : QStringLiteral("in pieces of %1").arg(piece);
        if (ok != accepted)
            return QStringLiteral("%1 %2, zlib: %3")
                .arg(ok ? "accepted" : "refused", pieces, verdict);
        if (ok && out != expected)
            return QStringLiteral("other bytes %1").arg(pieces);
    }
    for (qint64 failAt : { total / 2, total }) {
        QByteArray out;
        PieceInput input(stream, 7, failAt);
        if (inflated(&input, outSize, &out))
            return QStringLiteral("accepted with a read error after %1 bytes").arg(failAt);
    }
    return QString();
}

// Whether zlib inflates `stream` to at most `capacity` bytes, ending right at its last
// byte; `out` gets what it made.
bool zlibWithin(const QByteArray &stream, size_t capacity, QByteArray *out)
{
    QByteArray all;
    const QString verdict = zlibVerdict(stream, capacity, &all);
    *out = all;
    if (verdict == QLatin1String("accepted"))
        return true;
    if (verdict != QLatin1String("shorter output"))
        return false;
    // Shorter: the stream is whole, but may have bytes after it.
    return zlibVerdict(stream, size_t(all.size()), &all) == QLatin1String("accepted");
}

} // namespace

class InflaterTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row: a zlib stream, the output size, and what zlib says of it.
    void againstZlib_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("outSize");
        QTest::addColumn<QString>("zlibSays");
        auto row = [](const QByteArray &name, const QByteArray &stream, int outSize,
                       const char *zlibSays) {
            QTest::newRow(name.constData()) << stream << outSize << QString::fromLatin1(zlibSays);
        };
        const char *accepted = "accepted";

        // Streams as zlib writes them, with every strategy.
        const QByteArray data = sampleData();
        const int size = data.size();
        for (int level : { 0, 1, 6, 9 })
            row("zlib level " + QByteArray::number(level), deflated(data, level), size, accepted);
        row("zlib fixed codes", deflated(data, 6, Z_FIXED), size, accepted);
        row("zlib Huffman only", deflated(data, 6, Z_HUFFMAN_ONLY), size, accepted);
        row("zlib runs", deflated(data, 6, Z_RLE), size, accepted);
        row("zlib, empty", deflated({}, 6), 0, accepted);
        const QByteArray valid = deflated(data.left(5000), 9);
        row("output one byte short", valid, 4999, "longer output");
        row("output one byte long", valid, 5001, "shorter output");
        QByteArray badAdler = valid;
        badAdler[badAdler.size() - 1] = char(badAdler.at(badAdler.size() - 1) ^ 1);
        row("bad Adler-32", badAdler, 5000, "incorrect data check");
        // Long enough that most of the output is settled before the checksum.
        QByteArray badLongAdler = deflated(data, 9);
        badLongAdler[badLongAdler.size() - 4] = char(badLongAdler.at(badLongAdler.size() - 4) ^ 1);
        row("bad Adler-32, long output", badLongAdler, size, "incorrect data check");
        row("a byte after the Adler-32", valid + '\0', 5000, "bytes after the stream");

        // The header.
        DeflateWriter hello;
        hello.fixed();
        hello.literals("hello");
        hello.end();
        const QByteArray helloBody = hello.body();
        row("header: method 7", DeflateWriter::zlibHeader(0x77, 0) + helloBody, 5,
            "unknown compression method");
        row("header: window 64 KiB", DeflateWriter::zlibHeader(0x88, 0) + helloBody, 5,
            "invalid window size");
        row("header: window 32 KiB, level bits", DeflateWriter::zlibHeader(0x78, 0xc0) + helloBody,
            5, accepted);
        row("header: bad check bits", QByteArray::fromHex("7802") + helloBody, 5,
            "incorrect header check");
        // zlib takes the next four bytes as the dictionary's checksum.
        row("header: preset dictionary", DeflateWriter::zlibHeader(0x78, 0x20) + helloBody, 5,
            "needs a dictionary");
        row("no header byte", {}, 0, "cut short");

        // Block types.
        DeflateWriter type3;
        type3.dynamic(
            plainLitLen(), plainDistances(), true, DeflateWriter::DefaultCodeLengthCode, 3);
        type3.literals("three");
        type3.end();
        row("block type 3 (a dynamic block else)", type3.zlib(), 5, "invalid block type");

        // Stored blocks.
        DeflateWriter mismatch;
        mismatch.storedWithComplement("hello", 0xfffb);
        row("stored: length and complement differ", mismatch.zlib(), 5,
            "invalid stored block lengths");
        DeflateWriter storedEmpty;
        storedEmpty.stored({});
        row("stored: 0 bytes", storedEmpty.zlib(), 0, accepted);
        DeflateWriter storedLargest;
        storedLargest.stored(data.left(65535), false);
        storedLargest.stored({}, false);
        storedLargest.fixed();
        storedLargest.literals("end");
        storedLargest.end();
        row("stored: 65535 bytes, 0 bytes, then fixed codes", storedLargest.zlib(), 65538,
            accepted);
        DeflateWriter storedTooLong;
        storedTooLong.stored("hello");
        row("stored: past the output", storedTooLong.zlib(), 4, "longer output");

        // Fixed codes: length symbols 286, 287 and distance symbols 30, 31 have codes
        // but no meaning.
        for (int symbol : { 286, 287 }) {
            DeflateWriter d;
            d.fixed();
            d.literal('a');
            d.symbol(symbol); // as length 258, as libdeflate takes it
            d.distanceSymbol(0);
            d.copy(258, 1);
            d.end();
            row("fixed: length symbol " + QByteArray::number(symbol), d.zlib(), 1 + 258,
                "invalid literal/length code");
        }
        for (int symbol : { 30, 31 }) {
            // As 32769 or 49153 and 14 extra bits, as libdeflate takes them, after
            // enough output for either.
            DeflateWriter d;
            d.stored(data.left(50000), false);
            d.fixed();
            d.symbol(257);
            d.distanceSymbol(symbol);
            d.w.bits(0, 14);
            d.copy(3, symbol == 30 ? 32769 : 49153);
            d.end();
            row("fixed: distance symbol " + QByteArray::number(symbol), d.zlib(), 50003,
                "invalid distance code");
        }

        // Lengths and distances at their limits.
        DeflateWriter longest;
        longest.fixed();
        longest.literal('x');
        longest.symbol(284); // 227 + 31 = 258, which only 285 should say
        longest.w.bits(31, 5);
        longest.distanceSymbol(0);
        longest.copy(258, 1);
        longest.match(258, 1); // symbol 285
        longest.end();
        row("length 258 by symbols 284 and 285", longest.zlib(), 1 + 2 * 258, accepted);
        for (int distance = 1; distance <= 9; ++distance) {
            DeflateWriter d;
            d.fixed();
            d.literals(data.mid(4000, distance));
            for (int round = 0; round < 10; ++round)
                for (int length : { 3, 4, 258, 17, 100 })
                    d.match(length, distance);
            d.end();
            row("fixed: overlapping matches at distance " + QByteArray::number(distance), d.zlib(),
                d.out.size(), accepted);
        }
        // With and without room for the inflater's fast loop after the match.
        for (int after : { 0, 400 })
            for (int distance : { 40, 41 }) {
                DeflateWriter d;
                d.fixed();
                d.literals(data.mid(100, 40));
                d.match(10, distance);
                d.literals(data.mid(6000, after));
                d.end();
                row((distance == 40 ? "distance: all of the output, " : "distance: one beyond, ")
                        + QByteArray::number(after) + " bytes after",
                    d.zlib(), d.out.size(),
                    distance == 40 ? accepted : "invalid distance too far back");
            }
        DeflateWriter window;
        window.stored(data.left(20000), false);
        window.fixed();
        window.match(258, 20000);
        window.end();
        row("distance: beyond a declared window of 256 bytes", window.zlib(0x08), 20258, accepted);
        DeflateWriter farBack;
        farBack.stored(data.left(40000), false);
        farBack.fixed();
        farBack.match(258, 32768);
        farBack.end();
        row("distance: 32768", farBack.zlib(), 40258, accepted);
        DeflateWriter pastEnd;
        pastEnd.fixed();
        pastEnd.literal('a');
        pastEnd.match(10, 1);
        pastEnd.end();
        row("match past the output", pastEnd.zlib(), 5, "longer output");

        // Dynamic blocks: the counts.
        DeflateWriter allCounts;
        allCounts.dynamic(plainLitLen(), plainDistances());
        allCounts.literals("full");
        allCounts.match(258, 4);
        allCounts.match(7, 200);
        allCounts.end();
        row("dynamic: HLIT 286, HDIST 30", allCounts.zlib(), allCounts.out.size(), accepted);
        DeflateWriter tooManyLitLen;
        tooManyLitLen.dynamic(plainLitLen() + QVector<int>(1, 0), plainDistances());
        tooManyLitLen.end();
        row("dynamic: HLIT 287", tooManyLitLen.zlib(), 0, "too many length or distance symbols");
        DeflateWriter tooManyDistances;
        tooManyDistances.dynamic(plainLitLen(), plainDistances() + QVector<int>(1, 0));
        tooManyDistances.end();
        row("dynamic: HDIST 31", tooManyDistances.zlib(), 0, "too many length or distance symbols");

        // The code-length code.
        DeflateWriter overCodeLengths;
        overCodeLengths.dynamicHeader(257, 1, QVector<int>(19, 4), {});
        row("code-length code over-subscribed", overCodeLengths.zlib(), 0,
            "invalid code lengths set");
        DeflateWriter underCodeLengths;
        underCodeLengths.dynamic(
            plainLitLen(), plainDistances(), true, repeated({ { 16, 5 }, { 3, 0 } }));
        underCodeLengths.end();
        row("code-length code incomplete", underCodeLengths.zlib(), 0, "invalid code lengths set");
        DeflateWriter oneCodeLength;
        oneCodeLength.dynamicHeader(257, 1, repeated({ { 8, 0 }, { 1, 1 }, { 10, 0 } }), {});
        row("code-length code: one code of 1 bit", oneCodeLength.zlib(), 0,
            "invalid code lengths set");
        // zlib reads each length of an empty code-length code as a 0 of one bit.
        DeflateWriter noCodeLengths;
        noCodeLengths.dynamicHeader(257, 1, QVector<int>(19, 0), {});
        noCodeLengths.w.bits(0, 300);
        row("code-length code: none", noCodeLengths.zlib(), 0,
            "invalid code -- missing end-of-block");

        // Repeats of code lengths.
        // Literals 0, 1, 2 without a code, sent as a repeat of 0 (taken from nothing);
        // 3, 4, 5 of 8 bits, so that the code is complete.
        DeflateWriter firstRepeat;
        QVector<int> firstLitLen = plainLitLen();
        for (int i = 0; i < 6; ++i)
            firstLitLen[i] = i < 3 ? 0 : 8;
        QVector<QPair<int, int>> firstSymbols(1, { 16, 0 });
        for (int length : firstLitLen.mid(3) + plainDistances())
            firstSymbols.append({ length, 0 });
        firstRepeat.dynamicHeader(286, 30, DeflateWriter::DefaultCodeLengthCode, firstSymbols);
        firstRepeat.useCodes(firstLitLen, plainDistances());
        firstRepeat.literals("rest");
        firstRepeat.end();
        row("repeat with no length before it", firstRepeat.zlib(), 4, "invalid bit length repeat");
        // 138 + 118 zeros, a 1 for end of block, then three zeros for two distances.
        DeflateWriter pastCounts;
        pastCounts.dynamicHeader(257, 2, DeflateWriter::DefaultCodeLengthCode,
            { { 18, 127 }, { 18, 107 }, { 1, 0 }, { 17, 0 } });
        row("repeat one past the distance lengths", pastCounts.zlib(), 0,
            "invalid bit length repeat");
        // Literals of 9 bits, end of block of 2 and lengths 3 and 4 of 3 bits; eight
        // distances of 3 bits. The repeat of six 3s after symbol 257 covers symbol
        // 258 and the first five distances.
        DeflateWriter crossing;
        QVector<QPair<int, int>> crossingSymbols(256, { 9, 0 });
        crossingSymbols += { { 2, 0 }, { 3, 0 }, { 16, 3 }, { 16, 0 } };
        crossing.dynamicHeader(259, 8, DeflateWriter::DefaultCodeLengthCode, crossingSymbols);
        crossing.useCodes(repeated({ { 256, 9 }, { 1, 2 }, { 2, 3 } }), QVector<int>(8, 3));
        crossing.literals(data.mid(200, 40));
        crossing.match(3, 1);
        crossing.match(4, 16);
        crossing.match(3, 7);
        crossing.end();
        row("repeat from the literal/length lengths into the distance lengths", crossing.zlib(),
            crossing.out.size(), accepted);

        // Codes zlib refuses, and the incomplete ones it takes.
        QVector<int> overLitLen = plainLitLen();
        overLitLen[285] = 5;
        QVector<int> underLitLen = plainLitLen();
        underLitLen[285] = 0;
        QVector<int> overDistances = plainDistances();
        overDistances[29] = 4;
        QVector<int> underDistances = plainDistances();
        underDistances[29] = 0;
        QVector<int> noEndOfBlock = plainLitLen();
        noEndOfBlock[256] = 0;
        const struct
        {
            const char *name;
            QVector<int> litLen, distances;
            const char *zlibSays;
        } codes[] = {
            { "literal/length code over-subscribed", overLitLen, plainDistances(),
                "invalid literal/lengths set" },
            { "literal/length code incomplete", underLitLen, plainDistances(),
                "invalid literal/lengths set" },
            { "distance code over-subscribed", plainLitLen(), overDistances,
                "invalid distances set" },
            { "distance code incomplete", plainLitLen(), underDistances, "invalid distances set" },
            { "no end-of-block code", noEndOfBlock, plainDistances(),
                "invalid code -- missing end-of-block" },
        };
        for (const auto &code : codes) {
            DeflateWriter d;
            d.dynamic(code.litLen, code.distances);
            d.end();
            row(code.name, d.zlib(), 0, code.zlibSays);
        }
        for (bool other : { false, true }) {
            DeflateWriter d;
            d.dynamic(repeated({ { 256, 0 }, { 1, 1 } }), { 0 });
            if (other)
                d.w.code(1, 1);
            else
                d.end();
            row(other ? "literal/length code of one 1-bit code, the other bit"
                      : "literal/length code of one 1-bit code",
                d.zlib(), 0, other ? "invalid literal/length code" : accepted);
        }
        // Distance 4, and 33 to 48 with four extra bits (which the one code's table
        // entries may hold with it).
        for (int symbol : { 3, 10 })
            for (bool other : { false, true }) {
                DeflateWriter d;
                QVector<int> distances(symbol + 1, 0);
                distances[symbol] = 1;
                d.dynamic(plainLitLen(), distances);
                d.literals(data.mid(3000, 48));
                for (int extra : { 0, 15, 6 })
                    d.match(20 + extra,
                        DistanceBase[symbol] + (extra & ((1 << DistanceExtra[symbol]) - 1)));
                if (other) {
                    d.symbol(257);
                    d.w.code(1, 1);
                }
                d.end();
                row("distance code of one 1-bit code, symbol " + QByteArray::number(symbol)
                        + (other ? ", the other bit" : ""),
                    d.zlib(), d.out.size() + (other ? 3 : 0),
                    other ? "invalid distance code" : accepted);
            }
        for (bool used : { false, true }) {
            DeflateWriter d;
            d.dynamic(plainLitLen(), { 0 });
            d.literals("unused");
            if (used)
                d.symbol(257);
            d.end();
            row(used ? "no distance code, used" : "no distance code, unused", d.zlib(),
                d.out.size() + (used ? 3 : 0), used ? "invalid distance code" : accepted);
        }
        DeflateWriter longCodes;
        writeLongCodes(&longCodes);
        row("codes of up to 15 bits", longCodes.zlib(), longCodes.out.size(), accepted);
        for (bool fixed : { true, false }) {
            DeflateWriter d;
            d.stored(data.left(33000), false);
            if (fixed)
                d.fixed();
            else
                d.dynamic(plainLitLen(), plainDistances());
            writeEveryMatch(&d);
            d.end();
            row(fixed ? "every length and distance, fixed codes"
                      : "every length and distance, dynamic codes",
                d.zlib(), d.out.size(), accepted);
        }
    }

    void againstZlib()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, outSize);
        QFETCH(QString, zlibSays);
        QString verdict;
        const QString difference = differenceFromZlib(stream, size_t(outSize), &verdict);
        QCOMPARE(verdict, zlibSays);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Inflating into room whose size is only a bound, as for colour profiles and
    // text: on the same streams, given room for the output and more, just enough, or
    // a byte too little, the inflater accepts exactly where zlib ends within that
    // room, with zlib's bytes.
    void upToCapacity_data() { againstZlib_data(); }

    void upToCapacity()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, outSize);
        for (int capacity : { outSize + 1000, outSize, outSize - 1 }) {
            if (capacity < 1)
                continue;
            QByteArray expected;
            const bool zlibTakes = zlibWithin(stream, size_t(capacity), &expected);
            for (qint64 piece : { qint64(0), qint64(7) }) {
                PieceInput input(stream, piece);
                // Exactly as large as said, so that a write past it is a sanitizer's
                // finding.
                std::vector<uchar> buffer(size_t(capacity), 0x5a);
                size_t size = 0;
                const bool ok = inflateStreamUpTo(&input, buffer.data(), buffer.size(), &size);
                const QByteArray where = "capacity " + QByteArray::number(capacity) + ", pieces of "
                    + QByteArray::number(piece);
                QVERIFY2(ok == zlibTakes, where.constData());
                if (ok)
                    QVERIFY2(QByteArray(reinterpret_cast<const char *>(buffer.data()), int(size))
                            == expected,
                        where.constData());
            }
        }
    }

    // Every stream cut short is refused, wherever the cut: in a header, a code, extra
    // bits, a stored block or the checksum.
    void cutShort_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("outSize");
        QTest::addColumn<int>("blockType");
        QByteArray data;
        for (int i = 0; i < 300; ++i)
            data += QByteArray::number(i * i * 7) + ' ';
        QTest::newRow("dynamic") << deflated(data, 9) << data.size() << 2;
        QTest::newRow("fixed") << deflated(data, 9, Z_FIXED) << data.size() << 1;
        QTest::newRow("stored") << deflated(data.left(100), 0) << 100 << 0;
    }

    void cutShort()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, outSize);
        QFETCH(int, blockType);
        QCOMPARE(uchar(stream.at(2)) >> 1 & 3, blockType);
        for (int cut = 0; cut < stream.size(); ++cut) {
            QString verdict;
            const QString difference
                = differenceFromZlib(stream.left(cut), size_t(outSize), &verdict);
            QVERIFY2(difference.isEmpty(),
                qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(difference)));
            QCOMPARE(verdict, QStringLiteral("cut short"));
        }
    }

    // The pixel data of every PNG payload of the real-world files, handed out chunk
    // by chunk as the PNG decoder reads it.
    void corpus()
    {
        if (!haveCorpus())
            QSKIP("no corpus folder");
        const auto streams = corpusPngStreams();
        QVERIFY(!streams.isEmpty());
        for (const auto &named : streams) {
            const QByteArray &png = named.second;
            QByteArray joined;
            QVector<qint64> ends;
            size_t outSize = 0;
            for (int at = 8; at + 12 <= png.size();) {
                const auto *p = reinterpret_cast<const uchar *>(png.constData() + at);
                const int length = int(qFromBigEndian<quint32>(p));
                if (memcmp(p + 4, "IHDR", 4) == 0) {
                    const size_t w = qFromBigEndian<quint32>(p + 8);
                    const size_t h = qFromBigEndian<quint32>(p + 12);
                    const int channels[] = { 1, 0, 3, 1, 2, 0, 4 };
                    QCOMPARE(int(p[20]), 0); // not interlaced
                    outSize = h * (1 + (w * size_t(channels[p[17] % 7] * p[16]) + 7) / 8);
                } else if (memcmp(p + 4, "IDAT", 4) == 0) {
                    joined += png.mid(at + 8, length);
                    ends.append(joined.size());
                }
                at += 12 + length;
            }
            QByteArray expected;
            QCOMPARE(zlibVerdict(joined, outSize, &expected), QStringLiteral("accepted"));
            QByteArray out;
            PieceInput input(joined, ends);
            qint64 settled = 0;
            QVERIFY2(inflated(&input, outSize, &out, true, &settled), qPrintable(named.first));
            QVERIFY2(out == expected, qPrintable(named.first));
            // All but the last 64 + 32 KiB at most were settled and overwritten.
            QVERIFY2(settled + 98304 >= qint64(outSize), qPrintable(named.first));
        }
    }
};

QTEST_GUILESS_MAIN(InflaterTest)
#include "tst_inflater.moc"
