// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Encoding icon pictures as small PNG streams. A PNG stream's size depends on two
// choices: how each row is filtered (the difference each byte is written as) and how
// hard the deflate coder searches. No filter rule wins on every picture, so the encoder
// tries them all: the five filters on every row, and two choices per row, each over
// every lossless layout of the samples. A fast deflate level ranks the trials, the best
// two get the strong level, and the smallest stream is kept. Trials run on a pool of
// threads; each writes only its own result and the choice looks at all of them in a
// fixed order, so the bytes never depend on the number of threads.

#include "pngencoder.h"

#include "png.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#ifdef VORLIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

namespace {

// Level 2 ranks trials nearly in the order the strong levels put them, at a small part
// of their time. Level 10 is the first of libdeflate's near-optimal parses, which gains
// 1 to 2 % over level 9 on detailed pictures; 12 is its strongest. Rows that compress
// to less than a twentieth (flat colours) are long repeats, which zlib's level 9, with
// its long hash chains, finds as well as libdeflate's level 12 does, in a small part of
// its time (16 % fewer bytes than level 10 on a flat logo): those go to zlib.
constexpr int RankLevel = 2;
#ifdef VORLIX_HAVE_LIBDEFLATE
constexpr int StrongLevel = 10;
constexpr int StrongestLevel = 12;
#else
constexpr int StrongLevel = 9;
constexpr int StrongestLevel = 9;
#endif
constexpr int ZlibStrongest = 9;

// The trials that go on to the strong level after the fast ranking.
constexpr int StrongTrials = 2;

// A zlib stream of the bytes by zlib itself; empty when memory runs out.
QByteArray zlibDeflated(const QByteArray &bytes, int level)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(int(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
            reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()), level)
        != Z_OK)
        return QByteArray();
    out.truncate(int(size));
    return out;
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
    QByteArray out(int(qMin<size_t>(bound, size_t(std::numeric_limits<int>::max()))), '\0');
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

// How hard a trial's rows are compressed: the fast ranking; the strong level, for the
// best trials of the ranking; or the strongest, for every trial with --smallest.
enum class Effort { Rank, Strong, Strongest };

// The rows compressed with the effort; `flat` tells, for Strong, whether the ranking
// found them flat.
QByteArray compressedRows(const QByteArray &rows, Effort effort, bool flat)
{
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

quint32 crc32Of(const char *data, size_t size)
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    return libdeflate_crc32(0, data, size);
#else
    return quint32(crc32_z(0, reinterpret_cast<const Bytef *>(data), size));
#endif
}

void appendChunk(QByteArray *png, const char *type, const QByteArray &data)
{
    char header[8];
    qToBigEndian(quint32(data.size()), header);
    memcpy(header + 4, type, 4);
    const int start = png->size() + 4;
    png->append(header, 8);
    png->append(data);
    const quint32 crc = crc32Of(png->constData() + start, size_t(data.size()) + 4);
    char tail[4];
    qToBigEndian(crc, tail);
    png->append(tail, 4);
}

// Runs job(0) to job(count - 1) on the calling thread and up to `threads` - 1 others,
// each index once, and returns when all are done. Plain threads, started for each
// step: starting them costs some microseconds, and every hand-over is one that the
// thread library (and so ThreadSanitizer) sees.
void forEachIndex(int count, int threads, const std::function<void(int)> &job)
{
    const int workers = qBound(1, threads, count);
    std::atomic<int> next(0);
    auto work = [&]() {
        for (int i = next++; i < count; i = next++)
            job(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < workers; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread &thread : pool)
        thread.join();
}

// What the pixels allow, found in one pass.
struct Facts
{
    bool opaque = true;
    bool grey = true;
    QVector<QRgb> palette; // sorted, opaque colours; empty where there are more than 256
};

Facts factsOf(const QImage &argb)
{
    Facts facts;
    // Distinct colours in a small open-addressed table, given up at the 257th.
    constexpr int TableSize = 1024;
    QRgb table[TableSize];
    bool used[TableSize] = {};
    int colours = 0;
    bool fewColours = true;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = line[x];
            facts.opaque = facts.opaque && qAlpha(pixel) == 255;
            facts.grey
                = facts.grey && qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel);
            // A palette is only for opaque pictures.
            fewColours = fewColours && facts.opaque;
            if (!fewColours)
                continue;
            quint32 slot = (pixel * 2654435761u) >> 22;
            while (used[slot] && table[slot] != pixel)
                slot = (slot + 1) % TableSize;
            if (!used[slot]) {
                used[slot] = true;
                table[slot] = pixel;
                fewColours = ++colours <= 256;
            }
        }
        if (!facts.opaque && !facts.grey)
            break;
    }
    if (fewColours && facts.opaque) {
        for (int i = 0; i < TableSize; ++i)
            if (used[i])
                facts.palette.append(table[i]);
        std::sort(facts.palette.begin(), facts.palette.end());
    }
    return facts;
}

int bytesPerPixel(PngLayout layout)
{
    switch (layout) {
    case PngLayout::Grey:
    case PngLayout::Palette:
        return 1;
    case PngLayout::GreyAlpha:
        return 2;
    case PngLayout::Rgb:
        return 3;
    case PngLayout::Rgba:
        break;
    }
    return 4;
}

// The samples of every row, unfiltered, without the filter bytes.
QByteArray samplesOf(const QImage &argb, PngLayout layout, const QVector<QRgb> &palette)
{
    const int width = argb.width();
    const int rowBytes = width * bytesPerPixel(layout);
    QByteArray samples(rowBytes * argb.height(), '\0');
    auto *out = reinterpret_cast<uchar *>(samples.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            switch (layout) {
            case PngLayout::Grey:
                *out++ = uchar(qRed(p));
                break;
            case PngLayout::GreyAlpha:
                *out++ = uchar(qRed(p));
                *out++ = uchar(qAlpha(p));
                break;
            case PngLayout::Palette:
                *out++
                    = uchar(std::lower_bound(palette.begin(), palette.end(), p) - palette.begin());
                break;
            case PngLayout::Rgb:
                *out++ = uchar(qRed(p));
                *out++ = uchar(qGreen(p));
                *out++ = uchar(qBlue(p));
                break;
            case PngLayout::Rgba:
                *out++ = uchar(qRed(p));
                *out++ = uchar(qGreen(p));
                *out++ = uchar(qBlue(p));
                *out++ = uchar(qAlpha(p));
                break;
            }
        }
    }
    return samples;
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// One row through filter type `type` (0 to 4); `above` is the row before, zeros for the
// first. The first pixel has no left neighbour, so its bytes take zeros for it.
void filterRow(int type, const uchar *row, const uchar *above, int size, int bpp, uchar *out)
{
    const int first = qMin(bpp, size);
    switch (type) {
    case 0:
        memcpy(out, row, size_t(size));
        break;
    case 1:
        memcpy(out, row, size_t(first));
        for (int i = first; i < size; ++i)
            out[i] = uchar(row[i] - row[i - bpp]);
        break;
    case 2:
        for (int i = 0; i < size; ++i)
            out[i] = uchar(row[i] - above[i]);
        break;
    case 3:
        for (int i = 0; i < first; ++i)
            out[i] = uchar(row[i] - above[i] / 2);
        for (int i = first; i < size; ++i)
            out[i] = uchar(row[i] - (row[i - bpp] + above[i]) / 2);
        break;
    case 4:
        for (int i = 0; i < first; ++i)
            out[i] = uchar(row[i] - above[i]);
        for (int i = first; i < size; ++i)
            out[i] = uchar(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
        break;
    }
}

// The rows of the samples through one filter type, each behind its filter byte.
QByteArray filteredRows(const QByteArray &samples, int width, int height, int bpp, int type)
{
    const int rowBytes = width * bpp;
    QByteArray out((rowBytes + 1) * height, '\0');
    const QByteArray zeros(rowBytes, '\0');
    const auto *rows = reinterpret_cast<const uchar *>(samples.constData());
    auto *to = reinterpret_cast<uchar *>(out.data());
    for (int y = 0; y < height; ++y) {
        const uchar *row = rows + size_t(y) * rowBytes;
        const uchar *above
            = y ? row - rowBytes : reinterpret_cast<const uchar *>(zeros.constData());
        uchar *line = to + size_t(y) * (rowBytes + 1);
        line[0] = uchar(type);
        filterRow(type, row, above, rowBytes, bpp, line + 1);
    }
    return out;
}

quint64 absoluteSum(const uchar *bytes, int size)
{
    quint64 sum = 0;
    for (int i = 0; i < size; ++i)
        sum += quint64(std::abs(int(qint8(bytes[i]))));
    return sum;
}

// The bits the row's bytes would take at their own frequencies (Shannon's bound):
// n log2 n less the sum of c log2 c over the counts c, from a table of c log2 c.
double entropyBits(const uchar *bytes, int size, const std::vector<double> &cLogC)
{
    int counts[256] = {};
    for (int i = 0; i < size; ++i)
        ++counts[bytes[i]];
    double bits = cLogC[size_t(size)];
    for (const int n : counts)
        bits -= cLogC[size_t(n)];
    return bits;
}

// The filter type of rows `from` to `to` - 1 under the two per-row choices, from the
// rows of all five filter types; cLogC holds c log2 c for every count up to a row's bytes.
void chooseFilters(const QByteArray (&rows)[5], int rowBytes, int from, int to,
    const std::vector<double> &cLogC, char *minimumSum, char *entropy)
{
    for (int y = from; y < to; ++y) {
        const size_t at = size_t(y) * (rowBytes + 1) + 1;
        quint64 leastSum = 0;
        double leastBits = 0;
        for (int type = 0; type < 5; ++type) {
            const auto *bytes = reinterpret_cast<const uchar *>(rows[type].constData()) + at;
            const quint64 sum = absoluteSum(bytes, rowBytes);
            const double bits = entropyBits(bytes, rowBytes, cLogC);
            if (type == 0 || sum < leastSum) {
                minimumSum[y] = char(type);
                leastSum = sum;
            }
            if (type == 0 || bits < leastBits) {
                entropy[y] = char(type);
                leastBits = bits;
            }
        }
    }
}

// c log2 c for every count c of a byte value in a row of rowBytes bytes.
std::vector<double> entropyTable(int rowBytes)
{
    std::vector<double> cLogC(size_t(rowBytes) + 1, 0.0);
    for (size_t n = 1; n < cLogC.size(); ++n)
        cLogC[n] = double(n) * std::log2(double(n));
    return cLogC;
}

// The rows of a per-row choice, each taken from the rows of its filter type.
QByteArray chosenRows(const QByteArray (&rows)[5], const QByteArray &choice, int rowBytes)
{
    QByteArray out(rows[0].size(), '\0');
    for (int y = 0; y < choice.size(); ++y) {
        const size_t at = size_t(y) * (rowBytes + 1);
        memcpy(out.data() + at, rows[int(choice.at(y))].constData() + at, size_t(rowBytes) + 1);
    }
    return out;
}

int colourType(PngLayout layout)
{
    switch (layout) {
    case PngLayout::Grey:
        return 0;
    case PngLayout::GreyAlpha:
        return 4;
    case PngLayout::Palette:
        return 3;
    case PngLayout::Rgb:
        return 2;
    case PngLayout::Rgba:
        break;
    }
    return 6;
}

// The whole stream around compressed pixel data.
QByteArray pngStream(const PngPicture &picture, PngLayout layout, const QVector<QRgb> &palette,
    const QByteArray &data)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(picture.image.width()), header.data());
    qToBigEndian(quint32(picture.image.height()), header.data() + 4);
    header[8] = 8; // bits a sample
    header[9] = char(colourType(layout));
    QByteArray png = signature;
    appendChunk(&png, "IHDR", header);
    png += picture.colourChunks;
    if (layout == PngLayout::Palette) {
        QByteArray entries;
        for (const QRgb colour : palette) {
            const char rgb[3] = { char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour)) };
            entries.append(rgb, 3);
        }
        appendChunk(&png, "PLTE", entries);
    }
    appendChunk(&png, "IDAT", data);
    appendChunk(&png, "IEND", QByteArray());
    return png;
}

// Colour information meant for RGB samples: a profile, or the primaries of cHRM.
bool keepsRgbProfile(const QByteArray &colourChunks)
{
    return colourChunks.contains("iCCP") || colourChunks.contains("cHRM");
}

QVector<PngLayout> layoutsFor(const PngPicture &picture, const Facts &facts)
{
    QVector<PngLayout> layouts;
    const bool reduce = !picture.truecolourOnly;
    if (reduce && facts.grey && !keepsRgbProfile(picture.colourChunks))
        layouts.append(facts.opaque ? PngLayout::Grey : PngLayout::GreyAlpha);
    else if (reduce && !facts.palette.isEmpty())
        layouts.append(PngLayout::Palette);
    layouts.append(facts.opaque ? PngLayout::Rgb : PngLayout::Rgba);
    return layouts;
}

// One layout of a picture on its way: the rows through each filter type, and the type
// of each row under the two per-row choices.
struct LayoutRows
{
    PngLayout layout = PngLayout::Rgba;
    QByteArray samples;
    QByteArray rows[5];
    QByteArray minimumSum;
    QByteArray entropy;
};

// The rows of one trial, filter bytes and all.
QByteArray trialRows(const LayoutRows &l, PngFilterChoice filters, int rowBytes)
{
    switch (filters) {
    case PngFilterChoice::MinimumSum:
        return chosenRows(l.rows, l.minimumSum, rowBytes);
    case PngFilterChoice::Entropy:
        return chosenRows(l.rows, l.entropy, rowBytes);
    default:
        break;
    }
    return l.rows[int(filters)];
}

// One picture on its way: its facts, and its rows in each layout it allows.
struct Job
{
    Facts facts;
    QVector<LayoutRows> layouts;
};

struct Trial
{
    int picture = 0;
    int layout = 0; // index into the job's layouts
    PngFilterChoice filters = PngFilterChoice::None;
    QByteArray data; // the compressed rows
    int extra = 0; // the bytes the layout adds to the stream: a palette's chunk
};

QByteArray compressedTrial(
    const PngPicture &picture, const Job &job, const Trial &trial, Effort effort, bool flat = false)
{
    const LayoutRows &l = job.layouts.at(trial.layout);
    const int rowBytes = picture.image.width() * bytesPerPixel(l.layout);
    return compressedRows(trialRows(l, trial.filters, rowBytes), effort, flat);
}

// Whether trial a makes a strictly smaller stream than b: on a tie b stays chosen.
bool smaller(const Trial &a, const Trial &b)
{
    return !a.data.isEmpty()
        && (b.data.isEmpty() || a.data.size() + a.extra < b.data.size() + b.extra);
}

} // namespace

QByteArray pngColourChunks(const QColorSpace &space)
{
    static const QByteArray srgbChunk("\0\0\0\x01sRGB\0\xae\xce\x1c\xe9", 13);
    if (!space.isValid())
        return QByteArray();
    if (space == QColorSpace(QColorSpace::SRgb))
        return srgbChunk;
    // Any other colour space as Qt's PNG writer puts it: the profile, under Qt's name.
    QImage probe(1, 1, QImage::Format_ARGB32);
    probe.fill(0);
    probe.setColorSpace(space);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "png").write(probe))
        return QByteArray();
    return colourChunksOf(png);
}

QVector<PngLayout> pngLayouts(const PngPicture &picture)
{
    return layoutsFor(picture, factsOf(picture.image));
}

QByteArray encodePngTrial(const PngPicture &picture, PngLayout layout, PngFilterChoice filters,
    const PngEncoderOptions &options)
{
    const Facts facts = factsOf(picture.image);
    LayoutRows l;
    l.layout = layout;
    l.samples = samplesOf(picture.image, layout, facts.palette);
    const int width = picture.image.width();
    const int height = picture.image.height();
    const int rowBytes = width * bytesPerPixel(layout);
    for (int type = 0; type < 5; ++type)
        l.rows[type] = filteredRows(l.samples, width, height, bytesPerPixel(layout), type);
    l.minimumSum.resize(height);
    l.entropy.resize(height);
    chooseFilters(
        l.rows, rowBytes, 0, height, entropyTable(rowBytes), l.minimumSum.data(), l.entropy.data());
    const QByteArray data = compressedRows(trialRows(l, filters, rowBytes),
        options.smallest ? Effort::Strongest : Effort::Rank, false);
    return data.isEmpty() ? QByteArray() : pngStream(picture, layout, facts.palette, data);
}

QVector<QByteArray> encodePngs(
    const QVector<PngPicture> &pictures, const PngEncoderOptions &options)
{
    const int threads = options.threads > 0 ? options.threads : QThread::idealThreadCount();
    // A picture given twice with the same layouts (one slot size under two type codes)
    // is encoded once.
    QVector<int> sameAs(pictures.size(), -1);
    QVector<Job> jobs(pictures.size());
    forEachIndex(pictures.size(), threads, [&](int i) {
        Job &job = jobs[i];
        job.facts = factsOf(pictures.at(i).image);
    });
    for (int i = 0; i < pictures.size(); ++i) {
        const PngPicture &picture = pictures.at(i);
        for (int j = 0; j < i && sameAs.at(i) < 0; ++j) {
            const PngPicture &earlier = pictures.at(j);
            if (sameAs.at(j) < 0 && earlier.colourChunks == picture.colourChunks
                && layoutsFor(earlier, jobs.at(j).facts) == layoutsFor(picture, jobs.at(i).facts)
                && earlier.image == picture.image)
                sameAs[i] = j;
        }
    }
    forEachIndex(pictures.size(), threads, [&](int i) {
        Job &job = jobs[i];
        if (sameAs.at(i) >= 0)
            return;
        for (const PngLayout layout : layoutsFor(pictures.at(i), job.facts)) {
            LayoutRows l;
            l.layout = layout;
            l.samples = samplesOf(pictures.at(i).image, layout, job.facts.palette);
            job.layouts.append(l);
        }
    });
    // Each layout through each filter type, then the per-row choices in bands of rows.
    struct Part
    {
        int picture, layout, type;
    };
    QVector<Part> parts;
    for (int p = 0; p < jobs.size(); ++p)
        for (int l = 0; l < jobs.at(p).layouts.size(); ++l)
            for (int type = 0; type < 5; ++type)
                parts.append({ p, l, type });
    forEachIndex(parts.size(), threads, [&](int i) {
        const Part &part = parts.at(i);
        const QImage &image = pictures.at(part.picture).image;
        LayoutRows &l = jobs[part.picture].layouts[part.layout];
        l.rows[part.type] = filteredRows(
            l.samples, image.width(), image.height(), bytesPerPixel(l.layout), part.type);
    });
    constexpr int Band = 64;
    struct Rows
    {
        int picture, layout, from;
    };
    QVector<Rows> bands;
    QVector<std::vector<double>> tables(jobs.size());
    for (int p = 0; p < jobs.size(); ++p) {
        const QImage &image = pictures.at(p).image;
        for (int l = 0; l < jobs.at(p).layouts.size(); ++l) {
            LayoutRows &rows = jobs[p].layouts[l];
            rows.minimumSum.resize(image.height());
            rows.entropy.resize(image.height());
            for (int y = 0; y < image.height(); y += Band)
                bands.append({ p, l, y });
        }
        tables[p] = entropyTable(image.width() * 4);
    }
    forEachIndex(bands.size(), threads, [&](int i) {
        const Rows &band = bands.at(i);
        const QImage &image = pictures.at(band.picture).image;
        LayoutRows &l = jobs[band.picture].layouts[band.layout];
        chooseFilters(l.rows, image.width() * bytesPerPixel(l.layout), band.from,
            qMin(band.from + Band, image.height()), tables.at(band.picture), l.minimumSum.data(),
            l.entropy.data());
    });
    // Every trial of every picture, the largest pictures first so that the pool is not
    // left waiting on one at the end.
    QVector<Trial> trials;
    QVector<int> order(pictures.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return pictures.at(a).image.width() * pictures.at(a).image.height()
            > pictures.at(b).image.width() * pictures.at(b).image.height();
    });
    for (const int p : order)
        for (int layout = 0; layout < jobs.at(p).layouts.size(); ++layout)
            for (int f = 0; f < PngFilterChoiceCount; ++f)
                trials.append({ p, layout, PngFilterChoice(f), QByteArray(),
                    jobs.at(p).layouts.at(layout).layout == PngLayout::Palette
                        ? 12 + 3 * int(jobs.at(p).facts.palette.size())
                        : 0 });
    const Effort first = options.smallest ? Effort::Strongest : Effort::Rank;
    forEachIndex(trials.size(), threads, [&](int i) {
        Trial &t = trials[i];
        t.data = compressedTrial(pictures.at(t.picture), jobs.at(t.picture), t, first);
    });

    // Per picture, its trials in a fixed order (layouts, then filters), so that a tie
    // goes to the same trial on every run.
    QVector<QVector<int>> byPicture(pictures.size());
    for (int i = 0; i < trials.size(); ++i)
        byPicture[trials.at(i).picture].append(i);
    QVector<int> best(pictures.size(), -1);
    QVector<Trial> strong;
    for (int p = 0; p < pictures.size(); ++p) {
        QVector<int> ranked = byPicture.at(p);
        std::stable_sort(ranked.begin(), ranked.end(),
            [&](int a, int b) { return smaller(trials.at(a), trials.at(b)); });
        if (ranked.isEmpty() || trials.at(ranked.first()).data.isEmpty())
            continue;
        best[p] = ranked.first();
        if (options.smallest)
            continue;
        for (int k = 0; k < StrongTrials && k < ranked.size(); ++k)
            if (!trials.at(ranked.at(k)).data.isEmpty())
                strong.append(trials.at(ranked.at(k)));
    }
    forEachIndex(strong.size(), threads, [&](int i) {
        Trial &t = strong[i];
        const QImage &image = pictures.at(t.picture).image;
        const PngLayout layout = jobs.at(t.picture).layouts.at(t.layout).layout;
        const qint64 rows = (qint64(image.width()) * bytesPerPixel(layout) + 1) * image.height();
        const bool flat = isFlat(t.data.size(), rows);
        t.data
            = compressedTrial(pictures.at(t.picture), jobs.at(t.picture), t, Effort::Strong, flat);
    });

    QVector<QByteArray> streams(pictures.size());
    for (int p = 0; p < pictures.size(); ++p) {
        if (sameAs.at(p) >= 0)
            streams[p] = streams.at(sameAs.at(p));
        if (best.at(p) < 0)
            continue;
        const Trial *chosen = &trials.at(best.at(p));
        for (const Trial &t : strong)
            if (t.picture == p && smaller(t, *chosen))
                chosen = &t;
        const Job &job = jobs.at(p);
        streams[p] = pngStream(
            pictures.at(p), job.layouts.at(chosen->layout).layout, job.facts.palette, chosen->data);
    }
    return streams;
}

const char *pngDeflateLibrary()
{
#ifdef VORLIX_HAVE_LIBDEFLATE
    return "libdeflate";
#else
    return "zlib";
#endif
}
