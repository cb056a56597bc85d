// Indexing: the walk over the block chain, its variant containers and nested
// families. Each picture block goes to the classification (classify.cpp).

#include "subtype.h"
#include "vorlixhandler_p.h"

#include <QHash>
#include <QIODevice>

// Reads the chain of blocks. The device's size is asked once, when the walk starts: a
// file asks the system each time, and a walk meets hundreds of blocks. Headers are
// read in one piece. Skips only move the reader's position; the device follows when
// something is read there (a short way forwards by reading past, else by a seek), so
// a chain of skips costs one move. Headers already seen on the way through the table
// of contents are not read again. Like a data stream, the reader remembers that a
// read or a skip came up short until the walk ends.
class BlockReader
{
public:
    explicit BlockReader(QIODevice *device)
        : m_device(device)
        , m_size(device->size())
        , m_pos(device->pos())
    { }

    QIODevice *device() const { return m_device; }
    qint64 size() const { return m_size; }
    qint64 pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    bool ok() const { return m_ok; }

    // Brings the device to the reader's position, for whatever reads it directly.
    bool sync()
    {
        if (m_device->pos() == m_pos)
            return true;
        if (moveDeviceTo(m_device, m_pos))
            return true;
        m_ok = false;
        return false;
    }

    // A header cut off by the device's end keeps the whole values it got, and 0 for
    // the rest.
    BlockHeader readHeader()
    {
        const auto known = m_seen.constFind(m_pos);
        if (known != m_seen.constEnd()) {
            m_pos += 8;
            return *known;
        }
        uchar bytes[8] = {};
        qint64 got = 0;
        if (sync())
            got = m_device->read(reinterpret_cast<char *>(bytes), 8);
        m_pos = m_device->pos();
        return parseHeader(bytes, got);
    }

    // The 8 header bytes at a position, as read there on the way through the table of
    // contents.
    void remember(qint64 position, const QByteArray &bytes)
    {
        if (bytes.size() >= 8)
            m_seen.insert(
                position, parseHeader(reinterpret_cast<const uchar *>(bytes.constData()), 8));
    }

    // The payload of a block is skipped with a signed 32-bit count. A negative count
    // (a block length below 8 wrapped around) moves nothing and marks the walk as
    // failed, as running off the end of the device does. Returns the bytes skipped,
    // or -1.
    qint64 skipPayload(quint32 length)
    {
        const qint32 count = qint32(length);
        if (count < 0) {
            m_ok = false;
            return -1;
        }
        const qint64 skipped = qBound(qint64(0), qint64(count), m_size - m_pos);
        m_pos += skipped;
        if (skipped != count)
            m_ok = false;
        return skipped;
    }

    // A position beyond the device's end is taken as the end itself: nothing can be
    // read there either way, and seeking a writable buffer past its end would grow it.
    bool seekWithin(qint64 position)
    {
        m_pos = qMin(position, m_size);
        return sync();
    }

    bool moveTo(qint64 position)
    {
        m_pos = position;
        return sync();
    }

    // Bytes in one piece, as many of count as the device still holds.
    QByteArray readBytes(qint64 count)
    {
        QByteArray bytes;
        if (sync())
            bytes = m_device->read(qBound(qint64(0), count, m_size - m_pos));
        m_pos = m_device->pos();
        return bytes;
    }

    // Entry `index` of a table read in one piece; one cut off by the table's end
    // reads as readHeader() gives it.
    BlockHeader headerIn(const QByteArray &table, qint64 index)
    {
        return parseHeader(reinterpret_cast<const uchar *>(table.constData()) + index * 8,
            qBound(qint64(0), qint64(table.size()) - index * 8, qint64(8)));
    }

private:
    BlockHeader parseHeader(const uchar *bytes, qint64 got)
    {
        BlockHeader header;
        if (got >= 4)
            header.ostype = quint32(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        if (got == 8)
            header.length = quint32(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
        else
            m_ok = false;
        return header;
    }

    QIODevice *m_device;
    qint64 m_size;
    qint64 m_pos;
    bool m_ok = true;
    QHash<qint64, BlockHeader> m_seen;
};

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
    return type == osType("slct") || type == osType("sbtp") || type == osType("\xfd\xd9\x2f\xa8");
}

// Metadata blocks: property lists ("info"), a name, the version ("icnV"), a colour
// table. Never pictures; inside a nested family the table of contents joins them.
bool isMetadata(quint32 type)
{
    return type == osType("info") || type == osType("name") || type == osType("icnV")
        || type == osType("clut");
}

// Whether the length bytes at position hold a chain of blocks, each at least 8 bytes
// long, the last ending exactly at the end, optionally behind an "icns" header. The
// device is left where it was.
bool holdsBlockChain(QIODevice *dev, qint64 deviceSize, qint64 position, quint32 length)
{
    const qint64 end = position + length;
    if (length < 8 || end > deviceSize)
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
            const auto *b = reinterpret_cast<const uchar *>(head.constData());
            const quint32 type = quint32(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
            const quint32 blockLength = quint32(b[4]) << 24 | b[5] << 16 | b[6] << 8 | b[7];
            if (blocks == 0 && pos == position && type == osType("icns")) {
                pos += 8;
                continue;
            }
            if (type == 0 || blockLength < 8 || blockLength > end - pos) {
                broken = true;
                break;
            }
            pos += blockLength;
            ++blocks;
            if (pos < end && !dev->seek(pos))
                broken = true;
        }
        chain = !broken && blocks > 0 && pos == end;
    }
    dev->seek(start);
    return chain;
}

} // namespace

bool VorlixHandler::ensureScanned() const
{
    if (scanState != NotScanned)
        return scanState == Scanned;
    // The index is filled lazily by the first operation that needs it, const or not.
    auto *self = const_cast<VorlixHandler *>(this);
    self->scanState = self->scanDevice() ? Scanned : ScanFailed;
    return scanState == Scanned;
}

bool VorlixHandler::scanDevice()
{
    QIODevice *dev = device();
    if (!dev || !dev->isReadable() || dev->isSequential())
        return false;
    if (!dev->seek(0))
        return false;

    BlockReader reader(dev);
    // The classification looks at payloads away from the walk's position, within the
    // same device; it needs its size too.
    struct SizeForTheWalk
    {
        qint64 &size;
        ~SizeForTheWalk() { size = -1; }
    } sizeForTheWalk { knownDeviceSize };
    knownDeviceSize = reader.size();
    const bool walked = walkChain(reader);
    // The device ends where the walk stopped; one that cannot get there fails the
    // scan, as a skip it refused would have.
    const bool there = reader.sync();
    return walked && there;
}

bool VorlixHandler::walkChain(BlockReader &reader)
{
    QIODevice *dev = reader.device();
    qint64 expectedEnd = reader.size();
    bool tableSeen = false;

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
            qWarning("VorlixHandler::scanDevice(): Failed, bad header at pos %s. OSType \"%s\", "
                     "length %u",
                QByteArray::number(payloadPosition).constData(),
                osTypeText(header.ostype).constData(), header.length);
            return false;
        }

        if (header.ostype == osType("icns")) {
            // The root holds the whole file; its payload is the chain of top-level
            // blocks, so the walk goes on into it.
            if (payloadPosition == 8) {
                expectedEnd = header.length;
                if (reader.size() < qint64(header.length)) {
                    qWarning("VorlixHandler::scanDevice(): Failed, file is incomplete.");
                    return false;
                }
            } else {
                reader.skipPayload(payloadLength);
            }
            continue;
        }

        if (header.ostype == osType("TOC ")) {
            if (payloadPosition != 16) {
                reader.skipPayload(payloadLength);
                continue;
            }
            // Each entry describes one of the blocks that follow the table, in file
            // order and without gaps; Q runs along their payload positions. The table
            // is read in one piece, and the payloads are visited forwards, in the
            // order they lie in, before the walk goes back to the end of the table:
            // each jump on a file costs a system call and a refill of its buffer.
            const quint32 entryCount = payloadLength / 8;
            qint64 runningPosition = qint64(header.length) + 16;
            bool nestedListed = false;
            tableSeen = true;
            const qint64 tableStart = reader.pos();
            const QByteArray table = reader.readBytes(qint64(entryCount) * 8);
            qint64 afterEntry = tableStart;
            bool atTableEnd = false;
            for (quint32 i = 0; i < entryCount; ++i) {
                const BlockHeader entry = reader.headerIn(table, i);
                afterEntry = tableStart + qMin(qint64(i + 1) * 8, qint64(table.size()));
                if (entry.ostype == 0) {
                    qWarning("VorlixHandler::scanDevice(): Warning! Table of contents contains a "
                             "bad entry! Stop at device pos: %s bytes. This file may be corrupted.",
                        QByteArray::number(afterEntry).constData());
                    if (!reader.seekWithin(blockEnd))
                        return false;
                    atTableEnd = true;
                    break;
                }
                // A property list or a name is never a picture, wherever it is listed.
                // A nested family is no picture either: the walk goes on to it after
                // the table, where its own pictures are indexed.
                const bool metadata
                    = entry.ostype == osType("info") || entry.ostype == osType("name");
                const bool nested = isNestedFamily(entry.ostype);
                nestedListed = nestedListed || nested;
                // A code outside the pattern only warns: its block is not looked at.
                if (!metadata && !nested && acceptsTypeCode(entry.ostype)) {
                    QByteArray head;
                    // The block's own header comes along: the walk after the table
                    // need not read it again.
                    if (runningPosition < reader.size()) {
                        if (!reader.moveTo(runningPosition - 8))
                            return false;
                        const QByteArray bytes = dev->peek(8 + HeadBytes);
                        reader.remember(runningPosition - 8, bytes);
                        head = bytes.mid(8);
                    }
                    classifyEntry(entry, runningPosition, 0, head);
                }
                runningPosition += entry.length;
                if (runningPosition == expectedEnd && !nestedListed)
                    return reader.moveTo(afterEntry);
            }
            if (!atTableEnd && !reader.moveTo(afterEntry))
                return false;
            continue;
        }

        if (isVariantContainer(header.ostype)) {
            if (!walkContainer(reader, header, blockEnd, false))
                return false;
            continue;
        }

        const bool nested = isNestedFamily(header.ostype)
            || (!matchesTypeCodePattern(header.ostype) && reader.sync()
                && holdsBlockChain(dev, reader.size(), payloadPosition, payloadLength));
        if (nested) {
            if (!walkContainer(reader, header, blockEnd, true))
                return false;
            continue;
        }

        if (isMetadata(header.ostype)) {
            reader.skipPayload(payloadLength);
            continue;
        }

        if (!(tableSeen && indexedOffsets.contains(payloadPosition))) {
            if (!reader.sync() || !parseIconEntryInfo(header, payloadPosition, 0))
                return false;
        }
        reader.skipPayload(payloadLength);
    }
}

// The blocks of a variant container or a nested family, each a picture of that
// container. A nested family may begin with an "icns" header of its own, and its
// metadata blocks are passed over.
bool VorlixHandler::walkContainer(
    BlockReader &reader, const BlockHeader &container, qint64 blockEnd, bool nested)
{
    QIODevice *dev = reader.device();
    const quint32 payloadLength = container.length - 8;
    const quint32 maxInnerLength = qMax<quint32>(8, payloadLength);
    if (nested && payloadLength >= 8 && reader.sync() && dev->peek(4) == "icns")
        reader.skipPayload(8);
    while (reader.pos() < blockEnd) {
        const BlockHeader inner = reader.readHeader();
        if (inner.ostype == 0 || inner.length < 8 || inner.length > maxInnerLength)
            break;
        const bool skipped = nested && (inner.ostype == osType("TOC ") || isMetadata(inner.ostype));
        if (!skipped
            && (!reader.sync() || !parseIconEntryInfo(inner, reader.pos(), container.ostype)))
            return false;
        if (reader.skipPayload(inner.length - 8) < 0)
            return false;
    }
    if (reader.pos() != blockEnd) {
        qWarning("Scan of the icon variant container (\"%s\") failed at pos %s.\n"
                 "Reason: Scan didn't reach the end of this container's block, delta: %s "
                 "bytes. This file may be corrupted.",
            osTypeText(container.ostype).constData(), QByteArray::number(reader.pos()).constData(),
            QByteArray::number(blockEnd - reader.pos()).constData());
        if (!reader.seekWithin(blockEnd))
            return false;
    }
    return true;
}
