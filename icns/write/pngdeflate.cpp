// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "pngdeflate.h"

#include <QtEndian>

#include <limits>
#include <vector>

#ifdef VORLIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

namespace PngDeflate {

namespace {

// Level 2 ranks trials nearly in the order the strong levels put them, at a small part
// of their time. Levels 10 to 12 are libdeflate's near-optimal parses, which gain 1 to
// 2 % over level 9 on detailed pictures; 11 gains nine tenths of what 12 does over 10
// (3.7 % on a noisy 512 px picture) for a third of the extra time; 12 is the strongest.
// Rows that compress to less than a twentieth (flat colours) are long repeats, which
// zlib's level 9, with its long hash chains, finds as well as libdeflate's level 12
// does, in a small part of its time (16 % fewer bytes than level 10 on a flat logo):
// those go to zlib.
constexpr int RankLevel = 2;
#ifdef VORLIX_HAVE_LIBDEFLATE
constexpr int StrongLevel = 11;
constexpr int StrongestLevel = 12;
#else
constexpr int StrongLevel = 9;
constexpr int StrongestLevel = 9;
#endif
constexpr int ZlibStrongest = 9;

// A zlib stream of the bytes by zlib itself; empty when memory runs out.
QByteArray zlibDeflated(const QByteArray &bytes, int level)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out = uninitialised(qint64(size));
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), level)
        != Z_OK)
        return QByteArray();
    out.truncate(int(size));
    return out;
}

// Long rows are compressed in pieces of about these lengths, side by side on the
// threads, and the pieces joined into one stream (as pigz does): one picture's rows no
// longer keep the other threads waiting. The boundaries depend on the rows alone, so the
// bytes never depend on the number of threads. A piece through zlib takes the 32 KiB
// before it as its dictionary and costs only its own block header and a sync flush, so
// its pieces are short. libdeflate has no dictionary: each of its pieces starts its
// blocks and its matches afresh, which costs 0.13 % on a noisy 1024 px picture in
// pieces of 1 MiB, and 0.22 % in pieces of half that. Rows of about one piece or less
// are compressed whole. The ranking compares the sizes of its pieces alone.
constexpr qint64 LibdeflatePiece = 1024 * 1024;
constexpr qint64 ZlibPiece = 256 * 1024;
constexpr qint64 RankPiece = 512 * 1024;

// The number of pieces of about `length` bytes in rows.
int pieceCount(qint64 rows, qint64 length)
{
    return int(qMax<qint64>(1, (rows + length / 2) / length));
}

// The zlib stream's two header bytes: a 32 KiB window, and "best compression", which
// readers take as a hint only.
const char ZlibHeader[] = { '\x78', '\xda' };

// Deflate blocks of rows [from, from + size) by zlib, with the window before them as its
// dictionary; all but the last piece end with an empty stored block (a sync flush), on a
// whole byte, so that the next piece can follow. Empty when memory runs out.
QByteArray zlibPiece(const QByteArray &rows, qint64 from, qint64 size, bool last, int level)
{
    z_stream stream = {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const qint64 window = qMin<qint64>(from, 32768);
    const auto *bytes = reinterpret_cast<const Bytef *>(rows.constData());
    QByteArray out = uninitialised(qint64(deflateBound(&stream, uLong(size))) + 16);
    bool done
        = !window || deflateSetDictionary(&stream, bytes + from - window, uInt(window)) == Z_OK;
    if (done) {
        stream.next_in = const_cast<Bytef *>(bytes + from);
        stream.avail_in = uInt(size);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        // A flush that filled the output may not be complete.
        done = stream.avail_in == 0
            && (last ? status == Z_STREAM_END : status == Z_OK && stream.avail_out > 0);
    }
    const qint64 made = qint64(out.size()) - stream.avail_out;
    deflateEnd(&stream);
    if (!done)
        return QByteArray();
    out.truncate(int(made));
    return out;
}

#ifdef VORLIX_HAVE_LIBDEFLATE
// Makes deflate blocks that end a stream (the last block marked final) ones that another
// piece may follow: the mark of the final block cleared, then an empty stored block,
// which ends on a whole byte, as a sync flush of zlib's does. Where the final block
// begins only an inflater can tell: zlib's stops after each block and says where the
// next begins, in bits. False where the blocks do not decode.
bool leaveOpen(QByteArray *blocks)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(blocks->data());
    stream.avail_in = uInt(blocks->size());
    // The output is not kept: the inflater holds its window itself.
    std::vector<Bytef> scratch(64 * 1024);
    // At the end of a block the inflater says so (128), and whether it was the final
    // one (64), with the bits of the last byte read that it has not used.
    qint64 finalBlock = 0; // in bits from the start
    int spareBits = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = scratch.data();
        stream.avail_out = uInt(scratch.size());
        status = inflate(&stream, Z_BLOCK);
        if (status != Z_OK || !(stream.data_type & 128))
            continue;
        spareBits = stream.data_type & 7;
        if (!(stream.data_type & 64))
            finalBlock = qint64(stream.total_in) * 8 - spareBits;
    }
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        return false;
    (*blocks)[int(finalBlock / 8)]
        = char(blocks->at(int(finalBlock / 8)) & ~(1 << (finalBlock % 8)));
    // The stored block's three header bits, all zero, go in the spare bits of the last
    // byte where they fit, else in one more byte.
    const int last = blocks->size() - 1;
    (*blocks)[last] = char(blocks->at(last) & ((1 << (8 - spareBits)) - 1));
    if (spareBits < 3)
        blocks->append('\0');
    blocks->append("\0\0\xff\xff", 4);
    return true;
}

// Deflate blocks of rows [from, from + size) by libdeflate, the last one marked final;
// empty when memory runs out.
QByteArray libdeflatePiece(const QByteArray &rows, qint64 from, qint64 size, int level)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return QByteArray();
    QByteArray out
        = uninitialised(qint64(libdeflate_deflate_compress_bound(compressor, size_t(size))));
    const size_t made = libdeflate_deflate_compress(
        compressor, rows.constData() + from, size_t(size), out.data(), size_t(out.size()));
    libdeflate_free_compressor(compressor);
    out.truncate(int(made));
    return out;
}
#endif

} // namespace

// A buffer of `size` bytes as the allocator gives them: for bytes that are all written
// before they are read, and for the output of a coder, of which only the part written is
// kept. A large buffer filled first would have every page of it touched (and zeroed)
// for nothing.
QByteArray uninitialised(qint64 size)
{
    QByteArray bytes;
    bytes.resize(int(size));
    return bytes;
}

// A zlib stream of the bytes by libdeflate, or by zlib where the build has no
// libdeflate; empty when memory runs out.
QByteArray deflated(const QByteArray &bytes, int level)
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    if (!compressor)
        return QByteArray();
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size_t(bytes.size()));
    QByteArray out
        = uninitialised(qint64(qMin<size_t>(bound, size_t(std::numeric_limits<int>::max()))));
    const size_t size = libdeflate_zlib_compress(
        compressor, bytes.constData(), size_t(bytes.size()), out.data(), size_t(out.size()));
    libdeflate_free_compressor(compressor);
    if (size == 0)
        return QByteArray();
    out.truncate(int(size));
    return out;
#else
    return zlibDeflated(bytes, level);
#endif
}

bool isFlat(qint64 compressed, qint64 raw)
{
    return compressed * 20 < raw;
}

// Where piece `index` of rows begins: the pieces are of one length, but for the last.
qint64 pieceStart(qint64 rows, qint64 length, int index)
{
    const int count = pieceCount(rows, length);
    return index == count ? rows : index * ((rows + count - 1) / count);
}

// The length of the pieces rows are compressed in with the effort (0: whole rows). The
// strongest effort spends the time on whole rows.
qint64 pieceLength(Effort effort, bool flat)
{
    switch (effort) {
    case Effort::Rank:
        return RankPiece;
    case Effort::Strong:
#ifdef VORLIX_HAVE_LIBDEFLATE
        return flat ? ZlibPiece : LibdeflatePiece;
#else
        Q_UNUSED(flat);
        return ZlibPiece;
#endif
    case Effort::Strongest:
        break;
    }
    return 0;
}

int piecesOf(qint64 rows, Effort effort, bool flat)
{
    const qint64 length = pieceLength(effort, flat);
    return length ? pieceCount(rows, length) : 1;
}

// Piece `index` of the rows with the effort (the ranking's or the strong one); `flat`
// tells, for the strong effort, whether the ranking found the rows flat. By zlib, and by
// libdeflate at the strong level, ready to be joined; by libdeflate at the ranking's
// level, its blocks end a stream: the ranking needs only their size, and
// joinedRankPieces() leaves them open for a trial that is kept.
QByteArray piece(const QByteArray &rows, int index, Effort effort, bool flat)
{
    const qint64 length = pieceLength(effort, flat);
    const qint64 from = pieceStart(rows.size(), length, index);
    const qint64 size = pieceStart(rows.size(), length, index + 1) - from;
    const bool last = from + size == rows.size();
#ifdef VORLIX_HAVE_LIBDEFLATE
    if (effort == Effort::Rank)
        return libdeflatePiece(rows, from, size, RankLevel);
    if (!flat) {
        QByteArray blocks = libdeflatePiece(rows, from, size, StrongLevel);
        if (!last && !blocks.isEmpty() && !leaveOpen(&blocks))
            blocks.clear();
        return blocks;
    }
#endif
    return zlibPiece(rows, from, size, last, effort == Effort::Rank ? RankLevel : ZlibStrongest);
}

// The zlib stream of rows made of its pieces; empty where one is missing.
QByteArray joinedPieces(const QByteArray &rows, const QVector<QByteArray> &pieces)
{
    QByteArray out(ZlibHeader, 2);
    for (const QByteArray &piece : pieces) {
        if (piece.isEmpty())
            return QByteArray();
        out += piece;
    }
    char check[4];
    qToBigEndian(quint32(adler32_z(
                     1, reinterpret_cast<const Bytef *>(rows.constData()), size_t(rows.size()))),
        check);
    out.append(check, 4);
    return out;
}

// The zlib stream of rows made of the pieces piece() makes at the ranking's level;
// empty where one is missing or does not decode.
QByteArray joinedRankPieces(const QByteArray &rows, QVector<QByteArray> pieces)
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    for (int k = 0; k + 1 < pieces.size(); ++k)
        if (!pieces.at(k).isEmpty() && !leaveOpen(&pieces[k]))
            return QByteArray();
#endif
    return joinedPieces(rows, pieces);
}

// The rows compressed with the effort, in pieces where they are long (but for the
// strongest effort, which spends the time); `flat` tells, for Strong, whether the
// ranking found them flat.
QByteArray compressedRows(const QByteArray &rows, Effort effort, bool flat)
{
    const int count = piecesOf(rows.size(), effort, flat);
    if (count > 1) {
        QVector<QByteArray> pieces;
        for (int k = 0; k < count; ++k)
            pieces.append(piece(rows, k, effort, flat));
        return effort == Effort::Rank ? joinedRankPieces(rows, pieces) : joinedPieces(rows, pieces);
    }
    switch (effort) {
    case Effort::Rank:
        return deflated(rows, RankLevel);
    case Effort::Strong:
        return flat ? zlibDeflated(rows, ZlibStrongest) : deflated(rows, StrongLevel);
    case Effort::Strongest:
        break;
    }
    QByteArray best = deflated(rows, StrongestLevel);
#ifdef VORLIX_HAVE_LIBDEFLATE
    if (!best.isEmpty() && isFlat(best.size(), rows.size())) {
        const QByteArray zlib = zlibDeflated(rows, ZlibStrongest);
        if (!zlib.isEmpty() && zlib.size() < best.size())
            best = zlib;
    }
#endif
    return best;
}

} // namespace PngDeflate
