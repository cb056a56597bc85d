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
#include "pngdeflate.h"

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
#include <thread>
#include <vector>

#ifdef VORLIX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

using namespace PngDeflate;

namespace {

// A quick stream: the fastest level, and the Up filter, which costs a subtraction a
// byte. Over the pictures of the corpus, no filter at all gave 7 % more bytes in about
// the same time; Paeth 2 % fewer bytes, in more time than the whole picture otherwise.
constexpr int QuickLevel = 1;
constexpr int QuickFilter = 2; // Up

// The trials that go on to the strong level after the fast ranking.
constexpr int StrongTrials = 2;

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
    if (count <= 0)
        return;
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

// The samples of rows `from` to `to` - 1, unfiltered, without the filter bytes, into
// `samples`, which holds every row.
void fillSamples(const QImage &argb, PngLayout layout, const QVector<QRgb> &palette, int from,
    int to, QByteArray *samples)
{
    const int width = argb.width();
    const int rowBytes = width * bytesPerPixel(layout);
    auto *out = reinterpret_cast<uchar *>(samples->data()) + size_t(from) * rowBytes;
    for (int y = from; y < to; ++y) {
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
}

// The samples of every row.
QByteArray samplesOf(const QImage &argb, PngLayout layout, const QVector<QRgb> &palette)
{
    QByteArray samples
        = uninitialised(qint64(argb.width()) * bytesPerPixel(layout) * argb.height());
    fillSamples(argb, layout, palette, 0, argb.height(), &samples);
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

// Rows `from` to `to` - 1 of the samples through one filter type, each behind its filter
// byte, into `out`, which holds every row.
void fillFiltered(
    const QByteArray &samples, int width, int bpp, int type, int from, int to, QByteArray *out)
{
    const int rowBytes = width * bpp;
    const std::vector<uchar> zeros(size_t(rowBytes), 0);
    const auto *rows = reinterpret_cast<const uchar *>(samples.constData());
    auto *lines = reinterpret_cast<uchar *>(out->data());
    for (int y = from; y < to; ++y) {
        const uchar *row = rows + size_t(y) * rowBytes;
        const uchar *above = y ? row - rowBytes : zeros.data();
        uchar *line = lines + size_t(y) * (rowBytes + 1);
        line[0] = uchar(type);
        filterRow(type, row, above, rowBytes, bpp, line + 1);
    }
}

// Every row of the samples through one filter type.
QByteArray filteredRows(const QByteArray &samples, int width, int height, int bpp, int type)
{
    QByteArray out = uninitialised(qint64(width * bpp + 1) * height);
    fillFiltered(samples, width, bpp, type, 0, height, &out);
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
    QByteArray chosen[2]; // the rows of the two choices, each from those of its type
};

// Rows `from` to `to` - 1 of the two per-row choices, each copied from the rows of its
// filter type.
void fillChosen(LayoutRows *l, int rowBytes, int from, int to)
{
    const QByteArray *choices[2] = { &l->minimumSum, &l->entropy };
    for (int c = 0; c < 2; ++c) {
        char *out = l->chosen[c].data();
        for (int y = from; y < to; ++y) {
            const size_t at = size_t(y) * (rowBytes + 1);
            memcpy(
                out + at, l->rows[int(choices[c]->at(y))].constData() + at, size_t(rowBytes) + 1);
        }
    }
}

// The rows of one trial, filter bytes and all.
QByteArray trialRows(const LayoutRows &l, PngFilterChoice filters)
{
    switch (filters) {
    case PngFilterChoice::MinimumSum:
        return l.chosen[0];
    case PngFilterChoice::Entropy:
        return l.chosen[1];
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
    QByteArray data; // the compressed rows, a whole zlib stream
    int extra = 0; // the bytes the layout adds to the stream: a palette's chunk
    // Ranked in pieces that are not joined yet (piece()): those pieces, and the bytes
    // their stream would take at most, at most one a piece more than it takes.
    QVector<QByteArray> pieces;
    qint64 bound = 0;
};

bool made(const Trial &t)
{
    return !t.data.isEmpty() || t.bound > 0;
}

// The bytes of the trial's stream, or at most, while its pieces are not joined.
qint64 sizeOf(const Trial &t)
{
    return (t.data.isEmpty() ? t.bound : t.data.size()) + t.extra;
}

// Whether trial a makes a strictly smaller stream than b: on a tie b stays chosen.
bool smaller(const Trial &a, const Trial &b)
{
    return made(a) && (!made(b) || sizeOf(a) < sizeOf(b));
}

// The rows of each trial compressed with the effort into its data, as compressedRows()
// makes them: long rows at the strong level in pieces, which share the threads with the
// whole rows of the other trials, the longest work first. `flat`: per trial, as there.
void compressTrials(QVector<Trial> *trials, const QVector<QByteArray> &rows, Effort effort,
    const QVector<bool> &flat, int threads)
{
    struct Work
    {
        int trial, piece; // piece -1: the whole rows
        qint64 length;
    };
    QVector<Work> work;
    QVector<QVector<QByteArray>> pieces(trials->size());
    for (int i = 0; i < trials->size(); ++i) {
        const qint64 length = rows.at(i).size();
        const int count = piecesOf(length, effort, flat.at(i));
        if (count == 1) {
            work.append({ i, -1, length });
            continue;
        }
        pieces[i].resize(count);
        const qint64 each = pieceLength(effort, flat.at(i));
        for (int k = 0; k < count; ++k)
            work.append({ i, k, pieceStart(length, each, k + 1) - pieceStart(length, each, k) });
    }
    std::stable_sort(
        work.begin(), work.end(), [](const Work &a, const Work &b) { return a.length > b.length; });
    forEachIndex(work.size(), threads, [&](int i) {
        const Work &w = work.at(i);
        if (w.piece < 0)
            (*trials)[w.trial].data = compressedRows(rows.at(w.trial), effort, flat.at(w.trial));
        else
            pieces[w.trial][w.piece] = piece(rows.at(w.trial), w.piece, effort, flat.at(w.trial));
    });
    for (int i = 0; i < trials->size(); ++i) {
        Trial &t = (*trials)[i];
        t.pieces.clear();
        t.bound = 0;
        if (pieces.at(i).isEmpty())
            continue;
#ifdef VORLIX_HAVE_LIBDEFLATE
        if (effort == Effort::Rank) {
            qint64 bound = 6 + OpenBytes * qint64(pieces.at(i).size() - 1);
            for (const QByteArray &piece : pieces.at(i))
                bound = piece.isEmpty() || bound <= 0 ? 0 : bound + piece.size();
            if (bound > 0) {
                t.pieces = pieces.at(i);
                t.bound = bound;
            }
            continue;
        }
#endif
        t.data = joinedPieces(rows.at(i), pieces.at(i));
    }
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
    for (QByteArray &rows : l.chosen)
        rows = uninitialised(l.rows[0].size());
    fillChosen(&l, rowBytes, 0, height);
    const QByteArray data = compressedRows(
        trialRows(l, filters), options.smallest ? Effort::Strongest : Effort::Rank, false);
    return data.isEmpty() ? QByteArray() : pngStream(picture, layout, facts.palette, data);
}

QByteArray encodePngQuickly(const PngPicture &picture, PngLayout layout)
{
    const Facts facts = factsOf(picture.image);
    const QVector<PngLayout> allowed = layoutsFor(picture, facts);
    const bool palette
        = layout == PngLayout::Palette && !facts.palette.isEmpty() && !picture.truecolourOnly;
    if (layout != PngLayout::Rgba && !palette && !allowed.contains(layout))
        layout = allowed.constLast();
    const int bpp = bytesPerPixel(layout);
    const QByteArray rows = filteredRows(samplesOf(picture.image, layout, facts.palette),
        picture.image.width(), picture.image.height(), bpp, QuickFilter);
    const QByteArray data = deflated(rows, QuickLevel);
    return data.isEmpty() ? QByteArray() : pngStream(picture, layout, facts.palette, data);
}

namespace {

// One pass of the encoder: the fast ranking, then the strong level on the best trials;
// or, with options.smallest, the strongest level on every trial.
QVector<QByteArray> encodeOnce(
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
    // The samples of each layout, then its rows through each filter type and the per-row
    // choices, all in bands of rows.
    constexpr int Band = 64;
    struct Rows
    {
        int picture, layout, from;
    };
    QVector<Rows> bands;
    QVector<std::vector<double>> tables(jobs.size());
    for (int p = 0; p < jobs.size(); ++p) {
        if (sameAs.at(p) >= 0)
            continue;
        const QImage &image = pictures.at(p).image;
        for (const PngLayout layout : layoutsFor(pictures.at(p), jobs.at(p).facts)) {
            LayoutRows l;
            l.layout = layout;
            const int rowBytes = image.width() * bytesPerPixel(layout);
            l.samples = uninitialised(qint64(rowBytes) * image.height());
            for (QByteArray &rows : l.rows)
                rows = uninitialised(qint64(rowBytes + 1) * image.height());
            for (QByteArray &rows : l.chosen)
                rows = uninitialised(qint64(rowBytes + 1) * image.height());
            l.minimumSum.resize(image.height());
            l.entropy.resize(image.height());
            for (int y = 0; y < image.height(); y += Band)
                bands.append({ p, int(jobs.at(p).layouts.size()), y });
            jobs[p].layouts.append(l);
        }
        tables[p] = entropyTable(image.width() * 4);
    }
    forEachIndex(bands.size(), threads, [&](int i) {
        const Rows &band = bands.at(i);
        const QImage &image = pictures.at(band.picture).image;
        LayoutRows &l = jobs[band.picture].layouts[band.layout];
        fillSamples(image, l.layout, jobs.at(band.picture).facts.palette, band.from,
            qMin(band.from + Band, image.height()), &l.samples);
    });
    forEachIndex(bands.size(), threads, [&](int i) {
        const Rows &band = bands.at(i);
        const QImage &image = pictures.at(band.picture).image;
        LayoutRows &l = jobs[band.picture].layouts[band.layout];
        const int to = qMin(band.from + Band, image.height());
        const int bpp = bytesPerPixel(l.layout);
        for (int type = 0; type < 5; ++type)
            fillFiltered(l.samples, image.width(), bpp, type, band.from, to, &l.rows[type]);
        chooseFilters(l.rows, image.width() * bpp, band.from, to, tables.at(band.picture),
            l.minimumSum.data(), l.entropy.data());
        fillChosen(&l, image.width() * bpp, band.from, to);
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
    for (const int p : order) {
        for (int layout = 0; layout < jobs.at(p).layouts.size(); ++layout) {
            for (int f = 0; f < PngFilterChoiceCount; ++f) {
                Trial t;
                t.picture = p;
                t.layout = layout;
                t.filters = PngFilterChoice(f);
                if (jobs.at(p).layouts.at(layout).layout == PngLayout::Palette)
                    t.extra = 12 + 3 * int(jobs.at(p).facts.palette.size());
                trials.append(t);
            }
        }
    }
    // The rows of each trial (shared, not copied), then all compressed.
    const auto rowsOf = [&](const QVector<Trial> &list) {
        QVector<QByteArray> rows;
        for (const Trial &t : list)
            rows.append(trialRows(jobs.at(t.picture).layouts.at(t.layout), t.filters));
        return rows;
    };
    compressTrials(&trials, rowsOf(trials), options.smallest ? Effort::Strongest : Effort::Rank,
        QVector<bool>(trials.size()), threads);

    // Per picture, its trials in a fixed order (layouts, then filters), so that a tie
    // goes to the same trial on every run.
    QVector<QVector<int>> byPicture(pictures.size());
    for (int i = 0; i < trials.size(); ++i)
        byPicture[trials.at(i).picture].append(i);
    QVector<QVector<int>> ranked(pictures.size());
    QVector<Trial> strong;
    for (int p = 0; p < pictures.size(); ++p) {
        QVector<int> &order = ranked[p];
        order = byPicture.at(p);
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return smaller(trials.at(a), trials.at(b)); });
        if (options.smallest)
            continue;
        for (int k = 0; k < StrongTrials && k < order.size(); ++k)
            if (made(trials.at(order.at(k))))
                strong.append(trials.at(order.at(k)));
    }
    const QVector<QByteArray> strongRows = rowsOf(strong);
    QVector<bool> flat(strong.size());
    for (int i = 0; i < strong.size(); ++i)
        flat[i] = isFlat(sizeOf(strong.at(i)) - strong.at(i).extra, strongRows.at(i).size());
    compressTrials(&strong, strongRows, Effort::Strong, flat, threads);

    // The smallest stream of each picture: the best of the ranking where it is whole, or
    // a stronger one. A trial ranked in pieces is joined only where its stream may still
    // be smaller than that: its size is known to within a byte a piece.
    QVector<QByteArray> streams(pictures.size());
    for (int p = 0; p < pictures.size(); ++p) {
        if (sameAs.at(p) >= 0)
            streams[p] = streams.at(sameAs.at(p));
        const Trial *chosen = nullptr;
        if (!ranked.at(p).isEmpty() && !trials.at(ranked.at(p).first()).data.isEmpty())
            chosen = &trials.at(ranked.at(p).first());
        for (const Trial &t : strong)
            if (t.picture == p && !t.data.isEmpty() && (!chosen || smaller(t, *chosen)))
                chosen = &t;
        for (const int i : ranked.at(p)) {
            Trial &t = trials[i];
            const qint64 least = t.bound - (t.pieces.size() - 1) + t.extra;
            if (t.pieces.isEmpty() || (chosen && least >= sizeOf(*chosen)))
                continue;
            t.data
                = joinedRankPieces(trialRows(jobs.at(p).layouts.at(t.layout), t.filters), t.pieces);
            t.pieces.clear();
            t.bound = 0;
            if (!t.data.isEmpty() && (!chosen || smaller(t, *chosen)))
                chosen = &t;
        }
        if (!chosen)
            continue;
        const Job &job = jobs.at(p);
        streams[p] = pngStream(
            pictures.at(p), job.layouts.at(chosen->layout).layout, job.facts.palette, chosen->data);
    }
    return streams;
}

} // namespace

QVector<QByteArray> encodePngs(
    const QVector<PngPicture> &pictures, const PngEncoderOptions &options)
{
    QVector<QByteArray> streams = encodeOnce(pictures, options);
    if (!options.smallest)
        return streams;
    // The strongest level on every trial nearly always wins, but not on every picture:
    // the default pass compresses other trials, in pieces, at another level. More time
    // must never give more bytes, so the smaller of the two is kept.
    PngEncoderOptions plain = options;
    plain.smallest = false;
    const QVector<QByteArray> other = encodeOnce(pictures, plain);
    for (int i = 0; i < streams.size(); ++i)
        if (!other.at(i).isEmpty()
            && (streams.at(i).isEmpty() || other.at(i).size() < streams.at(i).size()))
            streams[i] = other.at(i);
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
