// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_DEFLATEWRITER_H
#define VORLIX_DEFLATEWRITER_H

// Deflate streams for the inflater's test and fuzz seeds: written block by block and
// bit by bit, with any code and any header, sound or not; or by zlib itself.

#include <QByteArray>
#include <QPair>
#include <QVector>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <initializer_list>

// Deflate's bits: fields low bit first, Huffman codes high bit first.
class BitWriter
{
public:
    // The low `count` bits of `value`, then zeros where `count` is above 32.
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit(i < 32 ? (value >> i) & 1 : 0);
    }
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void align()
    {
        while (m_used != 0)
            bit(0);
    }
    void byte(char value) { m_out += value; }
    QByteArray bytes() const { return m_out; }

private:
    void bit(quint32 value)
    {
        if (m_used == 0)
            m_out += '\0';
        if (value)
            m_out[m_out.size() - 1] = char(m_out.at(m_out.size() - 1) | (1 << m_used));
        m_used = (m_used + 1) % 8;
    }

    QByteArray m_out;
    int m_used = 0;
};

// The canonical code of the given code lengths (0: no code), as deflate builds it.
struct HuffmanCode
{
    QVector<int> lengths;
    QVector<quint32> codes;

    explicit HuffmanCode(const QVector<int> &codeLengths = {})
        : lengths(codeLengths)
        , codes(codeLengths.size())
    {
        int counts[16] = {};
        for (int length : lengths)
            ++counts[length];
        counts[0] = 0;
        quint32 next[16] = {};
        for (quint32 length = 1, code = 0; length <= 15; ++length) {
            code = (code + quint32(counts[length - 1])) << 1;
            next[length] = code;
        }
        for (int i = 0; i < lengths.size(); ++i)
            codes[i] = lengths[i] != 0 ? next[lengths[i]]++ : 0;
    }
};

inline QVector<int> repeated(std::initializer_list<QPair<int, int>> runs)
{
    QVector<int> out;
    for (const auto &run : runs)
        out += QVector<int>(run.first, run.second);
    return out;
}

inline const quint16 LengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35,
    43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
inline const quint8 LengthExtra[29]
    = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
inline const quint16 DistanceBase[30] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
inline const quint8 DistanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8,
    8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

// Writes deflate blocks and keeps the output they stand for, so that the stream
// gets the right checksum.
class DeflateWriter
{
public:
    BitWriter w;
    QByteArray out;

    void stored(const QByteArray &data, bool last = true)
    {
        storedWithComplement(data, quint16(~data.size()), last);
    }
    void storedWithComplement(const QByteArray &data, quint16 complement, bool last = true)
    {
        storedHeader(quint16(data.size()), complement, last);
        for (char c : data)
            w.byte(c);
        out += data;
    }
    void storedHeader(quint16 length, quint16 complement, bool last = true)
    {
        w.bits(last, 1);
        w.bits(0, 2);
        w.align();
        w.bits(length, 16);
        w.bits(complement, 16);
    }
    void fixed(bool last = true)
    {
        w.bits(last, 1);
        w.bits(1, 2);
        useCodes(repeated({ { 144, 8 }, { 112, 9 }, { 24, 7 }, { 8, 8 } }), QVector<int>(32, 5));
    }
    // A dynamic block with these codes, their lengths sent one code-length symbol
    // each.
    void dynamic(const QVector<int> &litLen, const QVector<int> &distances, bool last = true,
        const QVector<int> &codeLengthCode = DefaultCodeLengthCode, int type = 2)
    {
        QVector<QPair<int, int>> symbols;
        for (int length : litLen + distances)
            symbols.append({ length, 0 });
        dynamicHeader(litLen.size(), distances.size(), codeLengthCode, symbols, last, type);
        useCodes(litLen, distances);
    }
    // A dynamic block's header as given: the counts, the code-length code's lengths
    // in symbol order, and the code-length symbols with their extra bits.
    void dynamicHeader(int litLenCount, int distanceCount, const QVector<int> &codeLengthCode,
        const QVector<QPair<int, int>> &symbols, bool last = true, int type = 2)
    {
        static const int order[19]
            = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
        w.bits(last, 1);
        w.bits(quint32(type), 2);
        w.bits(quint32(litLenCount - 257), 5);
        w.bits(quint32(distanceCount - 1), 5);
        w.bits(19 - 4, 4);
        for (int symbol : order)
            w.bits(quint32(codeLengthCode[symbol]), 3);
        const HuffmanCode code(codeLengthCode);
        for (const auto &symbol : symbols) {
            w.code(code.codes[symbol.first], code.lengths[symbol.first]);
            if (symbol.first >= 16)
                w.bits(quint32(symbol.second), symbol.first == 16 ? 2 : symbol.first == 17 ? 3 : 7);
        }
    }
    void useCodes(const QVector<int> &litLen, const QVector<int> &distances)
    {
        m_litLen = HuffmanCode(litLen);
        m_distances = HuffmanCode(distances);
    }

    void symbol(int litLen) { w.code(m_litLen.codes[litLen], m_litLen.lengths[litLen]); }
    void distanceSymbol(int symbol)
    {
        w.code(m_distances.codes[symbol], m_distances.lengths[symbol]);
    }
    void literal(int byte)
    {
        symbol(byte);
        out += char(byte);
    }
    void literals(const QByteArray &bytes)
    {
        for (char c : bytes)
            literal(uchar(c));
    }
    void end() { symbol(256); }
    // A match as deflate codes it; past the start of the output it adds zeros.
    void match(int length, int distance)
    {
        int l = 28;
        while (LengthBase[l] > length || (l == 28 && length != 258))
            --l;
        symbol(257 + l);
        w.bits(quint32(length - LengthBase[l]), LengthExtra[l]);
        int d = 29;
        while (DistanceBase[d] > distance)
            --d;
        distanceSymbol(d);
        w.bits(quint32(distance - DistanceBase[d]), DistanceExtra[d]);
        copy(length, distance);
    }
    void copy(int length, int distance)
    {
        for (int i = 0; i < length; ++i)
            out += out.size() >= distance ? out.at(out.size() - distance) : '\0';
    }

    // The zlib stream: header, the blocks, the checksum of the output.
    QByteArray zlib(int cmf = 0x78, int flags = 0) const { return zlibHeader(cmf, flags) + body(); }
    QByteArray body() const
    {
        const quint32 adler = quint32(adler32(adler32(0, nullptr, 0),
            reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())));
        QByteArray checksum(4, '\0');
        qToBigEndian(adler, checksum.data());
        return w.bytes() + checksum;
    }
    // The two header bytes with the check bits that make them a multiple of 31.
    static QByteArray zlibHeader(int cmf, int flags)
    {
        const int check = (31 - (cmf * 256 + flags) % 31) % 31;
        return QByteArray(1, char(cmf)) + char(flags + check);
    }

    // 13 symbols of 4 bits and 16, 17, 18 and the rarest lengths of 5: complete.
    static inline const QVector<int> DefaultCodeLengthCode
        = { 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5 };

private:
    HuffmanCode m_litLen;
    HuffmanCode m_distances;
};

// Complete codes with every symbol for the hand-made dynamic blocks: the 256 bytes
// of 9 bits, end of block and length symbol 257 of 5 and the other length symbols of
// 6; two distance codes of 4 bits and 28 of 5.
inline QVector<int> plainLitLen()
{
    return repeated({ { 256, 9 }, { 2, 5 }, { 28, 6 } });
}

inline QVector<int> plainDistances()
{
    return repeated({ { 2, 4 }, { 28, 5 } });
}

// A literal/length code with codes of 9 to 15 bits, past the 11 bits the inflater's
// first table takes: 12-bit codes in pairs behind one 11-bit prefix each, and a run
// of ever longer ones; and a distance code with codes of 9 to 15 bits, past its 8.
inline QVector<int> longLitLen()
{
    QVector<int> lengths = repeated({ { 254, 8 } });
    lengths += { 9, 10, 11, 12, 13, 14, 15, 15 }; // 254, 255, 256 (end of block), 257..261
    lengths += QVector<int>(16, 12); // 262..277
    return lengths;
}

inline QVector<int> longDistances()
{
    return { 3, 3, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15 };
}

// A block with the long codes: every literal, every length symbol that has a code,
// every distance symbol, in a fixed pseudo-random order.
inline void writeLongCodes(DeflateWriter *d)
{
    d->dynamic(longLitLen(), longDistances());
    for (int i = 0; i < 256; ++i)
        d->literal(i);
    quint32 seed = 5;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int pick = int(seed >> 16);
        if (pick % 3 != 0) {
            d->literal((pick >> 4) & 255);
            continue;
        }
        const int l = (pick >> 2) % 21; // symbols 257..277
        const int d_ = (pick >> 7) % 20;
        const int length = LengthBase[l] + ((pick >> 3) & ((1 << LengthExtra[l]) - 1));
        const int distance = DistanceBase[d_] + ((pick >> 1) & ((1 << DistanceExtra[d_]) - 1));
        d->match(length, qMin(distance, d->out.size()));
    }
    d->end();
}

// Every length from 3 to 258, each followed by a literal and each at another
// distance: the smallest, largest and a middle value of every distance symbol in turn.
// The output must be at least 32768 bytes long before.
inline void writeEveryMatch(DeflateWriter *d)
{
    QVector<int> distances;
    for (int i = 0; i < 30; ++i) {
        const int largest = DistanceBase[i] + (1 << DistanceExtra[i]) - 1;
        distances << DistanceBase[i] << largest << (DistanceBase[i] + largest) / 2;
    }
    for (int length = 3; length <= 258; ++length) {
        d->match(length, distances.at(length % distances.size()));
        d->literal(length & 255);
    }
}

// `data` deflated by zlib at `level` with `strategy`, as a zlib stream.
inline QByteArray deflated(const QByteArray &data, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

#endif
