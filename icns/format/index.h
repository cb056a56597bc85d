// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_INDEX_H
#define VORLIX_INDEX_H

// The index of an icon file: every picture block and mask block the walk over the
// file's blocks found, the containers and nested families they lie in, and what PNG
// streams declare about their size. Payloads stay on the device.

#include <QHash>
#include <QIODevice>
#include <QSize>
#include <QVector>

// How much of a payload the classification looks at: the signatures, and the header
// of a PNG stream, which names its size.
constexpr qint64 HeadBytes = 32;

// The 8-byte header of a block, and the form of a table-of-contents entry. `length`
// counts the whole block, these 8 bytes included.
struct BlockHeader
{
    quint32 ostype = 0;
    quint32 length = 0;
};

// The index record of one picture block. The payload stays on the device.
struct IconEntry
{
    enum Flags : quint32 {
        HoldsImage = 1,
        HoldsMask = 2,
    };
    enum DataFormat : quint32 {
        FormatUnknown = 0,
        FormatRaw = 1,
        FormatRle24 = 2,
        FormatPng = 3,
        FormatJpeg2000 = 4,
        FormatArgb = 5, // "ARGB", then four run-length coded planes (alpha, red, green, blue)
    };

    quint32 ostype = 0;
    quint32 variant = 0; // type code of the enclosing variant container, 0 at top level
    quint32 group = 0; // the group letter of the type code, as a Latin-1 code
    quint32 width = 0;
    quint32 height = 0;
    quint32 depth = 0;
    quint32 flags = 0;
    DataFormat dataFormat = FormatUnknown;
    quint32 dataLength = 0; // block length - 8, wrapping for lengths below 8
    // 1 when the payload runs past the end of the file, or of the container or root
    // block that holds it: its picture cannot be whole, whatever the payload's kind.
    // A 32-bit field like the others, before dataOffset where it fills what would be
    // padding: GCC 12 misreads copies of a record with a bool into a QVector as writes
    // past its end.
    quint32 cutShort = 0;
    qint64 dataOffset = 0; // device position of the first payload byte

    bool operator==(const IconEntry &other) const;
    bool operator!=(const IconEntry &other) const { return !(*this == other); }
};
Q_DECLARE_TYPEINFO(IconEntry, Q_PRIMITIVE_TYPE);

// How the pictures of a container are meant to be shown, where the file says so.
enum class Appearance {
    Unknown,
    Dark, // FD D9 2F A8, or an asset-compiler block whose "info" names a "~dark" asset
    Selected, // "slct"
    Template, // "sbtp"
};

// A block that holds pictures of its own: a variant container ("odrp", "tile", ...) or
// a nested family (the dark appearance, the selected and template renditions, the
// asset compiler's blocks). Its pictures name it as their `variant`.
struct NestedFamily
{
    quint32 type = 0;
    Appearance appearance = Appearance::Unknown;
    qint64 offset = 0; // device position of the first payload byte
    quint32 length = 0; // of the payload
};
Q_DECLARE_TYPEINFO(NestedFamily, Q_PRIMITIVE_TYPE);

struct IconIndex
{
    QVector<IconEntry> icons; // the pictures, in QImageReader's numbering (file order)
    QVector<IconEntry> masks; // the blocks that hold a mask
    QVector<NestedFamily> families; // in file order
    // The sizes that PNG streams declare in their headers, by payload position; an
    // empty size for a header whose size does not fit an int.
    QHash<qint64, QSize> declaredSizes;

    // The family of a container code, or null.
    const NestedFamily *family(quint32 type) const;
};

// One block of a file as the walk met it, for a listing of the whole file.
struct BlockRecord
{
    enum Role {
        Root, // an "icns" header: of the file, or at the start of a nested family
        TableOfContents,
        Metadata, // a property list ("info"), a name, the version ("icnV"), a colour table
        VariantContainer,
        NestedFamily,
        Picture,
        Mask,
        PictureAndMask, // one block that is both (ICN#)
        Refused, // a type code outside the pattern, or a payload of no known picture
        Skipped, // an "icns" or "TOC " header where none belongs
    };

    qint64 offset = 0; // device position of the block's header
    quint32 type = 0;
    quint32 length = 0; // of the whole block, its header included
    quint32 container = 0; // the variant or nested family it lies in, 0 at the top level
    Role role = Refused;
    // For a block that the table of contents lists (length is the table's): the length
    // its own header gives where the two differ, else 0; and whether the walk went on
    // from the block by that length rather than by the table's.
    quint32 headerLength = 0;
    quint32 walkedByHeader = 0;
};
Q_DECLARE_TYPEINFO(BlockRecord, Q_PRIMITIVE_TYPE);

// Walks the device's blocks from its start and fills the index. False, with the
// warning that says why, when the file cannot be indexed; the index then holds what
// the walk found before it failed. The device is left where the walk stopped.
bool scanIcns(QIODevice *device, IconIndex *index);

// The same walk, which also lists every block it meets in *blocks, in file order:
// those listed by a table of contents too, where the walk reads the table rather
// than the blocks. Nothing else differs: the index, the warnings and the device's
// position are those of the walk without the list.
bool scanIcns(QIODevice *device, IconIndex *index, QVector<BlockRecord> *blocks);

#endif
