// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The PNG encoder of the family writer: every trial it makes decodes, in Qt's PNG
// reader, to exactly the picture given, whatever its format, layout and size; the
// stream it keeps is no larger than any trial, and the same on one thread or many.

#include "picturekinds.h"
#include "pngencoder.h"
#include "testsupport.h"

#include <QColorSpace>
#include <QtTest>

Q_DECLARE_METATYPE(QImage::Format)

namespace {

QString layoutNames(const QVector<PngLayout> &layouts)
{
    static const char *const names[] = { "grey", "grey+alpha", "palette", "rgb", "rgba" };
    QStringList list;
    for (const PngLayout layout : layouts)
        list.append(QLatin1String(names[int(layout)]));
    return list.join(QLatin1Char(' '));
}

// The encoder's input as the family writer makes it from a picture in any format.
PngPicture input(const QImage &image, const QColorSpace &space, bool truecolourOnly)
{
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    argb.setColorSpace(space);
    return { argb, pngColourChunks(space), truecolourOnly };
}

QImage decoded(const QByteArray &png)
{
    return QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class PngEncoderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void strategies_data()
    {
        QTest::addColumn<QImage>("source"); // in the format the writer is given
        QTest::addColumn<QColorSpace>("space");
        QTest::addColumn<bool>("truecolourOnly");
        QTest::addColumn<QString>("layouts");

        const QColorSpace none;
        const QColorSpace srgb(QColorSpace::SRgb);
        const QColorSpace p3(QColorSpace::DisplayP3);
        const auto as = [](const QImage &image, QImage::Format format) {
            return image.convertToFormat(format);
        };
        const QImage every = picture(Kind::EveryAlpha, 67, 45);
        QTest::newRow("straight alpha") << every << none << false << "rgba";
        QTest::newRow("premultiplied alpha")
            << as(every, QImage::Format_ARGB32_Premultiplied) << none << false << "rgba";
        QTest::newRow("RGBA8888") << as(every, QImage::Format_RGBA8888) << srgb << false << "rgba";
        QTest::newRow("RGBA64 premultiplied")
            << as(every, QImage::Format_RGBA64_Premultiplied) << none << false << "rgba";
        const QImage opaque = picture(Kind::Opaque, 45, 67);
        QTest::newRow("opaque") << opaque << none << false << "rgb";
        QTest::newRow("RGB888") << as(opaque, QImage::Format_RGB888) << srgb << false << "rgb";
        QTest::newRow("opaque ARGB32")
            << as(opaque, QImage::Format_ARGB32) << none << false << "rgb";
        const QImage grey = picture(Kind::Grey, 33, 31);
        QTest::newRow("grey") << grey << none << false << "grey rgb";
        QTest::newRow("Grayscale8")
            << as(grey, QImage::Format_Grayscale8) << srgb << false << "grey rgb";
        QTest::newRow("grey, RGB profile kept") << grey << p3 << false << "palette rgb";
        QTest::newRow("grey, truecolour only") << grey << srgb << true << "rgb";
        QTest::newRow("grey with alpha")
            << picture(Kind::GreyAlpha, 31, 33) << none << false << "grey+alpha rgba";
        const QImage few = picture(Kind::FewColours, 40, 40);
        QTest::newRow("few colours") << few << none << false << "palette rgb";
        QTest::newRow("Indexed8") << few.convertToFormat(QImage::Format_Indexed8) << srgb << false
                                  << "palette rgb";
        QTest::newRow("few colours, RGB profile") << few << p3 << false << "palette rgb";
        QTest::newRow("few colours, truecolour only") << few << none << true << "rgb";
        QTest::newRow("few colours with alpha")
            << picture(Kind::FewColoursAlpha, 40, 40) << none << false << "rgba";
        QTest::newRow("1x1") << picture(Kind::EveryAlpha, 1, 1) << none << false << "rgba";
        QTest::newRow("1x1 grey") << picture(Kind::Grey, 1, 1) << none << false << "grey rgb";
        QTest::newRow("2x1") << picture(Kind::FewColours, 2, 1) << none << false << "palette rgb";
        QTest::newRow("1x3") << picture(Kind::Opaque, 1, 3) << none << false << "palette rgb";
        QTest::newRow("1024x1024")
            << picture(Kind::EveryAlpha, 1024, 1024) << srgb << false << "rgba";
        QTest::newRow("1024x1024 grey")
            << picture(Kind::Grey, 1024, 1024) << none << false << "grey rgb";
        QTest::newRow("1024x1024 few colours with alpha")
            << picture(Kind::FewColoursAlpha, 1024, 1024) << none << false << "rgba";
    }

    // Each layout the picture allows, through each filter choice, decodes to the same
    // pixels; the stream kept decodes to them too and is no larger than any trial.
    void strategies()
    {
        QFETCH(QImage, source);
        QFETCH(QColorSpace, space);
        QFETCH(bool, truecolourOnly);
        QFETCH(QString, layouts);
        const PngPicture given = input(source, space, truecolourOnly);
        const QImage expected = given.image;
        QCOMPARE(layoutNames(pngLayouts(given)), layouts);

        const QByteArray chosen = encodePngs({ given }).first();
        COMPARE_PIXELS(decoded(chosen), expected);
        QCOMPARE(QImage::fromData(chosen, "png").colorSpace(), space);
        for (const PngLayout layout : pngLayouts(given)) {
            for (int f = 0; f < PngFilterChoiceCount; ++f) {
                const QByteArray trial = encodePngTrial(given, layout, PngFilterChoice(f));
                const QByteArray name
                    = layoutNames({ layout }).toLatin1() + " filter " + QByteArray::number(f);
                QVERIFY2(!trial.isEmpty(), name.constData());
                COMPARE_PIXELS(decoded(trial), expected);
                QVERIFY2(chosen.size() <= trial.size(), name.constData());
            }
        }
        // The quick stream holds the same pixels in whatever layout is asked for, and
        // in that layout where the picture allows it (RGBA always).
        const int colourTypes[] = { 0, 4, 3, 2, 6 }; // Grey, GreyAlpha, Palette, Rgb, Rgba
        for (int l = 0; l < 5; ++l) {
            const auto asked = PngLayout(l);
            const QByteArray quick = encodePngQuickly(given, asked);
            const QByteArray name = "quick " + layoutNames({ asked }).toLatin1();
            QVERIFY2(quick.size() > 25, name.constData());
            COMPARE_PIXELS(decoded(quick), expected);
            QCOMPARE(QImage::fromData(quick, "png").colorSpace(), space);
            if (asked == PngLayout::Rgba || pngLayouts(given).contains(asked))
                QVERIFY2(quick.at(25) == colourTypes[l], name.constData());
        }
    }

    // With the strongest level on every trial, the stream kept is no larger than any
    // trial at that level, nor than the default one.
    void smallest_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("opaque, 96 x 80") << int(Kind::Opaque) << QSize(96, 80);
        QTest::newRow("every alpha, 700 x 600") << int(Kind::EveryAlpha) << QSize(700, 600);
        QTest::newRow("opaque, 700 x 600") << int(Kind::Opaque) << QSize(700, 600);
        QTest::newRow("grey, 700 x 600") << int(Kind::Grey) << QSize(700, 600);
        QTest::newRow("few colours, 700 x 600") << int(Kind::FewColours) << QSize(700, 600);
    }

    // The strongest effort is never larger than the default one, nor than any trial.
    void smallest()
    {
        QFETCH(int, kind);
        QFETCH(QSize, size);
        const PngPicture given
            = input(picture(Kind(kind), size.width(), size.height()), QColorSpace(), false);
        PngEncoderOptions options;
        options.smallest = true;
        const QByteArray chosen = encodePngs({ given }, options).first();
        COMPARE_PIXELS(decoded(chosen), given.image);
        QVERIFY(chosen.size() <= encodePngs({ given }).first().size());
        for (const PngLayout layout : pngLayouts(given))
            for (int f = 0; f < PngFilterChoiceCount; ++f)
                QVERIFY(chosen.size()
                    <= encodePngTrial(given, layout, PngFilterChoice(f), options).size());
    }

    // The bytes depend on the pictures alone: one thread or many, with the pictures
    // given together or one by one, and with a picture given twice.
    void threads()
    {
        QVector<PngPicture> pictures;
        int side = 16;
        for (const Kind kind : { Kind::EveryAlpha, Kind::Opaque, Kind::Grey, Kind::FewColours,
                 Kind::GreyAlpha, Kind::EveryAlpha }) {
            pictures.append(input(picture(kind, side, side), QColorSpace(), false));
            side *= 2;
        }
        pictures.append(pictures.at(2));
        pictures.append(input(pictures.at(2).image, QColorSpace(), true));
        for (const bool smallest : { false, true }) {
            PngEncoderOptions options;
            options.smallest = smallest;
            options.threads = 1;
            const QVector<QByteArray> one = encodePngs(pictures, options);
            for (const int threads : { 2, 5, 16 }) {
                options.threads = threads;
                QCOMPARE(encodePngs(pictures, options), one);
            }
            for (int i = 0; i < pictures.size(); ++i)
                QCOMPARE(encodePngs({ pictures.at(i) }, options).first(), one.at(i));
            QCOMPARE(one.at(pictures.size() - 2), one.at(2));
            QVERIFY(one.last() != one.at(2)); // truecolour only: no grey stream
        }
    }

    // Long rows are compressed in pieces, which are joined into one stream: detailed
    // rows by libdeflate, flat ones by zlib. The stream decodes to the picture and is the
    // same on one thread or many.
    void pieces_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::newRow("detailed") << picture(Kind::EveryAlpha, 1024, 600);
        QTest::newRow("flat") << picture(Kind::FewColoursAlpha, 1024, 600);
        QTest::newRow("detailed grey") << picture(Kind::Grey, 1024, 1024, 3);
    }

    void pieces()
    {
        QFETCH(QImage, source);
        const PngPicture given = input(source, QColorSpace(), false);
        PngEncoderOptions options;
        options.threads = 1;
        const QByteArray one = encodePngs({ given }, options).first();
        COMPARE_PIXELS(decoded(one), given.image);
        options.threads = 7;
        QCOMPARE(encodePngs({ given, given }, options), QVector<QByteArray>({ one, one }));
    }
};

QTEST_GUILESS_MAIN(PngEncoderTest)
#include "tst_pngencoder.moc"
