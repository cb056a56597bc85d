// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The ancillary chunks of PNG streams as Qt's reader (through libpng) turns them into
// colour space, text and resolution. libpng checks these chunks and quietly drops
// some combinations (a second colour chunk, a profile it dislikes: all colour
// information goes); only the plain combinations are taken here, and the rest are
// left to Qt.

#include "pngmetadata.h"

#include "inflater.h"

#include <QColorSpace>
#include <QPointF>
#include <QtEndian>

#include <zlib.h>

#include <cstring>
#include <limits>

namespace {

// zlib counts its buffers in unsigned int.
bool fitsZlib(size_t size)
{
    return size <= std::numeric_limits<uInt>::max();
}

// A block of memory as the inflater's input, given at once.
class MemoryInput : public InflaterInput
{
public:
    MemoryInput(const uchar *data, size_t size)
        : m_at(data)
        , m_left(size)
    { }

    qint64 read(uchar *to, qint64 max) override
    {
        const size_t count = qMin(m_left, size_t(max));
        memcpy(to, m_at, count);
        m_at += count;
        m_left -= count;
        return qint64(count);
    }

private:
    const uchar *m_at;
    size_t m_left;
};

// Profiles and texts rarely inflate beyond a few kilobytes: up to this size the
// decoder's own inflater makes them in one go, sooner than zlib with its window and
// its pieces; a longer one goes to zlib.
constexpr size_t InflatedInOneGo = 15 * 1024;

// Inflates a zlib stream of unknown size that must end exactly at the end of `in`
// and inflate to at most `limit` bytes (text and colour profiles). False for any
// other stream. The inflater accepts exactly the streams zlib accepts, with the same
// bytes; whatever it refuses (a longer stream as much as a damaged one) zlib inflates
// piece by piece and decides.
bool inflateSmall(const uchar *in, size_t inSize, size_t limit, QByteArray *out)
{
    if (inSize < 2 || !isZlibHeader(in) || !fitsZlib(inSize))
        return false;
    QByteArray inflated(int(qMin(limit, InflatedInOneGo)), Qt::Uninitialized);
    MemoryInput input(in, inSize);
    size_t size = 0;
    if (inflateStreamUpTo(
            &input, reinterpret_cast<uchar *>(inflated.data()), size_t(inflated.size()), &size)) {
        // A profile is kept as long as the picture's colour space: without the room
        // left over.
        inflated.resize(int(size));
        inflated.squeeze();
        *out = inflated;
        return true;
    }
    z_stream stream {};
    if (inflateInit2(&stream, 15) != Z_OK)
        return false;
    stream.next_in = const_cast<uchar *>(in);
    stream.avail_in = uInt(inSize);
    out->clear();
    int result = Z_OK;
    bool fits = true;
    char piece[16384];
    // A stream cut short ends the loop with Z_BUF_ERROR, a damaged one with
    // Z_DATA_ERROR.
    while (result == Z_OK && fits) {
        stream.next_out = reinterpret_cast<uchar *>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        const size_t got = sizeof piece - stream.avail_out;
        fits = size_t(out->size()) + got <= limit;
        if (fits)
            out->append(piece, int(got));
    }
    const bool whole = fits && result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

bool isType(const char *type, const char *name)
{
    return memcmp(type, name, 4) == 0;
}

// libpng's bounds: at most 8,000,000 bytes in a chunk or an inflated profile, and
// keywords of 1 to 79 bytes.
constexpr quint32 MaxProfileBytes = 8000000;
constexpr int MaxKeyword = 79;
// Below libpng's 998 text chunks and its inflated text limit, so that Qt keeps all.
constexpr int MaxTextChunks = 900;
constexpr size_t MaxInflatedText = 4 * 1024 * 1024;

// The keyword that starts a chunk, up to its NUL: its length, or -1 where it is
// missing, empty or too long.
int keywordLength(const uchar *data, quint32 length)
{
    const auto *end = static_cast<const uchar *>(memchr(data, 0, qMin<quint32>(length, 81)));
    const int size = end ? int(end - data) : -1;
    return size >= 1 && size <= MaxKeyword ? size : -1;
}

// The checks libpng makes on an ICC profile before it lets it through; a profile
// that fails one drops all colour information. Also refused: a length not a multiple
// of 4 from version 4 on, a tag not aligned to 4 bytes and a rendering intent beyond
// the four defined ones; libpng accepts the last two with a warning.
bool isAcceptableProfile(const QByteArray &profile)
{
    const auto *p = reinterpret_cast<const uchar *>(profile.constData());
    const quint32 length = quint32(profile.size());
    if (length < 132 || qFromBigEndian<quint32>(p) != length || (p[8] > 3 && length % 4 != 0))
        return false;
    const char *deviceClass = profile.constData() + 12;
    const bool knownClass = isType(deviceClass, "scnr") || isType(deviceClass, "mntr")
        || isType(deviceClass, "prtr") || isType(deviceClass, "spac");
    const char *connection = profile.constData() + 20;
    if (!knownClass || !isType(profile.constData() + 16, "RGB ")
        || !(isType(connection, "XYZ ") || isType(connection, "Lab "))
        || !isType(profile.constData() + 36, "acsp") || qFromBigEndian<quint32>(p + 64) > 3)
        return false;
    const quint32 tags = qFromBigEndian<quint32>(p + 128);
    if (tags > (length - 132) / 12)
        return false;
    for (quint32 i = 0; i < tags; ++i) {
        const uchar *tag = p + 132 + 12 * i;
        const quint32 start = qFromBigEndian<quint32>(tag + 4);
        const quint32 size = qFromBigEndian<quint32>(tag + 8);
        if (start % 4 != 0 || start > length || size > length - start)
            return false;
    }
    return true;
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// Qt 5 gives a profile whose own description is empty the iCCP keyword as its
// description, through private API that a plugin cannot reach. Such profiles go to
// Qt; this tells, as Qt 5's profile parser reads it, that the profile's one 'desc'
// tag yields a text. (The tag table lies inside the profile: isAcceptableProfile.)
bool hasDescription(const QByteArray &profile)
{
    const auto *p = reinterpret_cast<const uchar *>(profile.constData());
    const quint32 tags = qFromBigEndian<quint32>(p + 128);
    const uchar *found = nullptr;
    for (quint32 i = 0; i < tags; ++i) {
        const uchar *tag = p + 132 + 12 * i;
        if (memcmp(tag, "desc", 4) != 0)
            continue;
        if (found)
            return false;
        found = tag;
    }
    if (!found)
        return false;
    const quint32 size = qFromBigEndian<quint32>(found + 8);
    const uchar *data = p + qFromBigEndian<quint32>(found + 4);
    if (size >= 12 && memcmp(data, "desc", 4) == 0) {
        // An ICC v2 text: its length counts a closing NUL.
        const quint32 count = qFromBigEndian<quint32>(data + 8);
        return count >= 2 && count <= size - 12 && data[12 + count - 1] == 0;
    }
    if (size >= 28 && memcmp(data, "mluc", 4) == 0) {
        // An ICC v4 list of UTF-16 texts: Qt takes the first.
        const quint32 records = qFromBigEndian<quint32>(data + 8);
        const quint32 textSize = qFromBigEndian<quint32>(data + 20);
        const quint32 textStart = qFromBigEndian<quint32>(data + 24);
        return records >= 1 && qFromBigEndian<quint32>(data + 12) == 12 && textSize >= 2
            && (textSize | textStart) % 2 == 0 && textStart <= size && textSize <= size - textStart;
    }
    return false;
}
#endif

// The chromaticities of sRGB as cHRM stores them (x, y of white, red, green, blue,
// times 100000).
constexpr quint32 SrgbChromaticities[8] = { 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000 };

QPointF point(quint32 x, quint32 y)
{
    return QPointF(.00001 * x, .00001 * y);
}

} // namespace

bool PngMetadata::read(const char *type, const uchar *data, quint32 length, PngChunkPlace place)
{
    const bool colour = isType(type, "iCCP") || isType(type, "sRGB") || isType(type, "gAMA")
        || isType(type, "cHRM");
    // libpng ignores colour chunks after PLTE or IDAT, and pHYs after IDAT.
    if (colour && (place.afterPalette || place.afterImageData))
        return false;
    if (isType(type, "iCCP"))
        return m_profile.isEmpty() && readProfile(data, length);
    if (isType(type, "sRGB")) {
        if (m_srgbIntent >= 0 || length != 1 || data[0] > 3)
            return false;
        m_srgbIntent = data[0];
        return true;
    }
    if (isType(type, "gAMA")) {
        if (m_gamma != 0 || length != 4)
            return false;
        m_gamma = qFromBigEndian<quint32>(data);
        return m_gamma >= 16 && m_gamma <= 625000000;
    }
    if (isType(type, "cHRM")) {
        if (m_chromaticities || length != 32)
            return false;
        for (int i = 0; i < 8; ++i)
            if (qFromBigEndian<quint32>(data + 4 * i) != SrgbChromaticities[i])
                return false;
        m_chromaticities = true;
        return true;
    }
    if (isType(type, "pHYs")) {
        if (m_resolution || place.afterImageData || length != 9 || data[8] > 1)
            return false;
        m_resolution = true;
        m_dotsX = qFromBigEndian<quint32>(data);
        m_dotsY = qFromBigEndian<quint32>(data + 4);
        m_unit = data[8];
        return true;
    }
    if (isType(type, "tEXt") || isType(type, "zTXt") || isType(type, "iTXt"))
        return ++m_textChunks <= MaxTextChunks && readText(type, data, length);
    // Exif data is checked by libpng and never used by Qt's reader.
    if (isType(type, "eXIf"))
        return true;
    // The other chunks libpng knows are left to Qt, and so are those that other
    // libpng builds read (animation, and the colour chunks of PNG's third edition);
    // chunks it does not know it skips.
    static const char *const known[] = { "bKGD", "hIST", "oFFs", "pCAL", "sBIT", "sCAL", "sPLT",
        "tIME", "acTL", "fcTL", "fdAT", "cICP", "mDCv", "cLLi" };
    for (const char *name : known)
        if (isType(type, name))
            return false;
    return true;
}

bool PngMetadata::readProfile(const uchar *data, quint32 length)
{
    const int keyword = keywordLength(data, length);
    if (keyword < 0 || quint32(keyword) + 2 > length || data[keyword + 1] != 0)
        return false;
    const uchar *stream = data + keyword + 2;
    QByteArray profile;
    if (!inflateSmall(stream, length - keyword - 2, MaxProfileBytes, &profile)
        || !isAcceptableProfile(profile))
        return false;
    m_profile = profile;
    m_profileName = QByteArray(reinterpret_cast<const char *>(data), keyword);
    return true;
}

bool PngMetadata::readText(const char *type, const uchar *data, quint32 length)
{
    const char *chars = reinterpret_cast<const char *>(data);
    if (isType(type, "tEXt")) {
        // libpng checks no keyword length here: an empty or long key is kept. The
        // value ends at the next NUL, or is empty without a separator.
        const auto *nul = static_cast<const char *>(memchr(chars, 0, length));
        const int keySize = nul ? int(nul - chars) : int(length);
        QByteArray value;
        if (nul)
            value = QByteArray(nul + 1, int(length) - keySize - 1);
        m_texts.append(
            { QString::fromLatin1(chars, keySize), QString::fromLatin1(value.constData()) });
        return true;
    }
    const int keyword = keywordLength(data, length);
    if (keyword < 0)
        return false;
    quint32 at = quint32(keyword) + 1;
    bool compressed = true;
    if (isType(type, "iTXt")) {
        // A compression flag and method, then a language tag and a translated
        // keyword, each ending at a NUL.
        if (at + 2 > length || data[at] > 1 || data[at + 1] != 0)
            return false;
        compressed = data[at] == 1;
        at += 2;
        for (int skip = 0; skip < 2; ++skip) {
            const void *nul = memchr(data + at, 0, length - at);
            if (!nul)
                return false;
            at = quint32(static_cast<const uchar *>(nul) - data) + 1;
        }
    } else {
        if (at + 1 > length || data[at] != 0)
            return false;
        at += 1;
    }
    QByteArray text;
    if (!compressed) {
        text = QByteArray(chars + at, int(length - at));
    } else if (!inflateSmall(data + at, length - at, MaxInflatedText - m_inflatedText, &text)) {
        return false;
    }
    m_inflatedText += size_t(text.size());
    // Text ends at its first NUL, as libpng measures it.
    const QString key = QString::fromLatin1(chars, keyword);
    m_texts.append({ key,
        isType(type, "iTXt") ? QString::fromUtf8(text.constData())
                             : QString::fromLatin1(text.constData()) });
    return true;
}

bool PngMetadata::apply(QImage *image) const
{
    const bool gammaAlone = m_gamma != 0 && m_srgbIntent < 0;
    const int colourChunks
        = !m_profile.isEmpty() + (m_srgbIntent >= 0) + (m_gamma != 0 || m_chromaticities);
    // One source of colour information, and chromaticities only with a gamma.
    if (colourChunks > 1 || (m_chromaticities && m_gamma == 0))
        return false;
    QColorSpace space;
    if (!m_profile.isEmpty()) {
        space = QColorSpace::fromIccProfile(m_profile);
        if (!space.isValid())
            return false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        if (space.description().isEmpty())
            space.setDescription(QString::fromLatin1(m_profileName));
#else
        if (!hasDescription(m_profile))
            return false;
#endif
    } else if (m_srgbIntent >= 0) {
        space = QColorSpace(QColorSpace::SRgb);
    } else if (gammaAlone) {
        // As Qt computes it from libpng's value.
        const float fileGamma = float(.00001 * m_gamma);
        if (m_chromaticities) {
            const quint32 *c = SrgbChromaticities;
            space = QColorSpace(point(c[0], c[1]), point(c[2], c[3]), point(c[4], c[5]),
                point(c[6], c[7]), QColorSpace::TransferFunction::Gamma, 1.0f / fileGamma);
        } else {
            space = QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma,
                1.0f / fileGamma);
        }
    }
    if (space.isValid())
        image->setColorSpace(space);
    if (m_resolution && m_unit == 1) {
        // Qt passes libpng's unsigned values on as they are.
        image->setDotsPerMeterX(int(m_dotsX));
        image->setDotsPerMeterY(int(m_dotsY));
    }
    for (const auto &text : m_texts)
        image->setText(text.first, text.second);
    return true;
}
