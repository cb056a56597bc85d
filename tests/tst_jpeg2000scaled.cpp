// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// JPEG 2000 pictures read for a smaller size (QImageReader's ScaledSize, the
// thumbnails): a stream of twice the size or more is decoded at a lower resolution
// and scaled from there. The result must lie within the tolerance of a smooth
// downscale of the whole picture, the one read before: every channel of every pixel
// compared, premultiplied, on pictures an icon might hold, encoded here by OpenJPEG.

#include "buildconfig.h"
#include "decodesupport.h"
#include "jpeg2000.h"
#include "jpeg2000encoder.h"
#include "picker.h"
#include "picturelimits.h"

#include <QDir>
#include <QImageReader>
#include <QPointF>
#include <QThread>

#include <cmath>

namespace {

// A gradient under a disc whose edge fades over a few pixels, in a transparent
// margin; opaque where alpha is false.
QImage iconPicture(int width, int height, bool alpha = true)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const double radius = 0.42 * qMin(width, height);
    const double fade = qMax(2.0, qMin(width, height) / 32.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double distance = std::hypot(x - width / 2.0, y - height / 2.0);
            const int inside = qBound(0, int((radius - distance) / fade * 255), 255);
            const int red = x * 255 / width, green = y * 255 / height;
            const int blue = qBound(0, 255 - inside + (x + y) % 7, 255);
            image.setPixel(x, y, qRgba(red, green, blue, alpha ? inside : 255));
        }
    }
    return image;
}

// How far two pictures of one size lie apart: the mean and the largest difference
// of a channel, premultiplied.
void difference(const QImage &a, const QImage &b, double *mean, int *most)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qint64 total = 0;
    *most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i) {
            const int delta = qAbs(int(p[i]) - int(q[i]));
            total += delta;
            *most = qMax(*most, delta);
        }
    }
    *mean = double(total) / (qint64(x.width()) * x.height() * 4);
}

// The picture the handler gives for a size, and the whole one scaled to it.
QImage scaledRead(const QByteArray &file, const QSize &size)
{
    BufferHandler h(file);
    h.handler.setOption(QImageIOHandler::ScaledSize, size);
    QImage image;
    h.handler.read(&image);
    return image;
}

QImage wholeThenScaled(const QByteArray &file, const QSize &size)
{
    BufferHandler h(file);
    QImage image;
    h.handler.read(&image);
    return scaledPicture(image, size);
}

} // namespace

class Jpeg2000ScaledTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!DecodesJpeg2000)
            QSKIP("built without OpenJPEG");
        usePluginFromBuildTree();
    }

#ifdef VORLIX_HAVE_OPENJPEG
    // The tolerance table: how much lower the resolution decoded is (one of twice the
    // size asked and 256 pixels at least), and how close the result comes to the whole
    // picture scaled: a mean difference of a channel of 2 at most, none more than 48
    // apart. Where no lower resolution serves, the result is the whole picture scaled,
    // to the bit.
    void withinTolerance_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("reduction");

        Jpeg2000Encoder::Encoding rgba;
        rgba.width = rgba.height = 512;
        rgba.components = 4;
        rgba.picture = iconPicture(512, 512);
        const QByteArray square = Jpeg2000Encoder::encode(rgba);
        QTest::newRow("half") << square << QSize(256, 256) << 0;
        QTest::newRow("quarter") << square << QSize(128, 128) << 1;
        QTest::newRow("eighth, from 256 px") << square << QSize(64, 64) << 1;
        QTest::newRow("sixteenth, from 256 px") << square << QSize(32, 32) << 1;
        QTest::newRow("between halvings") << square << QSize(100, 100) << 1;
        QTest::newRow("oblong size") << square << QSize(60, 120) << 1;

        Jpeg2000Encoder::Encoding oblong = rgba;
        oblong.width = 1024;
        oblong.picture = iconPicture(1024, 512);
        QTest::newRow("oblong picture") << Jpeg2000Encoder::encode(oblong) << QSize(128, 64) << 1;

        // Pictures of other layouts, each at a quarter of its side. The lower
        // resolutions' samples lie on the grid from the picture's offset.
        Jpeg2000Encoder::Encoding offset = rgba;
        offset.x0 = 3;
        offset.y0 = 5;
        QTest::newRow("offset on the grid")
            << Jpeg2000Encoder::encode(offset) << QSize(128, 128) << 1;

        Jpeg2000Encoder::Encoding fewLevels = rgba;
        fewLevels.resolutions = 2;
        QTest::newRow("one level only") << Jpeg2000Encoder::encode(fewLevels) << QSize(64, 64) << 1;

        Jpeg2000Encoder::Encoding bare = rgba;
        bare.boxes = false;
        QTest::newRow("bare codestream") << Jpeg2000Encoder::encode(bare) << QSize(128, 128) << 1;

        Jpeg2000Encoder::Encoding rgb = rgba;
        rgb.components = 3;
        rgb.picture = iconPicture(512, 512, false);
        QTest::newRow("opaque") << Jpeg2000Encoder::encode(rgb) << QSize(128, 128) << 1;

        Jpeg2000Encoder::Encoding grey = rgb;
        grey.components = 1;
        grey.space = OPJ_CLRSPC_GRAY;
        QTest::newRow("grey") << Jpeg2000Encoder::encode(grey) << QSize(128, 128) << 1;
    }
    void withinTolerance()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QSize, size);
        QFETCH(int, reduction);
        QVERIFY(!stream.isEmpty());
        QCOMPARE(jpeg2000ReductionFor(readJpeg2000Header(stream), size), reduction);

        const QByteArray file = Icns::root({ Icns::block("ic08", stream) });
        MessageLog log;
        const QImage image = scaledRead(file, size);
        const QImage expected = wholeThenScaled(file, size);
        QCOMPARE(log.warnings(), QStringList());
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), expected.format());
        if (reduction == 0) {
            COMPARE_PIXELS(image, expected);
            return;
        }
        double mean = 0;
        int most = 0;
        difference(image, expected, &mean, &most);
        QVERIFY2(mean <= 2 && most <= 48,
            qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
    }

    // The picture stays where it is: the middle of a hard-edged block, weighted by its
    // alpha, lies where the whole picture scaled puts it, to a tenth of a pixel, on a
    // grid from 0 and from an offset. (The codec clamps the lower resolution's
    // overshoot at the block's edges, which moves the middle by up to a sixteenth; a
    // picture scaled as though its samples lay in the middle of their pixels moves by
    // a quarter.)
    void noShift_data()
    {
        QTest::addColumn<int>("x0");
        QTest::addColumn<int>("y0");
        QTest::newRow("at 0") << 0 << 0;
        QTest::newRow("offset") << 3 << 5;
    }
    void noShift()
    {
        QFETCH(int, x0);
        QFETCH(int, y0);
        QImage block(512, 512, QImage::Format_ARGB32);
        block.fill(qRgba(0, 0, 0, 0));
        for (int y = 141; y < 333; ++y)
            for (int x = 97; x < 301; ++x)
                block.setPixel(x, y, qRgba(200, 40, 40, 255));
        Jpeg2000Encoder::Encoding e;
        e.width = e.height = 512;
        e.components = 4;
        e.x0 = x0;
        e.y0 = y0;
        e.picture = block;
        const QByteArray stream = Jpeg2000Encoder::encode(e);
        const QSize size(64, 64);
        QVERIFY(jpeg2000ReductionFor(readJpeg2000Header(stream), size) > 0);
        const QByteArray file = Icns::root({ Icns::block("ic09", stream) });
        const auto middle = [](const QImage &image) {
            double sum = 0, x = 0, y = 0;
            for (int row = 0; row < image.height(); ++row)
                for (int column = 0; column < image.width(); ++column) {
                    const int alpha = qAlpha(image.pixel(column, row));
                    sum += alpha;
                    x += alpha * column;
                    y += alpha * row;
                }
            return QPointF(x / sum, y / sum);
        };
        const QPointF got = middle(scaledRead(file, size));
        const QPointF expected = middle(wholeThenScaled(file, size));
        QVERIFY2(qAbs(got.x() - expected.x()) < 0.1 && qAbs(got.y() - expected.y()) < 0.1,
            qPrintable(QStringLiteral("(%1, %2) against (%3, %4)")
                           .arg(got.x())
                           .arg(got.y())
                           .arg(expected.x())
                           .arg(expected.y())));
    }

    // Real icons: one whose only picture is 512 px, asked for at a quarter and a half,
    // and the 1024 px picture of another alone in a file, asked for at 64 px, where
    // the resolution of twice the size, three halvings down, lies too far from the
    // whole picture scaled (a mean of 2.1, up to 55).
    void corpusIcon_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("alone"); // the side of the picture kept alone, or 0
        QTest::addColumn<int>("side");
        QTest::newRow("512 px at 128") << "jp2-openinterminal-ic09only.icns" << 0 << 128;
        QTest::newRow("512 px at 256") << "jp2-openinterminal-ic09only.icns" << 0 << 256;
        QTest::newRow("1024 px alone at 64") << "jp2-pillow3.icns" << 1024 << 64;
    }
    void corpusIcon()
    {
        QFETCH(QString, name);
        QFETCH(int, alone);
        QFETCH(int, side);
        const QString path = QDir(corpusDir()).filePath(name);
        if (!QFile::exists(path))
            QSKIP("no corpus");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        if (alone > 0) {
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            IconIndex index;
            QVERIFY(scanIcns(&buffer, &index));
            QByteArray stream;
            for (const IconEntry &entry : index.icons) {
                const QByteArray payload = bytes.mid(int(entry.dataOffset), int(entry.dataLength));
                if (readJpeg2000Header(payload).width == quint32(alone))
                    stream = payload;
            }
            QVERIFY(!stream.isEmpty());
            bytes = Icns::root({ Icns::block("ic10", stream) });
        }
        const QSize size(side, side);
        const QImage image = scaledRead(bytes, size);
        QCOMPARE(image.size(), size);
        double mean = 0;
        int most = 0;
        difference(image, wholeThenScaled(bytes, size), &mean, &most);
        QVERIFY2(mean <= 2 && most <= 48,
            qPrintable(QStringLiteral("mean %1, most %2").arg(mean).arg(most)));
    }

#ifdef Q_OS_LINUX
    // The codec's threads are joined before the decoder returns, at every resolution
    // it starts them for. (Qt's own conversions of large pictures run on a pool of
    // threads that stays, so the codec is asked here alone.)
    void noThreadOutlivesTheDecoder()
    {
        Jpeg2000Encoder::Encoding large;
        large.width = large.height = 1024;
        large.components = 4;
        large.picture = iconPicture(1024, 1024);
        const QByteArray stream = Jpeg2000Encoder::encode(large);
        const auto threads = [] { return QDir("/proc/self/task").count(); };
        const uint before = threads();
        for (int reduction : { 0, 1, 2 }) {
            QVERIFY(jpeg2000Threads(jpeg2000ReducedSize(readJpeg2000Header(stream), reduction)) > 1
                || QThread::idealThreadCount() < 2);
            QVERIFY(!decodeJpeg2000(stream, MaxImageBytes, nullptr, 0, reduction).isNull());
            // A joined thread leaves the system's list a moment after.
            QTRY_COMPARE_WITH_TIMEOUT(threads(), before, 1000);
        }
    }
#endif
#endif
};

QTEST_GUILESS_MAIN(Jpeg2000ScaledTest)
#include "tst_jpeg2000scaled.moc"
