// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// QIcon over .icns files, through the icon engine and the image plugin of the build:
// the picture drawn for each size and ratio, the appearance, the sizes offered, what
// the program adds, streaming, and files that give no icon.

#include "icnsfixture.h"
#include "picker.h"
#include "picture.h"
#include "testsupport.h"

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QTemporaryDir>

namespace {

const int Sizes[] = { 16, 32, 48, 64, 128, 256, 512 };
const qreal Ratios[] = { 1, 2 };

// The colours of the hand-made family's pictures, one for each, so that a picture is
// known by its colour.
const QRgb Plain16 = qRgba(200, 40, 40, 255);
const QRgb Plain128 = qRgba(40, 200, 40, 255);
const QRgb Plain256 = qRgba(40, 40, 200, 255);
const QRgb Dark128 = qRgba(20, 20, 20, 255);
const QRgb Selected128 = qRgba(250, 250, 0, 255);
const QRgb Template256 = qRgba(0, 0, 0, 128);
const QRgb Variant512 = qRgba(250, 0, 250, 255);

// Plain pictures of 16, 128 and 256 px, then a dark family of 128 px, a selected
// rendition of 128 px, a template of 256 px and a variant of 512 px.
QByteArray handMadeFamily()
{
    using namespace Icns;
    return root({ block("icp4", png(16, 16, Plain16)), block("ic07", png(128, 128, Plain128)),
        block("ic08", png(256, 256, Plain256)),
        container("\xfd\xd9\x2f\xa8", { block("ic07", png(128, 128, Dark128)) }),
        container("slct", { block("ic07", png(128, 128, Selected128)) }),
        container("sbtp", { block("ic08", png(256, 256, Template256)) }),
        container("odrp", { block("ic09", png(512, 512, Variant512)) }) });
}

// The same with the dark family first: where it lies does not matter.
QByteArray darkFirstFamily()
{
    using namespace Icns;
    return root({ container("\xfd\xd9\x2f\xa8", { block("ic07", png(128, 128, Dark128)) }),
        block("ic07", png(128, 128, Plain128)), block("ic08", png(256, 256, Plain256)) });
}

QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// JPEG 2000 pictures may be decoded at a reduced resolution when they are wanted
// smaller: within a mean difference of 2 a channel, and 48 at most anywhere.
bool closePixels(const QImage &actual, const QImage &expected, QString *why)
{
    if (actual.size() != expected.size())
        return samePixels(actual, expected, why);
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const uchar *a = actual.constScanLine(y), *e = expected.constScanLine(y);
        for (int x = 0; x < actual.width() * 4; ++x) {
            const int difference = qAbs(int(a[x]) - int(e[x]));
            sum += difference;
            largest = qMax(largest, difference);
        }
    }
    const double mean = double(sum) / (qint64(actual.width()) * actual.height() * 4);
    *why = QStringLiteral("mean difference %1, largest %2").arg(mean).arg(largest);
    return mean <= 2 && largest <= 48;
}

// The pixmap QIcon gives for `extent` at `ratio`. Qt 5's QIcon takes the ratio from
// the application and asks the engine for the device pixels; Qt 6 takes it as asked.
QPixmap iconPixmap(const QIcon &icon, int extent, qreal ratio, QIcon::Mode mode = QIcon::Normal)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return icon.pixmap(QSize(extent, extent), ratio, mode);
#else
    return icon.pixmap(QSize(extent, extent) * ratio, mode);
#endif
}

// A picture of the file, read whole through the plugin.
QImage pictureOf(const QString &path, int n)
{
    QImageReader reader(path, "icns");
    QImage image;
    if (reader.jumpToImage(n))
        reader.read(&image);
    return image;
}

// The picture drawn from `picture` for a request of `wanted` device pixels: scaled
// down to fit, never up.
QImage drawnFrom(const QImage &picture, const QSize &wanted)
{
    QSize size = picture.size();
    if (size.width() > wanted.width() || size.height() > wanted.height())
        size = size.scaled(wanted, Qt::KeepAspectRatio);
    return premultiplied(scaledPicture(picture, size));
}

// What Qt's own engine makes of a normal pixmap for another mode.
QImage generatedFrom(const QImage &normal, QIcon::Mode mode)
{
    if (mode == QIcon::Normal)
        return normal;
    return premultiplied(QIcon(QPixmap::fromImage(normal)).pixmap(normal.size(), mode).toImage());
}

class PaletteScope
{
public:
    explicit PaletteScope(bool dark)
        : m_previous(QGuiApplication::palette())
    {
        if (!dark)
            return;
        QPalette palette = m_previous;
        palette.setColor(QPalette::Window, QColor(30, 30, 30));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        palette.setColor(QPalette::Base, QColor(20, 20, 20));
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        QGuiApplication::setPalette(palette);
    }
    ~PaletteScope() { QGuiApplication::setPalette(m_previous); }

private:
    QPalette m_previous;
};

} // namespace

class IconEngineTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    void addFiles();

private slots:
    void initTestCase()
    {
        usePluginFromBuildTree();
        QVERIFY(m_dir.isValid());
    }

    void plainPictures_data() { addFiles(); }
    void plainPictures();
    void availableSizes_data() { addFiles(); }
    void availableSizes();
    void appearance_data();
    void appearance();
    void paintAtRatio();
    void addedPixmaps();
    void streaming();
    void noIcon_data();
    void noIcon();
};

// The hand-made families and every corpus file that indexes and whose plain pictures
// all read.
void IconEngineTest::addFiles()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("hand-made family") << write(QStringLiteral("family.icns"), handMadeFamily());
    QTest::newRow("dark family first")
        << write(QStringLiteral("darkfirst.icns"), darkFirstFamily());
    if (!haveCorpus())
        return;
    const QStringList names
        = QDir(corpusDir()).entryList({ QStringLiteral("*.icns") }, QDir::Files);
    for (const QString &name : names) {
        const QString path = QDir(corpusDir()).filePath(name);
        QFile file(path);
        IconIndex index;
        const MessageLog quiet; // damaged files are another test's
        if (!file.open(QIODevice::ReadOnly) || file.peek(4) != "icns" || !scanIcns(&file, &index))
            continue;
        int read = 0, unread = 0;
        for (int i = 0; i < index.icons.size(); ++i) {
            if (index.icons.at(i).variant == 0 && pictureFormat(&file, index, i).isValid())
                ++(pictureOf(path, i).isNull() ? unread : read);
        }
        if (read > 0 && unread == 0)
            QTest::newRow(qPrintable(name)) << path;
    }
}

// Under a light palette, for every size and ratio, the picture drawn is the plain
// picture that the picker chooses for the device pixels, scaled down; never one of a
// nested family or a variant.
void IconEngineTest::plainPictures()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    IconIndex index;
    QVERIFY(scanIcns(&file, &index));
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    for (const int extent : Sizes) {
        for (const qreal ratio : Ratios) {
            const QSize device = QSize(extent, extent) * ratio;
            const int n = bestPicture(&file, index, device);
            QVERIFY(n >= 0);
            const QImage expected = drawnFrom(pictureOf(path, n), device);
            const QPixmap pixmap = iconPixmap(icon, extent, ratio);
            const QImage actual = premultiplied(pixmap.toImage());
            QString why;
            const bool same = index.icons.at(n).dataFormat == IconEntry::FormatJpeg2000
                ? closePixels(actual, expected, &why)
                : samePixels(actual, expected, &why);
            QVERIFY2(same,
                qPrintable(QStringLiteral("%1 px at %2: picture %3: %4")
                               .arg(extent)
                               .arg(ratio)
                               .arg(n)
                               .arg(why)));
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
            if (actual.size() == device)
                QCOMPARE(pixmap.devicePixelRatio(), ratio);
#endif
        }
    }
}

// The sizes offered are those of the plain pictures, each once, in file order.
void IconEngineTest::availableSizes()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    IconIndex index;
    QVERIFY(scanIcns(&file, &index));
    QList<QSize> expected;
    for (int i = 0; i < index.icons.size(); ++i) {
        const QSize size = pictureSize(&file, index, i).toSize();
        if (index.icons.at(i).variant == 0 && pictureFormat(&file, index, i).isValid()
            && !expected.contains(size))
            expected.append(size);
    }
    QCOMPARE(QIcon(path).availableSizes(), expected);
}

void IconEngineTest::appearance_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("extent");
    QTest::addColumn<int>("picture"); // of the file, drawn for the request
    QTest::addColumn<int>("generatedMode"); // made from it by Qt's engine for that mode

    const QString family = write(QStringLiteral("family.icns"), handMadeFamily());
    const QString darkFirst = write(QStringLiteral("darkfirst.icns"), darkFirstFamily());
    // The hand-made family's pictures: 0 to 2 plain, 3 dark, 4 selected.
    const int normal = QIcon::Normal, disabled = QIcon::Disabled, active = QIcon::Active,
              selected = QIcon::Selected;
    QTest::newRow("light 48") << family << false << normal << 48 << 1 << normal;
    QTest::newRow("dark 48") << family << true << normal << 48 << 3 << normal;
    QTest::newRow("dark 16: the dark family's larger picture")
        << family << true << normal << 16 << 3 << normal;
    QTest::newRow("dark 256: plain where the dark family is too small")
        << family << true << normal << 256 << 2 << normal;
    QTest::newRow("dark 512: the dark family where neither is large enough")
        << family << true << normal << 512 << 3 << normal;
    QTest::newRow("dark family first, light") << darkFirst << false << normal << 128 << 1 << normal;
    QTest::newRow("dark family first, dark") << darkFirst << true << normal << 128 << 0 << normal;
    QTest::newRow("selected 48") << family << false << selected << 48 << 4 << normal;
    QTest::newRow("selected 48, dark palette") << family << true << selected << 48 << 4 << normal;
    QTest::newRow("selected 256: plain, made selected by Qt")
        << family << false << selected << 256 << 2 << selected;
    QTest::newRow("disabled 48") << family << false << disabled << 48 << 1 << disabled;
    QTest::newRow("disabled 48, dark palette") << family << true << disabled << 48 << 3 << disabled;
    QTest::newRow("active 48") << family << false << active << 48 << 1 << active;
    if (haveCorpus()) {
        const QString openInTerminal
            = QDir(corpusDir()).filePath(QStringLiteral("odd-darkVariant-openinterminal.icns"));
        QTest::newRow("openinterminal light")
            << openInTerminal << false << normal << 256 << 0 << normal;
        QTest::newRow("openinterminal dark")
            << openInTerminal << true << normal << 256 << 1 << normal;
        const QString buildApplet
            = QDir(corpusDir()).filePath(QStringLiteral("variant-odrp-python-BuildApplet.icns"));
        QTest::newRow("odrp variant never, dark palette")
            << buildApplet << true << normal << 128 << 12 << normal;
    }
}

// The dark family under a dark palette, the selected rendition for a selected icon,
// Qt's generated pixmaps for the other modes.
void IconEngineTest::appearance()
{
    QFETCH(QString, path);
    QFETCH(bool, dark);
    QFETCH(int, mode);
    QFETCH(int, extent);
    QFETCH(int, picture);
    QFETCH(int, generatedMode);
    if (!QFile::exists(path))
        QSKIP("no such file");
    const PaletteScope palette(dark);
    const QSize device(extent, extent);
    const QImage expected
        = generatedFrom(drawnFrom(pictureOf(path, picture), device), QIcon::Mode(generatedMode));
    const QImage actual = premultiplied(QIcon(path).pixmap(device, QIcon::Mode(mode)).toImage());
    COMPARE_PIXELS(actual, expected);
}

// Painted on a device of ratio 2, a 32 px icon draws the picture for 64 device pixels
// (the 128 px one, scaled down), pixel for pixel.
void IconEngineTest::paintAtRatio()
{
    // Qt 5 paints icons for the device's pixels only when the application asks so; Qt 6
    // always does.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    const QString path = write(QStringLiteral("family.icns"), handMadeFamily());
    QImage device(64, 64, QImage::Format_ARGB32_Premultiplied);
    device.fill(Qt::transparent);
    device.setDevicePixelRatio(2);
    {
        QPainter painter(&device);
        QIcon(path).paint(&painter, QRect(0, 0, 32, 32));
    }
    device.setDevicePixelRatio(1);
    COMPARE_PIXELS(device, drawnFrom(pictureOf(path, 1), QSize(64, 64)));
}

// What the program adds wins for its size and mode; the file serves the others.
void IconEngineTest::addedPixmaps()
{
    const QString path = write(QStringLiteral("family.icns"), handMadeFamily());
    QIcon icon(path);
    QPixmap red(48, 48);
    red.fill(Qt::red);
    icon.addPixmap(red);
    QCOMPARE(icon.pixmap(48).toImage().pixel(10, 10), QColor(Qt::red).rgb());
    QCOMPARE(icon.pixmap(128).toImage().pixel(10, 10), Plain128);
    QCOMPARE(icon.actualSize(QSize(48, 48)), QSize(48, 48));
    const QImage disabled = premultiplied(icon.pixmap(48, QIcon::Disabled).toImage());
    COMPARE_PIXELS(disabled, generatedFrom(premultiplied(red.toImage()), QIcon::Disabled));

    const QString pngPath = m_dir.filePath(QStringLiteral("blue.png"));
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(pngPath));
    icon.addFile(pngPath);
    QVERIFY(icon.availableSizes().contains(QSize(20, 20)));
    QCOMPARE(icon.pixmap(20).toImage().pixel(5, 5), QColor(Qt::blue).rgb());
    QCOMPARE(
        icon.availableSizes().mid(0, 3), QList<QSize>({ { 16, 16 }, { 128, 128 }, { 256, 256 } }));
}

// A streamed icon names the engine and comes back with its file and its pixmaps.
void IconEngineTest::streaming()
{
    const QString path = write(QStringLiteral("family.icns"), handMadeFamily());
    QIcon icon(path);
    QPixmap red(48, 48);
    red.fill(Qt::red);
    icon.addPixmap(red);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << icon;
    }
    QDataStream in(bytes);
    QString key;
    in >> key;
    QCOMPARE(key, QStringLiteral("icns"));

    QDataStream again(bytes);
    QIcon copy;
    again >> copy;
    QCOMPARE(again.status(), QDataStream::Ok);
    QVERIFY(!copy.isNull());
    QCOMPARE(copy.pixmap(48).toImage().pixel(10, 10), QColor(Qt::red).rgb());
    QCOMPARE(copy.pixmap(256).toImage().pixel(10, 10), Plain256);
}

void IconEngineTest::noIcon_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("text") << write(QStringLiteral("text.icns"), "not an icon at all")
                          << QStringList();
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.icns")) << QStringList();
    QTest::newRow("only a variant") << write(QStringLiteral("variant.icns"),
        Icns::root({ Icns::container("odrp", { Icns::block("ic07", Icns::png(128, 128)) }) }))
                                    << QStringList();
    // The root says 16 bytes, the file has 12.
    IconIndex index;
    QBuffer buffer;
    const QByteArray cut = Icns::rootWithLength(16, { Icns::bytes(4) });
    buffer.setData(cut);
    buffer.open(QIODevice::ReadOnly);
    QStringList scanWarnings;
    {
        MessageLog log;
        scanIcns(&buffer, &index);
        scanWarnings = log.warnings();
    }
    QTest::newRow("damaged") << write(QStringLiteral("damaged.icns"), cut) << scanWarnings;
}

// A file that gives no picture gives a null icon, and a damaged one says why once,
// however often the icon is asked.
void IconEngineTest::noIcon()
{
    QFETCH(QString, path);
    QFETCH(QStringList, warnings);
    MessageLog log;
    const QIcon icon(path);
    QVERIFY(icon.isNull());
    QVERIFY(icon.pixmap(48).isNull());
    QVERIFY(icon.pixmap(256).isNull());
    QVERIFY(icon.availableSizes().isEmpty());
    QCOMPARE(icon.actualSize(QSize(48, 48)), QSize());
    QCOMPARE(log.warnings(), warnings);
}

QTEST_MAIN(IconEngineTest)
#include "tst_iconengine.moc"
