// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Classic pictures (1, 4 and 8-bit indexed, 24-bit colour, with their 1 and 8-bit
// masks) against libicns, in one process, round after round in alternating order
// (benchsupport.h); the ratio shown is the median of the per-round ratios.
//
//   ./bench/bench_libicns [rounds]
//
// Every corpus file with classic pictures is decoded whole, from its bytes in memory,
// by both: the format library makes the index and reads each of those pictures with
// its mask (readPicture); libicns imports the family and gets each of the same
// pictures with its mask as 32-bit RGBA. Only the pictures at the file's top level
// count, the first of each type, as libicns finds them. libicns crashes on some
// files: each file is first tried in a child process, and the file is left out where
// the child dies; a picture libicns refuses is left out for both. The pictures are
// compared too, as RGBA bytes.

#include "benchsupport.h"
#include "decode.h"
#include "index.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>

#ifdef VORLIX_HAVE_LIBICNS
// The header declares C functions without saying so.
extern "C" {
#include <icns.h>
}

#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef VORLIX_HAVE_LIBICNS

int sink = 0; // keeps results alive, so that nothing is optimised away

struct ClassicFile
{
    QString name;
    QByteArray bytes;
    QVector<int> pictures; // numbers in the index
    QVector<quint32> types; // their type codes, for libicns
};

// The classic pictures of a file's top level, the first of each type.
ClassicFile classicPictures(const QString &path)
{
    ClassicFile file;
    file.name = QFileInfo(path).fileName();
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return file;
    file.bytes = in.readAll();
    QBuffer buffer(&file.bytes);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    scanIcns(&buffer, &index);
    QSet<quint32> seen;
    for (int i = 0; i < index.icons.size(); ++i) {
        const IconEntry &entry = index.icons.at(i);
        const bool classic = entry.dataFormat == IconEntry::FormatRaw
            || entry.dataFormat == IconEntry::FormatRle24;
        if (!classic || entry.variant != 0 || seen.contains(entry.ostype))
            continue;
        seen.insert(entry.ostype);
        file.pictures.append(i);
        file.types.append(entry.ostype);
    }
    return file;
}

// libicns's picture of one type, as RGBA bytes; empty where it refuses.
QByteArray libicnsPicture(icns_family_t *family, quint32 type)
{
    icns_image_t image {};
    if (icns_get_image32_with_mask_from_family(family, type, &image) != ICNS_STATUS_OK)
        return QByteArray();
    // For 1-bit pictures it states eight times the size of the data it gives.
    QByteArray out;
    const quint64 bytes = quint64(image.imageWidth) * image.imageHeight * 4;
    if (image.imageChannels == 4 && image.imagePixelDepth == 8 && image.imageDataSize >= bytes)
        out = QByteArray(reinterpret_cast<const char *>(image.imageData), int(bytes));
    icns_free_image(&image);
    return out;
}

void libicnsDecodeAll(QByteArray &bytes, const QVector<quint32> &types)
{
    icns_family_t *family = nullptr;
    if (icns_import_family_data(
            icns_size_t(bytes.size()), reinterpret_cast<icns_byte_t *>(bytes.data()), &family)
        != ICNS_STATUS_OK)
        return;
    for (quint32 type : types) {
        icns_image_t image {};
        if (icns_get_image32_with_mask_from_family(family, type, &image) == ICNS_STATUS_OK) {
            sink += int(image.imageWidth);
            icns_free_image(&image);
        }
    }
    free(family);
}

void vorlixDecodeAll(const QByteArray &bytes, const QVector<int> &pictures)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    scanIcns(&buffer, &index);
    for (int n : pictures) {
        QImage image;
        readPicture(&buffer, index, n, &image);
        sink += image.width();
    }
}

// Which pictures libicns decodes, tried in a child process: a byte for each type,
// '1' where it gives a picture. Empty where the child dies.
QByteArray tryInChild(ClassicFile file)
{
    int fds[2];
    if (pipe(fds) != 0)
        return QByteArray();
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return QByteArray();
    }
    if (child == 0) {
        close(fds[0]);
        icns_family_t *family = nullptr;
        QByteArray answer(file.types.size(), '0');
        if (icns_import_family_data(icns_size_t(file.bytes.size()),
                reinterpret_cast<icns_byte_t *>(file.bytes.data()), &family)
            == ICNS_STATUS_OK) {
            for (int i = 0; i < file.types.size(); ++i)
                if (!libicnsPicture(family, file.types.at(i)).isEmpty())
                    answer[i] = '1';
        }
        if (write(fds[1], answer.constData(), size_t(answer.size())) != answer.size())
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    QByteArray answer(file.types.size(), '\0');
    qint64 got = 0;
    while (got < answer.size()) {
        const ssize_t n = read(fds[0], answer.data() + got, size_t(answer.size() - got));
        if (n <= 0)
            break;
        got += n;
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != answer.size())
        return QByteArray();
    return answer;
}

// How many of the pictures differ from libicns's, compared as RGBA bytes.
int differences(const ClassicFile &file)
{
    QBuffer buffer;
    buffer.setData(file.bytes);
    buffer.open(QIODevice::ReadOnly);
    IconIndex index;
    scanIcns(&buffer, &index);
    QByteArray copy = file.bytes;
    icns_family_t *family = nullptr;
    icns_import_family_data(
        icns_size_t(copy.size()), reinterpret_cast<icns_byte_t *>(copy.data()), &family);
    int differing = 0;
    for (int i = 0; i < file.pictures.size(); ++i) {
        QImage image;
        readPicture(&buffer, index, file.pictures.at(i), &image);
        image = image.convertToFormat(QImage::Format_RGBA8888);
        const QByteArray theirs = libicnsPicture(family, file.types.at(i));
        const QByteArray ours(
            reinterpret_cast<const char *>(image.constBits()), int(image.sizeInBytes()));
        if (ours != theirs)
            ++differing;
    }
    free(family);
    return differing;
}

QVector<double> ratios(const Contender &a, const Contender &b)
{
    QVector<double> out;
    for (int i = 0; i < a.times.size(); ++i)
        out.append(double(a.times.at(i)) / double(b.times.at(i)));
    return out;
}

#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 101;
#ifdef VORLIX_HAVE_LIBICNS
    // Damaged files warn as they are read, over and over: neither reader says a word.
    icns_set_print_errors(0);
    QLoggingCategory::setFilterRules(QStringLiteral("vorlix.icns=false"));
    const QDir corpus(corpusDir());
    const QStringList names = corpus.entryList({ QStringLiteral("*.icns") }, QDir::Files);
    if (names.isEmpty()) {
        std::printf("no corpus folder: nothing to measure\n");
        return 0;
    }
    std::printf("Qt %s, %d rounds; times per file, every classic picture\n", qVersion(), rounds);
    QVector<double> fileRatios;
    for (const QString &name : names) {
        ClassicFile file = classicPictures(corpus.filePath(name));
        if (file.pictures.isEmpty())
            continue;
        const QByteArray decoded = tryInChild(file);
        if (decoded.isEmpty()) {
            std::printf("%-44s libicns crashes or fails: left out\n", qPrintable(name));
            continue;
        }
        ClassicFile kept = file;
        kept.pictures.clear();
        kept.types.clear();
        for (int i = 0; i < file.pictures.size(); ++i) {
            if (decoded.at(i) == '1') {
                kept.pictures.append(file.pictures.at(i));
                kept.types.append(file.types.at(i));
            }
        }
        if (kept.pictures.isEmpty()) {
            std::printf(
                "%-44s libicns decodes none of its classic pictures: left out\n", qPrintable(name));
            continue;
        }
        QByteArray libicnsBytes = kept.bytes;
        QVector<Contender> contenders {
            { "vorlix", nullptr, [&] { vorlixDecodeAll(kept.bytes, kept.pictures); } },
            { "libicns", nullptr, [&] { libicnsDecodeAll(libicnsBytes, kept.types); } },
        };
        runSideBySide(contenders, rounds);
        const double ratio = median(ratios(contenders[0], contenders[1]));
        fileRatios.append(ratio);
        const int differing = differences(kept);
        std::printf("%-44s %2d pictures  vorlix %7.1f us  libicns %7.1f us  ratio %.3f%s\n",
            qPrintable(name), int(kept.pictures.size()), medianMicroseconds(contenders[0]),
            medianMicroseconds(contenders[1]), ratio,
            differing ? qPrintable(QStringLiteral("  (%1 pictures differ)").arg(differing)) : "");
    }
    if (fileRatios.isEmpty())
        return 0;
    std::printf("%d files: vorlix / libicns median %.3f, worst %.3f\n", int(fileRatios.size()),
        median(fileRatios), *std::max_element(fileRatios.begin(), fileRatios.end()));
    return sink == 42 ? 1 : 0;
#else
    Q_UNUSED(rounds);
    std::printf("built without libicns (libicns-dev): nothing to compare with\n");
    return 0;
#endif
}
