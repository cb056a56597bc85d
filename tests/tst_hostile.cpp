// Hostile input: every file of tests/crashers fails cleanly, no read allocates more
// than the picture limit, walks over lengths that point far beyond the file stay
// bounded by the file, a writable device never grows, and a sequential device is
// refused without being read.

#include "icnsfixture.h"
#include "jpeg2000.h"
#include "testsupport.h"

#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstddef>

// The allocation meter: every malloc, calloc, realloc and aligned allocation of the
// process, Qt's included (QImage allocates with malloc, not operator new), passes
// through these wrappers while a test measures. Sanitizers bring allocators of their
// own, so there the meter is left out and the tests that need it skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VORLIX_NO_ALLOCATION_METER
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)                            \
    || __has_feature(memory_sanitizer)
#define VORLIX_NO_ALLOCATION_METER
#endif
#endif

namespace {

std::atomic<bool> metering { false };
std::atomic<size_t> largestRequest { 0 };
std::atomic<size_t> totalRequested { 0 };

void noteAllocation(size_t size)
{
    if (!metering.load(std::memory_order_relaxed))
        return;
    totalRequested.fetch_add(size, std::memory_order_relaxed);
    size_t largest = largestRequest.load(std::memory_order_relaxed);
    while (size > largest && !largestRequest.compare_exchange_weak(largest, size)) { }
}

// Measures what is requested while it lives: the largest single request, and the sum
// of all requests (frees are not subtracted, so the sum bounds the peak from above).
class AllocationMeter
{
public:
    AllocationMeter()
    {
        largestRequest = 0;
        totalRequested = 0;
        metering = true;
    }
    ~AllocationMeter() { metering = false; }
    static bool available()
    {
#ifdef VORLIX_NO_ALLOCATION_METER
        return false;
#else
        return true;
#endif
    }
    size_t largest() const
    {
        return largestRequest;
    }
    size_t total() const
    {
        return totalRequested;
    }
};

} // namespace

#ifndef VORLIX_NO_ALLOCATION_METER
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_memalign(size_t alignment, size_t size);

void *malloc(size_t size) noexcept
{
    noteAllocation(size);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept
{
    size_t bytes = 0;
    noteAllocation(__builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size) noexcept
{
    noteAllocation(size);
    return __libc_realloc(pointer, size);
}
void *memalign(size_t alignment, size_t size) noexcept
{
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) noexcept
{
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **result, size_t alignment, size_t size) noexcept
{
    noteAllocation(size);
    void *pointer = __libc_memalign(alignment, size);
    if (!pointer)
        return ENOMEM;
    *result = pointer;
    return 0;
}
}
#endif

namespace {

constexpr size_t MiB = 1024 * 1024;

QString crashersDir()
{
    return QFINDTESTDATA("crashers");
}

QByteArray crasher(const QString &name)
{
    QFile file(crashersDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing test file %s", qPrintable(file.fileName()));
    return file.readAll();
}

// Drives a handler as Qt's reader does: probe, count, then every picture with its
// sub-type. Returns how many pictures were decoded.
int readAll(VorlixHandler &handler)
{
    handler.canRead();
    int decoded = 0;
    const int count = handler.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!handler.jumpToImage(i))
            return -1;
        handler.option(QImageIOHandler::SubType);
        QImage image;
        if (handler.read(&image))
            ++decoded;
    }
    return decoded;
}

QString tooLarge(qint64 w, qint64 h, const char *type)
{
    return QStringLiteral("VorlixHandler::read(): Failed, image of %1x%2 pixels exceeds the limit "
                          "of 256 MiB. OSType: \"%3\"")
        .arg(w)
        .arg(h)
        .arg(QLatin1String(type));
}

} // namespace

class HostileTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { usePluginFromBuildTree(); }

    // Each file of tests/crashers once crashed, hung or bloated a reader, or was made to
    // try. None may decode a picture, allocate much, move the device past its end or
    // make a writable device grow, neither through the handler nor through Qt's reader.
    void crashers_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = QDir(crashersDir()).entryList({ QStringLiteral("*.icns") });
        QVERIFY(!names.isEmpty());
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void crashers()
    {
        QFETCH(QString, name);
        const QByteArray original = crasher(name);
        MessageLog log;

        BufferHandler h(original, QIODevice::ReadWrite);
        {
            AllocationMeter meter;
            QCOMPARE(readAll(h.handler), 0);
            QImage image;
            QVERIFY(!h.handler.read(&image)); // again, after the last picture or with none
            if (AllocationMeter::available())
                QVERIFY2(meter.largest() < MiB, qPrintable(QString::number(meter.largest())));
        }
        QCOMPARE(h.bytes, original);
        QVERIFY(h.buffer.pos() <= h.buffer.size());

        QBuffer device;
        device.setData(original);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device, "icns");
        const int count = qMax(reader.imageCount(), 1);
        for (int i = 0; i < count; ++i) {
            reader.jumpToImage(i);
            QVERIFY(reader.read().isNull());
        }
    }

    // Pictures above the limit are refused from the geometry alone, before anything of
    // their size is allocated; the refusal is the only warning.
    void refusesPicturesAboveLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning");
        QTest::newRow("8-bit raw")
            << "raw_indexed_above_limit.icns" << tooLarge(8208, 8208, "icl8");
        QTest::newRow("24-bit raw, largest 32-bit length")
            << "raw_rgb_above_limit.icns" << tooLarge(32752, 32752, "ic32");
        QTest::newRow("1-bit picture and mask")
            << "picture_and_mask_above_limit.icns" << tooLarge(65520, 65520, "ICON");
        QTest::newRow("PNG declaring 30000x30000")
            << "png_declares_huge_size.icns" << tooLarge(30000, 30000, "ic10");
        if (haveOpenJpeg()) {
            QTest::newRow("JPEG 2000 declaring 100000x100000")
                << "jp2_declares_huge_size.icns" << tooLarge(100000, 100000, "ic10");
            QTest::newRow("JPEG 2000 whose decoding needs 1 GiB")
                << "jp2_working_memory_above_limit.icns" << tooLarge(8192, 8192, "ic10");
        }
        QTest::newRow("PNG one column above")
            << "png_one_column_above_limit.icns" << tooLarge(8193, 8192, "ic10");
    }
    void refusesPicturesAboveLimit()
    {
        QFETCH(QString, name);
        QFETCH(QString, warning);
        BufferHandler h(crasher(name));
        MessageLog log;
        AllocationMeter meter;
        QCOMPARE(h.handler.imageCount(), 1);
        QImage image;
        QVERIFY(!h.handler.read(&image));
        QCOMPARE(log.warnings(), QStringList { warning });
        if (AllocationMeter::available())
            QVERIFY2(meter.total() < MiB, qPrintable(QString::number(meter.total())));
    }

    // The largest picture that is served: 8192 x 8192 at 32 bits is exactly 256 MiB, and
    // so is its 8-bit mask made into a grey picture. Both blocks are listed by the
    // table of contents far beyond the end of a 32-byte file, which holds none of
    // their bytes: the picture is black and fully transparent, no single allocation
    // exceeds the limit, the read as a whole stays below three such pictures, and the
    // writable device does not grow.
    void servesPictureAtLimit()
    {
        const quint32 side = 8192;
        const QByteArray file = Icns::root({ Icns::block("TOC ",
            Icns::header("ic32", side * side * 4 + 8) + Icns::header("l8mk", side * side + 8)) });
        BufferHandler h(file, QIODevice::ReadWrite);
        AllocationLimit noQtLimit(0); // the handler's own limit is the point here
        QImage image;
        {
            AllocationMeter meter;
            QVERIFY(h.handler.read(&image));
            if (AllocationMeter::available()) {
                QCOMPARE(meter.largest(), size_t(MaxImageBytes));
                // The picture, the mask's grey picture and Qt's 8-bit copy of that for
                // the alpha channel: about 576 MiB in all, under three full pictures.
                QVERIFY2(meter.total() < 3 * size_t(MaxImageBytes),
                    qPrintable(QString::number(meter.total())));
            }
        }
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image.pixel(0, 0), qRgba(0, 0, 0, 0));
        QCOMPARE(image.pixel(side - 1, side - 1), qRgba(0, 0, 0, 0));
        QCOMPARE(h.bytes, file);
    }

    // Lengths in the table of contents add up as 64-bit positions: three entries of
    // almost 4 GiB each give payload positions beyond 4 and 8 GiB, not positions that
    // wrapped back into the file.
    void tableOfContentsPastFourGiB()
    {
        BufferHandler h(crasher(QStringLiteral("toc_lengths_past_4gib.icns")));
        QCOMPARE(h.handler.imageCount(), 3);
        QVector<qint64> offsets;
        for (const IconEntry &entry : VorlixTestAccess::icons(h.handler))
            offsets.append(entry.dataOffset);
        const qint64 first = 48;
        QCOMPARE(
            offsets, (QVector<qint64> { first, first + 0xfffffff0, first + 2 * 0xfffffff0LL }));
    }

    // Walks that lengths send far beyond the file stop at the file's end: what they
    // warn and what they index is all that the few bytes present can hold.
    void walksStopAtEndOfFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<int>("indexed");
        QTest::newRow("table of 536870911 entries")
            << "toc_claims_more_entries_than_file.icns"
            << QStringList { QStringLiteral(
                   "VorlixHandler::scanDevice(): Warning! Table of contents contains a bad "
                   "entry! Stop at device pos: 32 bytes. This file may be corrupted.") }
            << 2;
        QTest::newRow("container of 4 GiB")
            << "container_longer_than_file.icns"
            << QStringList { QStringLiteral(
                   "Scan of the icon variant container (\"odrp\") failed at pos 24.\nReason: Scan "
                   "didn't reach the end of this container's block, delta: 4294967279 bytes. "
                   "This file may be corrupted.") }
            << 1;
        QTest::newRow("zero-length inner block")
            << "container_inner_length_zero.icns"
            << QStringList { QStringLiteral(
                   "Scan of the icon variant container (\"tile\") failed at pos 24.\nReason: Scan "
                   "didn't reach the end of this container's block, delta: 16 bytes. This file "
                   "may be corrupted.") }
            << 0;
        QTest::newRow("zero-length table entries")
            << "zero_length_toc_entry.icns" << QStringList() << 1;
    }
    void walksStopAtEndOfFile()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, warnings);
        QFETCH(int, indexed);
        BufferHandler h(crasher(name), QIODevice::ReadWrite);
        MessageLog log;
        QVERIFY(VorlixTestAccess::ensureScanned(h.handler));
        QCOMPARE(log.warnings(), warnings);
        QCOMPARE(h.handler.imageCount(), indexed);
        QVERIFY(h.buffer.pos() <= h.buffer.size());
    }

    // A 1-bit picture followed by its mask, 1024 x 1024 by its length, in a file that
    // holds 16 of its 256 KiB: the mask lies beyond the device's end, where nothing
    // can be read, so the picture comes back fully transparent; the writable device
    // is not stretched to reach it.
    void combinedMaskBeyondEnd()
    {
        const QByteArray file
            = Icns::root({ Icns::header("ICON", 1024 * 1024 / 4 + 8) + Icns::filled(16, 0xff) });
        BufferHandler h(file, QIODevice::ReadWrite);
        QImage image;
        QVERIFY(h.handler.read(&image));
        QCOMPARE(image.size(), QSize(1024, 1024));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(1023, 1023)), 0);
        QCOMPARE(h.bytes, file);
        QVERIFY(h.buffer.pos() <= h.buffer.size());
    }

    // A format forced on a sequential device bypasses the probe. Reading must still fail
    // at once with a warning, consume nothing and never wait for data: a pipe that
    // delivers an icon, a pipe that stays silent, and a buffer that refuses to seek.
    void forcedFormatOnSequentialDevice_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("pipe with an icon") << "pipe";
        QTest::newRow("silent pipe") << "silent";
        QTest::newRow("sequential buffer") << "buffer";
    }
    void forcedFormatOnSequentialDevice()
    {
        QFETCH(QString, device);
        const QByteArray icon = Icns::root({ Icns::block("ICN#", Icns::bytes(256)) });
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("icon.icns"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(icon);
        }

        QScopedPointer<QIODevice> source;
        if (device == QLatin1String("buffer")) {
            source.reset(new SequentialBuffer(icon));
        } else {
            auto *process = new QProcess;
            source.reset(process);
            if (device == QLatin1String("pipe")) {
                process->start(QStringLiteral("cat"), { path });
                QVERIFY(process->waitForReadyRead(10000));
            } else {
                process->start(QStringLiteral("cat"), QStringList()); // waits on its open input
                QVERIFY(process->waitForStarted(10000));
            }
        }
        const qint64 available = source->bytesAvailable();

        MessageLog log;
        QImageReader reader(source.data(), "icns");
        QVERIFY(reader.read().isNull());
        QCOMPARE(reader.imageCount(), 0);
        QVERIFY(log.warnings().contains(
            QStringLiteral("VorlixHandler::read(): The device wasn't parsed properly!")));
        QVERIFY(source->bytesAvailable() >= available);

        if (auto *process = qobject_cast<QProcess *>(source.data())) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
};

QTEST_GUILESS_MAIN(HostileTest)
#include "tst_hostile.moc"
