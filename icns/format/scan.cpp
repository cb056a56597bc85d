// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Indexing: the walk over the block chain, its variant containers and nested
// families. Each picture block goes to the classification (classify.cpp).

#include "blockreader.h"
#include "classify.h"
#include "devicewindow.h"
#include "index.h"
#include "subtype.h"
#include "typecode.h"
#include "warnings.h"

#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QSet>
#include <QtEndian>

namespace {

bool isVariantContainer(quint32 type)
{
    return type == osType("drop") || type == osType("odrp") || type == osType("open")
        || type == osType("over") || type == osType("tile");
}

// Today's files nest whole families of pictures in a top-level block: the selected
// and template renditions, the dark appearance (FD D9 2F A8), and blocks that Apple's
// asset compiler names by codes of its own, outside the type-code pattern.
bool isNestedFamily(quint32 type)
{
    return type == osType("slct") || type == osType("sbtp") || type == DarkFamilyType;
}

// Metadata blocks: property lists ("info"), a name, the version ("icnV"), a colour
// table. Never pictures; inside a nested family the table of contents joins them.
bool isMetadata(quint32 type)
{
    return type == osType("info") || type == osType("name") || type == osType("icnV")
        || type == osType("clut");
}

// Whether the length bytes at position hold a chain of blocks, each at least 8 bytes
// long, the last ending exactly at the end, optionally behind an "icns" header. A
// family cut short by the end of the device holds a chain when its blocks run up to
// or past that end, so that its pictures are told of as cut short rather than lost.
// The device is left where it was.
bool holdsBlockChain(QIODevice *dev, qint64 deviceSize, qint64 position, quint32 length)
{
    const qint64 claimedEnd = position + length;
    const bool cut = claimedEnd > deviceSize;
    const qint64 end = qMin(claimedEnd, deviceSize);
    if (length < 8)
        return false;
    const qint64 start = dev->pos();
    bool chain = false;
    if (dev->seek(position)) {
        qint64 pos = position;
        int blocks = 0;
        bool broken = false;
        while (pos < end && !broken) {
            const QByteArray head = pos + 8 <= end ? dev->read(8) : QByteArray();
            if (head.size() != 8) {
                broken = true;
                break;
            }
            const quint32 type = qFromBigEndian<quint32>(head.constData());
            const quint32 blockLength = qFromBigEndian<quint32>(head.constData() + 4);
            if (blocks == 0 && pos == position && type == osType("icns")) {
                pos += 8;
                continue;
            }
            if (type == 0 || blockLength < 8 || blockLength > claimedEnd - pos) {
                broken = true;
                break;
            }
            pos += blockLength;
            ++blocks;
            if (pos < end && !dev->seek(pos))
                broken = true;
        }
        chain = !broken && blocks > 0 && (pos == end || (cut && pos > end));
    }
    dev->seek(start);
    return chain;
}

// Whether a binary property list holds an ASCII string ending in "~dark": the asset
// compiler names the asset of the dark appearance so ("icon_512x512~dark"). A short
// string is a marker byte 0x5N followed by its N characters, a longer one 0x5F, the
// integer marker 0x10 and a one-byte length.
bool namesDarkAsset(const QByteArray &plist)
{
    const QByteArray suffix("~dark");
    for (int at = plist.indexOf(suffix); at >= 0; at = plist.indexOf(suffix, at + 1)) {
        const int end = at + suffix.size();
        for (int length = suffix.size(); length <= 255 && length + 3 <= end; ++length) {
            const int start = end - length;
            if (length < 15 && uchar(plist.at(start - 1)) == 0x50 + length)
                return true;
            if (uchar(plist.at(start - 3)) == 0x5f && plist.at(start - 2) == 0x10
                && uchar(plist.at(start - 1)) == length)
                return true;
        }
    }
    return false;
}

// The most of a nested family's property list that is looked at for its appearance;
// the asset compiler's lists take a few hundred bytes.
constexpr qint64 MaxPropertyListBytes = 64 * 1024;

Appearance appearanceOf(quint32 type)
{
    switch (type) {
    case DarkFamilyType:
        return Appearance::Dark;
    case osType("slct"):
        return Appearance::Selected;
    case osType("sbtp"):
        return Appearance::Template;
    }
    return Appearance::Unknown;
}

// The walk that fills one index.
class IndexWalk
{
public:
    IndexWalk(BlockReader &reader, IconIndex *index, QMap<qint64, BlockRecord> *blocks)
        : m_reader(reader)
        , m_index(index)
        , m_blocks(blocks)
    { }

    bool walkChain();

private:
    bool walkTopLevelBlock(const BlockHeader &header, qint64 payloadPosition, qint64 expectedEnd);
    bool walkTableOfContents(
        const BlockHeader &header, qint64 blockEnd, qint64 expectedEnd, bool *done);
    bool walkContainer(const BlockHeader &container, qint64 blockEnd, bool nested);
    bool indexBlock(const BlockHeader &header, const TypeCodeParts &parts, qint64 payloadPosition,
        quint32 variant, qint64 end);
    void classify(const BlockHeader &header, const TypeCodeParts &parts, qint64 payloadPosition,
        quint32 variant, const char *head, qint64 headSize, qint64 end);

    // The role a block took, from what its classification added to the index.
    BlockRecord::Role roleFrom(int iconsBefore, int masksBefore) const;
    void record(
        const BlockHeader &header, qint64 offset, quint32 container, BlockRecord::Role role);

    BlockReader &m_reader;
    IconIndex *m_index;
    // The blocks met so far by header position, when asked for; a block listed by the
    // table of contents and met again afterwards keeps one record.
    QMap<qint64, BlockRecord> *m_blocks;
    // The payload positions of every entry indexed once a table of contents is seen,
    // so that a block already indexed from the table is recognised in constant time.
    // Only the blocks after the table are looked up, and the table is the first block
    // of the root: a file without one fills no set.
    QSet<qint64> m_indexedOffsets;
    bool m_tableSeen = false;
};

bool scanBlocks(QIODevice *device, IconIndex *index, QMap<qint64, BlockRecord> *blocks)
{
    *index = IconIndex();
    if (!device || !device->isReadable() || device->isSequential())
        return false;
    if (!device->seek(0))
        return false;

    BlockReader reader(device);
    // Files hold from one picture to a few dozen, each in a block of 8 bytes at the
    // least: room for the first of them at once, rather than growing step by step.
    index->icons.reserve(int(qBound(qint64(0), (reader.size() - 8) / 8, qint64(16))));
    const bool walked = IndexWalk(reader, index, blocks).walkChain();
    // The device ends where the walk stopped; one that cannot get there fails the
    // scan, as a skip it refused would have.
    const bool there = reader.sync();
    return walked && there;
}

} // namespace

bool scanIcns(QIODevice *device, IconIndex *index)
{
    return scanIcns(device, index, nullptr);
}

bool scanIcns(QIODevice *device, IconIndex *index, QVector<BlockRecord> *blocks)
{
    QMap<qint64, BlockRecord> met;
    const bool scanned = scanBlocks(device, index, blocks ? &met : nullptr);
    if (blocks) {
        blocks->clear();
        for (const BlockRecord &block : met)
            blocks->append(block);
    }
    return scanned;
}

bool IndexWalk::walkChain()
{
    BlockReader &reader = m_reader;
    qint64 expectedEnd = reader.size();

    for (;;) {
        if (reader.atEnd() && reader.pos() >= expectedEnd)
            return true;
        const BlockHeader header = reader.readHeader();
        if (!reader.ok())
            return false;

        const qint64 payloadPosition = reader.pos();
        const quint32 payloadLength = header.length - 8;
        const qint64 blockEnd = payloadPosition + payloadLength;

        if (header.ostype == 0) {
            qCWarning(lcIcns, IcnsWarning::BadHeader,
                QByteArray::number(payloadPosition).constData(),
                osTypeText(header.ostype).constData(), header.length);
            return false;
        }

        if (header.ostype == osType("icns")) {
            // The root holds the whole file; its payload is the chain of top-level
            // blocks, so the walk goes on into it.
            record(header, payloadPosition - 8, 0,
                payloadPosition == 8 ? BlockRecord::Root : BlockRecord::Skipped);
            if (payloadPosition == 8) {
                expectedEnd = header.length;
                if (reader.size() < qint64(header.length)) {
                    qCWarning(lcIcns, "%s", IcnsWarning::FileIncomplete);
                    return false;
                }
            } else {
                reader.skipPayload(payloadLength);
            }
            continue;
        }

        if (header.ostype == osType("TOC ")) {
            record(header, payloadPosition - 8, 0,
                payloadPosition == 16 ? BlockRecord::TableOfContents : BlockRecord::Skipped);
            if (payloadPosition != 16) {
                reader.skipPayload(payloadLength);
                continue;
            }
            bool done = false;
            if (!walkTableOfContents(header, blockEnd, expectedEnd, &done))
                return false;
            if (done)
                return true;
            continue;
        }

        if (!walkTopLevelBlock(header, payloadPosition, expectedEnd))
            return false;
    }
}

// One top-level block besides the root's header and the table of contents: a variant
// container or a nested family, which the walk goes into; metadata, passed over; a
// picture or mask block, indexed unless the table of contents listed it already.
// A picture whose block runs past expectedEnd, where the root ends, is cut short.
// Afterwards the reader stands after the block.
bool IndexWalk::walkTopLevelBlock(
    const BlockHeader &header, qint64 payloadPosition, qint64 expectedEnd)
{
    BlockReader &reader = m_reader;
    const quint32 payloadLength = header.length - 8;
    const qint64 blockEnd = payloadPosition + payloadLength;

    if (isVariantContainer(header.ostype)) {
        record(header, payloadPosition - 8, 0, BlockRecord::VariantContainer);
        return walkContainer(header, blockEnd, false);
    }

    const TypeCodeParts parts = splitTypeCode(header.ostype);
    const bool nested = isNestedFamily(header.ostype)
        || (!parts.matched && reader.sync()
            && holdsBlockChain(reader.device(), reader.size(), payloadPosition, payloadLength));
    if (nested) {
        record(header, payloadPosition - 8, 0, BlockRecord::NestedFamily);
        return walkContainer(header, blockEnd, true);
    }

    if (isMetadata(header.ostype)) {
        record(header, payloadPosition - 8, 0, BlockRecord::Metadata);
        reader.skipPayload(payloadLength);
        return true;
    }

    if (!(m_tableSeen && m_indexedOffsets.contains(payloadPosition))) {
        const int icons = m_index->icons.size(), masks = m_index->masks.size();
        if (!reader.sync() || !indexBlock(header, parts, payloadPosition, 0, expectedEnd))
            return false;
        record(header, payloadPosition - 8, 0, roleFrom(icons, masks));
    } else if (m_blocks) {
        // Listed by the table of contents: the walk goes on by the block's own header.
        const auto listed = m_blocks->find(payloadPosition - 8);
        if (listed != m_blocks->end() && listed->length != header.length) {
            listed->headerLength = header.length;
            listed->walkedByHeader = 1;
        }
    }
    reader.skipPayload(payloadLength);
    return true;
}

// The table of contents at the start of the root's payload. Each entry describes one
// of the blocks that follow the table, in file order and without gaps; runningPosition
// runs along their payload positions. The table is read in one piece, and the payloads
// are visited forwards, in the order they lie in, before the walk goes back to the end
// of the table: each jump on a file costs a system call and a refill of its buffer.
// *done tells that the table listed every block of the file, so that the walk ends.
bool IndexWalk::walkTableOfContents(
    const BlockHeader &header, qint64 blockEnd, qint64 expectedEnd, bool *done)
{
    BlockReader &reader = m_reader;
    const quint32 entryCount = (header.length - 8) / 8;
    qint64 runningPosition = qint64(header.length) + 16;
    bool nestedListed = false;
    m_tableSeen = true;
    const qint64 tableStart = reader.pos();
    const QByteArray table = reader.readBytes(qint64(entryCount) * 8);
    qint64 afterEntry = tableStart;
    for (quint32 i = 0; i < entryCount; ++i) {
        const BlockHeader entry = reader.headerIn(table, i);
        afterEntry = tableStart + qMin(qint64(i + 1) * 8, qint64(table.size()));
        if (entry.ostype == 0) {
            qCWarning(
                lcIcns, IcnsWarning::BadTableEntry, QByteArray::number(afterEntry).constData());
            return reader.seekWithin(blockEnd);
        }
        // A property list or a name is never a picture, wherever it is listed. A
        // nested family is no picture either: the walk goes on to it after the table,
        // where its own pictures are indexed.
        const bool metadata = entry.ostype == osType("info") || entry.ostype == osType("name");
        const bool nested = isNestedFamily(entry.ostype);
        nestedListed = nestedListed || nested;
        const int icons = m_index->icons.size(), masks = m_index->masks.size();
        // A code outside the pattern only warns: its block is not looked at.
        const TypeCodeParts parts
            = metadata || nested ? TypeCodeParts() : acceptedTypeCode(entry.ostype);
        const bool picture = parts.matched;
        quint32 ownLength = entry.length;
        if (picture) {
            // The block's own header comes along: the walk after the table need not
            // read it again.
            char bytes[8 + HeadBytes];
            qint64 got = 0;
            if (runningPosition < reader.size()) {
                if (!reader.moveTo(runningPosition - 8))
                    return false;
                got = qMax<qint64>(reader.device()->peek(bytes, 8 + HeadBytes), 0);
                reader.remember(runningPosition - 8, bytes, got);
                if (got >= 8)
                    ownLength = qFromBigEndian<quint32>(bytes + 4);
            }
            classify(
                entry, parts, runningPosition, 0, bytes + 8, qMax<qint64>(got - 8, 0), expectedEnd);
        }
        record(entry, runningPosition - 8, 0,
            metadata     ? BlockRecord::Metadata
                : nested ? BlockRecord::NestedFamily
                         : (picture ? roleFrom(icons, masks) : BlockRecord::Refused));
        if (m_blocks && ownLength != entry.length)
            (*m_blocks)[runningPosition - 8].headerLength = ownLength;
        runningPosition += entry.length;
        if (runningPosition == expectedEnd && !nestedListed) {
            *done = true;
            return reader.moveTo(afterEntry);
        }
    }
    return reader.moveTo(afterEntry);
}

// The blocks of a variant container or a nested family, each a picture of that
// container. A nested family may begin with an "icns" header of its own, and its
// metadata blocks are passed over, but for the property list that may name its
// appearance.
bool IndexWalk::walkContainer(const BlockHeader &container, qint64 blockEnd, bool nested)
{
    BlockReader &reader = m_reader;
    QIODevice *dev = reader.device();
    const quint32 payloadLength = container.length - 8;
    const quint32 maxInnerLength = qMax<quint32>(8, payloadLength);
    m_index->families.append(
        { container.ostype, appearanceOf(container.ostype), reader.pos(), payloadLength });
    const int family = m_index->families.size() - 1;
    if (nested && payloadLength >= 8 && reader.sync() && dev->peek(4) == "icns") {
        record(
            { osType("icns"), payloadLength }, reader.pos(), container.ostype, BlockRecord::Root);
        reader.skipPayload(8);
    }
    while (reader.pos() < blockEnd) {
        const BlockHeader inner = reader.readHeader();
        if (inner.ostype == 0 || inner.length < 8 || inner.length > maxInnerLength)
            break;
        const bool skipped = nested && (inner.ostype == osType("TOC ") || isMetadata(inner.ostype));
        const int icons = m_index->icons.size(), masks = m_index->masks.size();
        if (!skipped
            && (!reader.sync()
                || !indexBlock(
                    inner, splitTypeCode(inner.ostype), reader.pos(), container.ostype, blockEnd)))
            return false;
        record(inner, reader.pos() - 8, container.ostype,
            !skipped                             ? roleFrom(icons, masks)
                : inner.ostype == osType("TOC ") ? BlockRecord::TableOfContents
                                                 : BlockRecord::Metadata);
        NestedFamily &record = m_index->families[family];
        if (nested && inner.ostype == osType("info") && record.appearance == Appearance::Unknown) {
            const qint64 payloadEnd = reader.pos() + (inner.length - 8);
            const QByteArray plist
                = reader.readBytes(qMin<qint64>(inner.length - 8, MaxPropertyListBytes));
            if (namesDarkAsset(plist))
                record.appearance = Appearance::Dark;
            if (reader.skipPayload(quint32(payloadEnd - reader.pos())) < 0)
                return false;
            continue;
        }
        if (reader.skipPayload(inner.length - 8) < 0)
            return false;
    }
    if (reader.pos() != blockEnd) {
        qCWarning(lcIcns, IcnsWarning::ContainerShort, osTypeText(container.ostype).constData(),
            QByteArray::number(reader.pos()).constData(),
            QByteArray::number(blockEnd - reader.pos()).constData());
        if (!reader.seekWithin(blockEnd))
            return false;
    }
    return true;
}

bool IndexWalk::indexBlock(const BlockHeader &header, const TypeCodeParts &parts,
    qint64 payloadPosition, quint32 variant, qint64 end)
{
    const int before = m_index->icons.size() + m_index->masks.size();
    if (!indexPictureBlock(m_reader.device(), m_reader.size(), header, parts, payloadPosition,
            variant, m_index, end))
        return false;
    if (m_tableSeen && m_index->icons.size() + m_index->masks.size() != before)
        m_indexedOffsets.insert(payloadPosition);
    return true;
}

BlockRecord::Role IndexWalk::roleFrom(int iconsBefore, int masksBefore) const
{
    const bool picture = m_index->icons.size() != iconsBefore;
    const bool mask = m_index->masks.size() != masksBefore;
    return picture && mask ? BlockRecord::PictureAndMask
        : picture          ? BlockRecord::Picture
        : mask             ? BlockRecord::Mask
                           : BlockRecord::Refused;
}

void IndexWalk::record(
    const BlockHeader &header, qint64 offset, quint32 container, BlockRecord::Role role)
{
    if (m_blocks)
        m_blocks->insert(offset, { offset, header.ostype, header.length, container, role });
}

void IndexWalk::classify(const BlockHeader &header, const TypeCodeParts &parts,
    qint64 payloadPosition, quint32 variant, const char *head, qint64 headSize, qint64 end)
{
    if (classifyEntry(header, parts, payloadPosition, variant, head, headSize,
            qMin(end, m_reader.size()), m_index))
        m_indexedOffsets.insert(payloadPosition);
}
