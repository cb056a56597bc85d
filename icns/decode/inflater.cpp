// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Deflate decoding (RFC 1950/1951) into an output buffer that holds the whole result.
//
// Bits are read from a 64-bit buffer, refilled a word at a time while the input
// buffer holds at least 8 bytes, and byte by byte at its end. A Huffman code is
// decoded with one table look-up on the next bits (11 for literals and lengths, 8 for
// distances); longer codes go through a second, smaller table. Each table entry says
// what the code means and how many bits the code and the extra bits after it take.
//
// Where zlib refuses a stream, this decoder refuses it too: an over-subscribed or
// incomplete code (zlib allows one code of one bit for literals and lengths and for
// distances, and no distance code at all), a repeat with nothing to repeat or beyond
// the code lengths, a missing end-of-block code, more than 286 literal and length or
// 30 distance codes, the fixed codes' symbols 286, 287 and distances 30, 31, a stored
// block whose length and its complement disagree, block type 3, a distance before the
// start of the output, and a checksum that does not match.

#include "inflater.h"

#include <QtEndian>

#include "checksums.h"

#include <cstring>
#include <memory>

namespace {

// Table entries: the symbol's value (literal byte, base length or distance, or where
// a second-level table starts) in bits 16-31, flags in 12-15 and 7, the length of the
// code (for a second-level table: its index bits) in 8-11, and the bits to consume,
// code and extra bits together, in 0-5. Where a length or distance code and its extra
// bits fit in the first-level index, the table has an entry for each value of the
// extra bits, with the whole length or distance as its value.
constexpr quint32 Literal = 0x8000;
constexpr quint32 Exceptional = 0x4000; // end of block, a second-level table, or invalid
constexpr quint32 SubTable = 0x2000;
constexpr quint32 EndOfBlock = 0x1000;
constexpr quint32 ExtraBits = 0x80; // the value still needs the extra bits after the code

constexpr int LitLenBits = 11;
constexpr int DistanceBits = 8;
constexpr int CodeLengthBits = 7;
// The most entries the tables can need: first level and all second-level tables of
// the worst code (as counted by zlib's "enough" for these first-level sizes).
constexpr int LitLenEnough = 2342;
constexpr int DistanceEnough = 402;

constexpr int MaxLitLen = 288;
constexpr int MaxDistance = 32;
constexpr int InputBytes = 16384;
// The farthest a match reaches back, and how often a caller that follows the output
// hears of it.
constexpr size_t Window = 32768;
constexpr size_t ReportEvery = 65536;

quint32 entry(quint32 value, quint32 flags, quint32 extraBits)
{
    return value << 16 | flags | extraBits;
}

// What each symbol means, without its code length.
struct Meanings
{
    quint32 litLen[MaxLitLen];
    quint32 distance[MaxDistance];
    quint32 codeLength[19];

    Meanings()
    {
        static const quint16 lengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
        static const quint8 lengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3,
            3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
        static const quint16 distanceBase[30]
            = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025,
                  1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
        static const quint8 distanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7,
            7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
        for (int i = 0; i < 256; ++i)
            litLen[i] = entry(quint32(i), Literal, 0);
        litLen[256] = entry(0, Exceptional | EndOfBlock, 0);
        for (int i = 0; i < 29; ++i)
            litLen[257 + i] = entry(lengthBase[i], lengthExtra[i] ? ExtraBits : 0, lengthExtra[i]);
        litLen[286] = litLen[287] = entry(0, Exceptional, 0);
        for (int i = 0; i < 30; ++i)
            distance[i]
                = entry(distanceBase[i], distanceExtra[i] ? ExtraBits : 0, distanceExtra[i]);
        distance[30] = distance[31] = entry(0, Exceptional, 0);
        for (int i = 0; i < 19; ++i)
            codeLength[i] = entry(quint32(i), 0, 0);
    }
};

const Meanings &meanings()
{
    static const Meanings table;
    return table;
}

enum class CodeKind { CodeLengths, LitLen, Distances };

// The low `length` bits of `code` in reverse order.
quint32 reversed(quint32 code, int length)
{
    code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
    code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
    code = (code & 0x0f0f) << 4 | (code >> 4 & 0x0f0f);
    code = (code & 0x00ff) << 8 | (code >> 8 & 0x00ff);
    return code >> (16 - length);
}

// Builds the decoding table of the canonical code with `lengths` for `count` symbols.
// False where zlib refuses the code.
bool buildTable(const quint8 *lengths, int count, const quint32 *meaning, CodeKind kind,
    int tableBits, quint32 *table, int capacity)
{
    // The symbols are counted, and later sorted, in two halves side by side: the
    // increments of one half need not wait for those of the other.
    const int half = count / 2;
    int lowCounts[16] = {};
    int highCounts[16] = {};
    for (int i = 0; i < half; ++i) {
        ++lowCounts[lengths[i]];
        ++highCounts[lengths[half + i]];
    }
    if (count % 2 != 0)
        ++highCounts[lengths[count - 1]];
    int counts[16];
    for (int length = 0; length <= 15; ++length)
        counts[length] = lowCounts[length] + highCounts[length];
    int longest = 15;
    while (longest > 0 && counts[longest] == 0)
        --longest;
    const quint32 invalid = entry(0, Exceptional, 1);
    const int tableSize = 1 << tableBits;
    if (longest == 0) {
        // No symbol at all: zlib accepts the code and refuses any use of it.
        std::fill(table, table + tableSize, invalid);
        return true;
    }
    int left = 1;
    for (int length = 1; length <= 15; ++length) {
        left = 2 * left - counts[length];
        if (left < 0)
            return false; // over-subscribed
    }
    if (left > 0 && (kind == CodeKind::CodeLengths || longest != 1))
        return false; // incomplete

    // The symbols in code order, by code length and then by symbol (unused ones,
    // of length 0, after the others), with their canonical codes bit-reversed: the
    // stream sends a code's first bit first. Within a length the codes count up; the
    // next length starts at twice the code after the last one.
    int lowAt[16];
    int highAt[16];
    for (int length = 1, at = 0; length <= 16; ++length) {
        const int bucket = length % 16;
        lowAt[bucket] = at;
        highAt[bucket] = at + lowCounts[bucket];
        at += counts[bucket];
    }
    quint16 sorted[MaxLitLen];
    for (int i = 0; i < half; ++i) {
        sorted[lowAt[lengths[i]]++] = quint16(i);
        sorted[highAt[lengths[half + i]]++] = quint16(half + i);
    }
    if (count % 2 != 0)
        sorted[highAt[lengths[count - 1]]++] = quint16(count - 1);
    const int used = count - counts[0];
    quint32 codes[MaxLitLen];
    for (int length = 1, i = 0, code = 0; length <= 15; ++length, code <<= 1)
        for (const int end = i + counts[length]; i < end; ++i, ++code)
            codes[i] = reversed(quint32(code), length);

    // Codes up to tableBits fill every entry whose first bits they are. The table
    // grows from one invalid entry, doubling with each length: the entries so far
    // are repeated in the new half, then each code of that length takes the one
    // entry that is its code. Entries that no code reaches (only an incomplete code
    // leaves some) stay invalid; those of longer codes are set below, and so are the
    // length codes and distances whose extra bits fit in the index too, once for
    // each value of their extra bits.
    table[0] = invalid;
    quint16 folded[MaxLitLen];
    int foldedCount = 0;
    int i = 0;
    for (int length = 1; length <= tableBits; ++length) {
        const int filled = 1 << (length - 1);
        std::copy(table, table + filled, table + filled);
        for (; i < used && lengths[sorted[i]] == length; ++i) {
            const quint32 value = meaning[sorted[i]] + (quint32(length) << 8) + quint32(length);
            const quint32 extra = value & ExtraBits ? meaning[sorted[i]] & 0x3f : 0;
            if (extra == 0 || length + int(extra) > tableBits)
                table[codes[i]] = value;
            else
                folded[foldedCount++] = quint16(i);
        }
    }
    for (int k = 0; k < foldedCount; ++k) {
        const int at = folded[k];
        const quint32 length = lengths[sorted[at]];
        const quint32 whole = length + (meaning[sorted[at]] & 0x3f);
        const quint32 base = (meaning[sorted[at]] & ~(ExtraBits | 0x3f)) + (whole << 8) + whole;
        for (quint32 bits = 0; bits < (1u << (whole - length)); ++bits)
            for (quint32 to = codes[at] | bits << length; to < quint32(tableSize);
                 to += 1u << whole)
                table[to] = base + (bits << 16);
    }
    // Longer codes that share their first tableBits bits share a second-level table,
    // as deep as the longest of them, which comes last in code order.
    const quint32 firstMask = quint32(tableSize - 1);
    int next = tableSize;
    while (i < used) {
        const quint32 first = codes[i] & firstMask;
        int end = i;
        while (end < used && (codes[end] & firstMask) == first)
            ++end;
        const int subBits = lengths[sorted[end - 1]] - tableBits;
        if (next + (1 << subBits) > capacity)
            return false;
        table[first] = entry(quint32(next), Exceptional | SubTable, 0) + (quint32(subBits) << 8)
            + quint32(tableBits);
        for (; i < end; ++i) {
            const quint32 length = lengths[sorted[i]] - quint32(tableBits);
            const quint32 value = meaning[sorted[i]] + (length << 8) + length;
            for (quint32 at = codes[i] >> tableBits; at < (1u << subBits); at += 1u << length)
                table[next + int(at)] = value;
        }
        next += 1 << subBits;
    }
    return true;
}

} // namespace
namespace {

// The input: a buffer refilled from the InflaterInput, and the bits taken from it.
// `bits` holds `count` bits of the stream, its low bit first; the bits above them may
// be the stream's next bits already. Past the input's end the buffer reads as zeros,
// counted in `overread`: a stream that uses them is cut short.
struct BitState
{
    quint64 bits = 0;
    quint32 count = 0;
    const uchar *next = nullptr;
    const uchar *end = nullptr;
    quint32 overread = 0;
};

inline quint64 loadLittleEndian64(const uchar *at)
{
    quint64 value;
    memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}

// Whole bytes a word at a time: `count` ends between 56 and 63.
inline void refillWord(BitState &s)
{
    s.bits |= loadLittleEndian64(s.next) << s.count;
    s.next += (63 - s.count) >> 3;
    s.count |= 56;
}

inline quint32 peek(const BitState &s, quint32 bits)
{
    return quint32(s.bits & ((quint64(1) << bits) - 1));
}

inline void consume(BitState &s, quint32 bits)
{
    s.bits >>= bits;
    s.count -= bits;
}

// The bits a table entry stands for: the value and the extra bits after the code.
inline quint32 bitsOf(quint32 entry)
{
    return entry & 0x3f;
}

inline quint32 valueOf(const BitState &s, quint32 entry)
{
    const quint32 bits = quint32(s.bits) & ~(~0u << bitsOf(entry));
    return (entry >> 16) + (bits >> ((entry >> 8) & 15));
}

// A second-level table entry replaces the first-level one after its bits.
inline quint32 lookUp(BitState &s, const quint32 *table, quint32 tableBits)
{
    quint32 e = table[peek(s, tableBits)];
    if (Q_UNLIKELY(e & SubTable)) {
        consume(s, tableBits);
        e = table[(e >> 16) + peek(s, (e >> 8) & 15)];
    }
    return e;
}

// Copies `length` bytes from `distance` bytes back. With room for whole words past
// the match, eight bytes at a time; a pattern shorter than a word is first repeated
// to a multiple of itself that is at least one word long.
inline void copyMatch(uchar *out, quint32 distance, quint32 length, const uchar *end)
{
    const uchar *from = out - distance;
    if (Q_LIKELY(size_t(end - out) >= size_t(length) + 8)) {
        if (distance >= 8) {
            for (quint32 i = 0; i < length; i += 8)
                memcpy(out + i, from + i, 8);
            return;
        }
        if (distance == 1) {
            memset(out, *from, length);
            return;
        }
        // The smallest multiple of the distance that is at least 8.
        static const quint8 periods[8] = { 0, 8, 8, 9, 8, 10, 12, 14 };
        const quint32 period = periods[distance];
        quint32 i = 0;
        for (; i < period - distance && i < length; ++i)
            out[i] = from[i];
        for (; i < length; i += 8)
            memcpy(out + i, out + i - period, 8);
        return;
    }
    for (quint32 i = 0; i < length; ++i)
        out[i] = from[i];
}

class Inflater
{
public:
    Inflater(InflaterInput *input, uchar *out, size_t outSize, InflaterProgress *progress,
        bool exactSize)
        : m_input(input)
        , m_start(out)
        , m_end(out + outSize)
        , m_progress(progress)
        , m_reportAt(progress && outSize > ReportEvery ? out + ReportEvery : m_end)
        , m_checked(out)
        , m_exactSize(exactSize)
    { }

    bool run();
    // The bytes of output, once run() has succeeded.
    size_t produced() const { return m_produced; }

private:
    bool fetch(BitState *s);
    Q_NEVER_INLINE BitState refillSlowly(BitState s);
    inline void refill(BitState &s)
    {
        if (Q_LIKELY(s.end - s.next >= 8))
            refillWord(s);
        else
            s = refillSlowly(s);
    }
    bool toBytes(BitState *s);
    bool ensureBytes(BitState *s, qint64 bytes);
    bool readDynamicCodes(BitState *s);
    bool inflateBlock(BitState *s, uchar **out);
    bool copyStored(BitState *s, uchar **out);
    // Tells the progress how much is settled, once the output has reached m_reportAt.
    void reportIfDue(const uchar *out)
    {
        if (Q_UNLIKELY(out >= m_reportAt && m_reportAt != m_end))
            report(out);
    }
    void report(const uchar *out);

    InflaterInput *m_input;
    uchar *m_start;
    uchar *m_end;
    InflaterProgress *m_progress;
    // Where the output next gets reported; m_end once nobody is to hear more.
    const uchar *m_reportAt;
    // The Adler-32 of the output before m_checked: a settled part is taken into the
    // checksum before anyone may change it.
    const uchar *m_checked;
    quint32 m_adler = 1;
    bool m_inputEnded = false;
    bool m_inputFailed = false;
    const quint32 *m_litLen = nullptr;
    const quint32 *m_distances = nullptr;
    // Whether the stream must fill the output, or may end before.
    const bool m_exactSize;
    size_t m_produced = 0;
    quint32 m_litLenTable[LitLenEnough];
    quint32 m_distanceTable[DistanceEnough];
    uchar m_buffer[InputBytes];
};

// The fixed codes of block type 1, built once.
struct FixedTables
{
    quint32 litLen[LitLenEnough];
    quint32 distances[DistanceEnough];

    FixedTables()
    {
        quint8 lengths[MaxLitLen];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        buildTable(lengths, MaxLitLen, meanings().litLen, CodeKind::LitLen, LitLenBits, litLen,
            LitLenEnough);
        std::fill(lengths, lengths + MaxDistance, 5);
        buildTable(lengths, MaxDistance, meanings().distance, CodeKind::Distances, DistanceBits,
            distances, DistanceEnough);
    }
};

const FixedTables &fixedTables()
{
    static const FixedTables tables;
    return tables;
}

// Reads more input after what is left, keeping the 8 bytes before `next` (bytes of
// `bits`, which a stored block or the checksum take up again). False when no byte
// came.
bool Inflater::fetch(BitState *s)
{
    if (m_inputEnded)
        return false;
    const uchar *keep = s->next - qMin<qint64>(s->next - m_buffer, 8);
    const qint64 kept = s->end - keep;
    memmove(m_buffer, keep, size_t(kept));
    s->next = m_buffer + (s->next - keep);
    qint64 filled = kept;
    while (filled < InputBytes && !m_inputEnded) {
        const qint64 got = m_input->read(m_buffer + filled, InputBytes - filled);
        if (got < 0)
            m_inputFailed = true;
        if (got <= 0)
            m_inputEnded = true;
        else
            filled += got;
    }
    s->end = m_buffer + filled;
    return filled > kept;
}

BitState Inflater::refillSlowly(BitState s)
{
    if (fetch(&s) && s.end - s.next >= 8) {
        refillWord(s);
        return s;
    }
    while (s.count < 56) {
        if (s.next < s.end)
            s.bits |= quint64(*s.next++) << s.count;
        else
            ++s.overread;
        s.count += 8;
    }
    return s;
}

// Goes to the next byte boundary and gives the bytes in `bits` back to the input.
// False when the stream used bits past the input's end.
bool Inflater::toBytes(BitState *s)
{
    consume(*s, s->count % 8);
    const quint32 bytes = s->count / 8;
    if (s->overread > bytes)
        return false;
    s->next -= bytes - s->overread;
    *s = BitState { 0, 0, s->next, s->end, 0 };
    return true;
}

bool Inflater::ensureBytes(BitState *s, qint64 bytes)
{
    while (s->end - s->next < bytes)
        if (!fetch(s))
            return false;
    return true;
}

bool Inflater::copyStored(BitState *s, uchar **out)
{
    if (!toBytes(s) || !ensureBytes(s, 4))
        return false;
    const quint32 length = qFromLittleEndian<quint16>(s->next);
    const quint32 complement = qFromLittleEndian<quint16>(s->next + 2);
    if (length != (~complement & 0xffff) || length > size_t(m_end - *out))
        return false;
    s->next += 4;
    for (quint32 left = length; left > 0;) {
        if (s->next == s->end && !fetch(s))
            return false;
        const quint32 piece = quint32(qMin<qint64>(s->end - s->next, left));
        memcpy(*out, s->next, piece);
        *out += piece;
        s->next += piece;
        left -= piece;
    }
    return true;
}

bool Inflater::readDynamicCodes(BitState *s)
{
    refill(*s);
    const int litLenCount = int(peek(*s, 5)) + 257;
    const int distanceCount = int((s->bits >> 5) & 31) + 1;
    const int codeLengthCount = int((s->bits >> 10) & 15) + 4;
    consume(*s, 14);
    if (litLenCount > 286 || distanceCount > 30)
        return false;
    static const quint8 order[19]
        = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
    quint8 codeLengths[19] = {};
    for (int i = 0; i < codeLengthCount; ++i) {
        if (s->count < 3)
            refill(*s);
        codeLengths[order[i]] = quint8(peek(*s, 3));
        consume(*s, 3);
    }
    quint32 codeLengthTable[1 << CodeLengthBits];
    if (!buildTable(codeLengths, 19, meanings().codeLength, CodeKind::CodeLengths, CodeLengthBits,
            codeLengthTable, 1 << CodeLengthBits))
        return false;

    quint8 lengths[286 + 30];
    const int total = litLenCount + distanceCount;
    for (int n = 0; n < total;) {
        if (s->count < 14)
            refill(*s);
        const quint32 e = codeLengthTable[peek(*s, CodeLengthBits)];
        if (e & Exceptional)
            return false;
        consume(*s, bitsOf(e));
        const quint32 symbol = e >> 16;
        if (symbol < 16) {
            lengths[n++] = quint8(symbol);
            continue;
        }
        quint8 value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (n == 0)
                return false;
            value = lengths[n - 1];
            repeat = 3 + int(peek(*s, 2));
            consume(*s, 2);
        } else if (symbol == 17) {
            repeat = 3 + int(peek(*s, 3));
            consume(*s, 3);
        } else {
            repeat = 11 + int(peek(*s, 7));
            consume(*s, 7);
        }
        if (n + repeat > total)
            return false;
        std::fill(lengths + n, lengths + n + repeat, value);
        n += repeat;
    }
    if (lengths[256] == 0)
        return false; // no end-of-block code
    if (!buildTable(lengths, litLenCount, meanings().litLen, CodeKind::LitLen, LitLenBits,
            m_litLenTable, LitLenEnough)
        || !buildTable(lengths + litLenCount, distanceCount, meanings().distance,
            CodeKind::Distances, DistanceBits, m_distanceTable, DistanceEnough))
        return false;
    m_litLen = m_litLenTable;
    m_distances = m_distanceTable;
    return true;
}

// The symbols of one Huffman-coded block, in two loops. The fast one runs while the
// input buffer holds 32 bytes (three refills) and the output has room for a literal,
// the longest match and a word past it; the careful one takes one symbol with every
// check, at the ends of the input buffer and of the output.
//
// The fast loop starts each symbol with 56 bits or more and looks the next symbol up
// before it refills, so that the look-up does not wait for the refill. The bits
// allow it: a first-level length entry takes at most 16 bits (an 11-bit code and 5
// extra bits) and a distance at most 28 (8 + 7 bits of code and 13 extra bits),
// which leaves 12 for the next look-up of 11; a length from a second-level table
// (up to 20 bits) refills before its distance. Two literals take at most 22 bits.
bool Inflater::inflateBlock(BitState *state, uchar **outAt)
{
    constexpr qint64 FastInput = 32;
    constexpr qint64 FastOutput = 1 + 258 + 40;
    BitState s = *state;
    uchar *out = *outAt;
    uchar *const start = m_start;
    uchar *const end = m_end;
    const quint32 *const litLen = m_litLen;
    const quint32 *const distances = m_distances;
    for (bool ended = false; !ended;) {
        reportIfDue(out);
        // Where the fast loop stops (pointers before the buffers would not be valid),
        // and where it hands over to be reported.
        const uchar *const inputLimit = s.end - s.next >= FastInput ? s.end - FastInput : nullptr;
        const uchar *const outputLimit
            = end - out >= FastOutput ? qMin<const uchar *>(end - FastOutput, m_reportAt) : nullptr;
        if (inputLimit && outputLimit && s.next <= inputLimit && out <= outputLimit) {
            // The next symbol's entry is looked up before the current match is
            // copied.
            refillWord(s);
            quint32 e = litLen[peek(s, LitLenBits)];
            do {
                if (e & Literal) {
                    consume(s, bitsOf(e));
                    *out++ = uchar(e >> 16);
                    e = litLen[peek(s, LitLenBits)];
                    if (e & Literal) {
                        consume(s, bitsOf(e));
                        *out++ = uchar(e >> 16);
                        e = litLen[peek(s, LitLenBits)];
                        refillWord(s);
                        continue;
                    }
                    refillWord(s);
                }
                quint32 length;
                if (Q_UNLIKELY(e & Exceptional)) {
                    if (e & SubTable) {
                        consume(s, LitLenBits);
                        e = litLen[(e >> 16) + peek(s, (e >> 8) & 15)];
                        if (e & Literal) {
                            consume(s, bitsOf(e));
                            *out++ = uchar(e >> 16);
                            refillWord(s);
                            e = litLen[peek(s, LitLenBits)];
                            continue;
                        }
                    }
                    if (e & Exceptional) {
                        if (!(e & EndOfBlock))
                            return false;
                        consume(s, bitsOf(e));
                        ended = true;
                        break;
                    }
                    length = valueOf(s, e);
                    consume(s, bitsOf(e));
                    refillWord(s);
                } else {
                    length = e & ExtraBits ? valueOf(s, e) : e >> 16;
                    consume(s, bitsOf(e));
                }
                e = distances[peek(s, DistanceBits)];
                if (Q_UNLIKELY(e & Exceptional)) {
                    if (!(e & SubTable))
                        return false;
                    consume(s, DistanceBits);
                    e = distances[(e >> 16) + peek(s, (e >> 8) & 15)];
                    if (e & Exceptional)
                        return false;
                }
                const quint32 distance = valueOf(s, e);
                consume(s, bitsOf(e));
                if (Q_UNLIKELY(distance > size_t(out - start)))
                    return false;
                const quint32 next = litLen[peek(s, LitLenBits)];
                refillWord(s);
                const uchar *from = out - distance;
                if (distance >= 8) {
                    // Two words cover most matches, five most others; long matches
                    // whose source lies 16 bytes back or more go 16 bytes at a time.
                    // The room checked above covers what is written past the end.
                    memcpy(out, from, 8);
                    memcpy(out + 8, from + 8, 8);
                    if (length > 16 && distance >= 16) {
                        for (quint32 i = 16; i < length; i += 16)
                            memcpy(out + i, from + i, 16);
                    } else if (length > 16) {
                        memcpy(out + 16, from + 16, 8);
                        memcpy(out + 24, from + 24, 8);
                        memcpy(out + 32, from + 32, 8);
                        for (quint32 i = 40; i < length; i += 8)
                            memcpy(out + i, from + i, 8);
                    }
                } else {
                    copyMatch(out, distance, length, end);
                }
                out += length;
                e = next;
            } while (s.next <= inputLimit && out <= outputLimit);
        }
        if (ended)
            break;

        if (s.count < 48)
            refill(s);
        quint32 e = lookUp(s, litLen, LitLenBits);
        if (e & Literal) {
            if (Q_UNLIKELY(out == end))
                return false;
            *out++ = uchar(e >> 16);
            consume(s, bitsOf(e));
            continue;
        }
        if (Q_UNLIKELY(e & Exceptional)) {
            if (!(e & EndOfBlock))
                return false;
            consume(s, bitsOf(e));
            break;
        }
        const quint32 length = valueOf(s, e);
        consume(s, bitsOf(e));
        e = lookUp(s, distances, DistanceBits);
        if (Q_UNLIKELY(e & Exceptional))
            return false;
        const quint32 distance = valueOf(s, e);
        consume(s, bitsOf(e));
        if (Q_UNLIKELY(distance > size_t(out - start) || length > size_t(end - out)))
            return false;
        copyMatch(out, distance, length, end);
        out += length;
    }
    *state = s;
    *outAt = out;
    return true;
}

void Inflater::report(const uchar *out)
{
    m_reportAt = size_t(m_end - out) > ReportEvery ? out + ReportEvery : m_end;
    if (size_t(out - m_start) <= Window)
        return;
    const uchar *settled = out - Window;
    m_adler = adler32Of(m_checked, size_t(settled - m_checked), m_adler);
    m_checked = settled;
    m_progress->settled(size_t(settled - m_start));
}

bool Inflater::run()
{
    BitState s;
    s.next = s.end = m_buffer;
    if (!ensureBytes(&s, 2) || !isZlibHeader(s.next))
        return false;
    s.next += 2;

    uchar *out = m_start;
    for (bool last = false; !last;) {
        refill(s);
        last = s.bits & 1;
        const int type = int(s.bits >> 1) & 3;
        consume(s, 3);
        bool done = false;
        if (type == 0) {
            done = copyStored(&s, &out);
        } else if (type == 1) {
            m_litLen = fixedTables().litLen;
            m_distances = fixedTables().distances;
            done = inflateBlock(&s, &out);
        } else if (type == 2) {
            done = readDynamicCodes(&s) && inflateBlock(&s, &out);
        }
        if (!done || s.overread > s.count / 8)
            return false;
        reportIfDue(out);
    }
    // The Adler-32 checksum, most significant byte first, and then nothing more.
    if (!toBytes(&s) || !ensureBytes(&s, 4))
        return false;
    const quint32 expected = qFromBigEndian<quint32>(s.next);
    s.next += 4;
    if ((m_exactSize && out != m_end) || s.next != s.end || fetch(&s) || m_inputFailed)
        return false;
    m_produced = size_t(out - m_start);
    return adler32Of(m_checked, size_t(out - m_checked), m_adler) == expected;
}

} // namespace

bool isZlibHeader(const uchar *header)
{
    return (header[0] & 0x0f) == 8 && (header[0] >> 4) <= 7
        && (header[0] << 8 | header[1]) % 31 == 0 && !(header[1] & 0x20);
}

bool inflateStream(InflaterInput *input, uchar *out, size_t outSize, InflaterProgress *progress)
{
    std::unique_ptr<Inflater> inflater(new Inflater(input, out, outSize, progress, true));
    return inflater->run();
}

bool inflateStreamUpTo(InflaterInput *input, uchar *out, size_t capacity, size_t *size)
{
    std::unique_ptr<Inflater> inflater(new Inflater(input, out, capacity, nullptr, false));
    if (!inflater->run())
        return false;
    *size = inflater->produced();
    return true;
}
