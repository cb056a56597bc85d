// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The deflate side of the PNG encoder: rows compressed at the effort asked, whole or in
// fixed pieces that threads compress side by side and that are joined into one zlib
// stream, by libdeflate where the build has it and by zlib for flat rows or without it.

#pragma once

#include <QByteArray>
#include <QVector>

namespace PngDeflate {

// How hard a trial's rows are compressed: the fast ranking; the strong level, for the
// best trials of the ranking; or the strongest, for every trial with --smallest.
enum class Effort { Rank, Strong, Strongest };

// The bytes that a piece of the ranking gains at most when it is joined to the next.
constexpr int OpenBytes = 5;

// A buffer of `size` bytes as the allocator gives them, for bytes that are all written
// before they are read and for the output of a coder.
QByteArray uninitialised(qint64 size);

// A zlib stream of the bytes at the level (libdeflate's scale where the build has it);
// empty when memory runs out.
QByteArray deflated(const QByteArray &bytes, int level);

// Whether rows that compressed to `compressed` bytes of `raw` are flat colour.
bool isFlat(qint64 compressed, qint64 raw);

// The length of the pieces rows are compressed in with the effort (0: whole rows), how
// many pieces rows of that length make, and where piece `index` begins.
qint64 pieceLength(Effort effort, bool flat);
int piecesOf(qint64 rows, Effort effort, bool flat);
qint64 pieceStart(qint64 rows, qint64 length, int index);

// Piece `index` of the rows with the effort, and the zlib stream joined from all pieces
// of the rows at the strong level or at the ranking's.
QByteArray piece(const QByteArray &rows, int index, Effort effort, bool flat);
QByteArray joinedPieces(const QByteArray &rows, const QVector<QByteArray> &pieces);
QByteArray joinedRankPieces(const QByteArray &rows, QVector<QByteArray> pieces);

// The rows compressed with the effort, in pieces where they are long; `flat` tells,
// for Strong, whether the ranking found them flat.
QByteArray compressedRows(const QByteArray &rows, Effort effort, bool flat);

} // namespace PngDeflate
