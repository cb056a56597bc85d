// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_INFLATERSUPPORT_H
#define VORLIX_INFLATERSUPPORT_H

// The inflater against zlib, for its test and its fuzz target: an input that hands a
// stream out in pieces, and zlib's verdict on a stream as Qt's PNG reader asks for
// it (inflate with a window of 32 KiB, up to the end of the stream).

#include "inflater.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <zlib.h>

#include <cstring>

// Gives the bytes of a stream in pieces: a read never goes past the end of the piece
// it starts in, as a read from a PNG stream never goes past the end of an IDAT chunk.
// From `failAt` bytes on (when not negative) every read fails.
class PieceInput : public InflaterInput
{
public:
    // Pieces that end where `pieceEnds` says.
    PieceInput(const QByteArray &data, const QVector<qint64> &pieceEnds, qint64 failAt = -1)
        : m_data(data)
        , m_ends(pieceEnds)
        , m_failAt(failAt)
    { }
    // Pieces of `pieceSize` bytes each, the last one shorter; 0: the whole stream at
    // once.
    PieceInput(const QByteArray &data, qint64 pieceSize, qint64 failAt = -1)
        : m_data(data)
        , m_pieceSize(pieceSize)
        , m_failAt(failAt)
    { }

    qint64 read(uchar *to, qint64 max) override
    {
        if (m_failAt >= 0 && m_at >= m_failAt)
            return -1;
        qint64 end = m_failAt >= 0 ? m_failAt : m_data.size();
        if (m_pieceSize > 0) {
            end = qMin(end, (m_at / m_pieceSize + 1) * m_pieceSize);
        } else {
            while (m_piece < m_ends.size() && m_ends.at(m_piece) <= m_at)
                ++m_piece;
            if (m_piece < m_ends.size())
                end = qMin(end, m_ends.at(m_piece));
        }
        const qint64 count = qMin(max, end - m_at);
        memcpy(to, m_data.constData() + m_at, size_t(count));
        m_at += count;
        return count;
    }

private:
    QByteArray m_data;
    QVector<qint64> m_ends;
    qint64 m_pieceSize = 0;
    qint64 m_failAt;
    qint64 m_at = 0;
    int m_piece = 0;
};

// Follows the inflater's output as the PNG decoder does, and overwrites each settled
// part at once (keeping a copy), so that an inflater that reads or writes a byte after
// calling it settled gives other bytes than zlib. `restore()` puts the copies back.
// `misled()`: the settled count went back or past the end.
class ScribblingProgress : public InflaterProgress
{
public:
    ScribblingProgress(uchar *out, size_t size)
        : m_out(out)
        , m_size(size)
    { }

    void settled(size_t bytes) override
    {
        if (bytes < m_settled || bytes > m_size) {
            m_misled = true;
            return;
        }
        m_kept.append(reinterpret_cast<const char *>(m_out + m_settled), int(bytes - m_settled));
        memset(m_out + m_settled, 0xa5, bytes - m_settled);
        m_settled = bytes;
    }

    void restore()
    {
        if (!m_kept.isEmpty())
            memcpy(m_out, m_kept.constData(), size_t(m_kept.size()));
    }
    bool misled() const { return m_misled; }
    size_t settledBytes() const { return m_settled; }

private:
    uchar *m_out;
    size_t m_size;
    size_t m_settled = 0;
    QByteArray m_kept;
    bool m_misled = false;
};

// Inflates `stream` with zlib and says "accepted" where it ends exactly after an
// output of `outSize` bytes and its last byte, else why not: zlib's own message where
// it has one, "needs a dictionary", "cut short", "longer output", "shorter output" or
// "bytes after the stream". `out` gets zlib's output (at most outSize + 1 bytes).
inline QString zlibVerdict(const QByteArray &stream, size_t outSize, QByteArray *out)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, 15) != Z_OK)
        return QStringLiteral("no zlib");
    out->resize(int(outSize + 1));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef *>(out->data());
    z.avail_out = uInt(out->size());
    const int status = inflate(&z, Z_NO_FLUSH);
    QString verdict;
    if (status == Z_STREAM_END) {
        if (z.total_out != outSize)
            verdict = z.total_out > outSize ? QStringLiteral("longer output")
                                            : QStringLiteral("shorter output");
        else if (z.avail_in != 0)
            verdict = QStringLiteral("bytes after the stream");
        else
            verdict = QStringLiteral("accepted");
    } else if (status == Z_NEED_DICT) {
        verdict = QStringLiteral("needs a dictionary");
    } else if (z.msg) {
        verdict = QString::fromLatin1(z.msg);
    } else if (z.avail_out == 0) {
        verdict = QStringLiteral("longer output");
    } else {
        verdict = QStringLiteral("cut short");
    }
    out->resize(int(z.total_out));
    inflateEnd(&z);
    return verdict;
}

#endif
