// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Files the family writer makes, read by other programs: every picture of an app icon
// must come back with the pixels written, in the plugin, in Pillow (every PNG slot),
// in libicns's icns2png (the slots it reads: "ic08", "ic09", "ic10") and in gdk-pixbuf
// (the picture it picks), for pictures with every alpha value, grey pictures, opaque
// ones and pictures of few colours. Each program is run as it is installed, and its
// part is skipped where it is missing.

#include "family.h"
#include "handlersupport.h"
#include "picturekinds.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef VORLIX_HAVE_GDK_PIXBUF
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif

namespace {

// A Python with Pillow: Debian's first, as another Python on the path may lack it.
QString pythonWithPillow()
{
    for (const QString &python :
        { QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3") }) {
        if (python.isEmpty() || !QFile::exists(python))
            continue;
        QProcess process;
        process.start(python, { "-c", "import PIL" });
        if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0)
            return python;
    }
    return QString();
}

// Every picture Pillow shows of the file, as SIDE.rgba files of RGBA bytes in dir.
const char pillowScript[] = R"(import sys
from PIL import Image
for size in sorted(Image.open(sys.argv[1]).info['sizes']):
    im = Image.open(sys.argv[1])
    im.size = size
    im.load()
    rgba = im.convert('RGBA')
    open('%s/%d.rgba' % (sys.argv[2], rgba.width), 'wb').write(rgba.tobytes())
)";

QImage fromRgba(const QByteArray &bytes, int side)
{
    if (bytes.size() != side * side * 4)
        return QImage();
    QImage image(side, side, QImage::Format_ARGB32);
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x, p += 4)
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    return image;
}

bool run(const QString &program, const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class InteropTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString python;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        python = pythonWithPillow();
        if (python.isEmpty())
            qInfo("No Python with Pillow (python3-pil): Pillow's part is skipped");
        if (QStandardPaths::findExecutable("icns2png").isEmpty())
            qInfo("No icns2png (icnsutils): its part is skipped");
    }

    void readers_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("every alpha value") << Kind::EveryAlpha;
        QTest::newRow("opaque") << Kind::Opaque;
        QTest::newRow("grey") << Kind::Grey;
        QTest::newRow("grey with alpha") << Kind::GreyAlpha;
        QTest::newRow("few colours") << Kind::FewColours;
        QTest::newRow("few colours with alpha") << Kind::FewColoursAlpha;
    }

    void readers()
    {
        QFETCH(Kind, kind);
        IconFamily family;
        QMap<int, QImage> bySide;
        for (const FamilySlot &slot : familySlots()) {
            bySide.insert(slot.side, picture(kind, slot.side, slot.side, quint32(slot.side)));
            family.pictures.append({ slot.type, bySide.value(slot.side) });
        }
        const QByteArray file = encodeFamily(family);
        QVERIFY(!file.isEmpty());
        const QString name = QStringLiteral("icon%1").arg(int(kind));
        const QString path = dir.filePath(name + ".icns");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();

        // The plugin: every picture of the file.
        BufferHandler h(file);
        QCOMPARE(h.handler.imageCount(), familySlots().size());
        for (int i = 0; i < h.handler.imageCount(); ++i) {
            QVERIFY(h.handler.jumpToImage(i));
            QImage read;
            QVERIFY(h.handler.read(&read));
            COMPARE_PIXELS(read.convertToFormat(QImage::Format_ARGB32), bySide.value(read.width()));
        }

        // Pillow: each of its sizes.
        if (!python.isEmpty()) {
            const QString pillowDir = dir.filePath(name + "-pillow");
            QVERIFY(QDir().mkpath(pillowDir));
            QVERIFY(run(python, { "-c", pillowScript, path, pillowDir }, pillowDir));
            const QStringList dumps = QDir(pillowDir).entryList({ "*.rgba" });
            QCOMPARE(dumps.size(), 6); // 32 to 1024 pixels: the PNG slots
            for (const QString &dump : dumps) {
                const int side = dump.section(QLatin1Char('.'), 0, 0).toInt();
                QFile f(QDir(pillowDir).filePath(dump));
                QVERIFY(f.open(QIODevice::ReadOnly));
                COMPARE_PIXELS(fromRgba(f.readAll(), side), bySide.value(side));
            }
        }

        // icns2png: what it extracts, as PNG files named after their size.
        const QString icns2png = QStandardPaths::findExecutable("icns2png");
        if (!icns2png.isEmpty()) {
            const QString extractDir = dir.filePath(name + "-icns2png");
            QVERIFY(QDir().mkpath(extractDir));
            QVERIFY(run(icns2png, { "-x", "-o", extractDir, path }, extractDir));
            const QStringList pngs = QDir(extractDir).entryList({ "*.png" });
            QVERIFY2(pngs.size() >= 3, qPrintable(pngs.join(' '))); // ic08, ic09, ic10 at least
            for (const QString &png : pngs) {
                const QImage extracted(QDir(extractDir).filePath(png));
                QVERIFY2(bySide.contains(extracted.width()), qPrintable(png));
                COMPARE_PIXELS(extracted.convertToFormat(QImage::Format_ARGB32),
                    bySide.value(extracted.width()));
            }
        }

#ifdef VORLIX_HAVE_GDK_PIXBUF
        GError *error = nullptr;
        GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(QFile::encodeName(path).constData(), &error);
        if (!pixbuf && error && error->domain == GDK_PIXBUF_ERROR
            && error->code == GDK_PIXBUF_ERROR_UNKNOWN_TYPE) {
            qInfo("gdk-pixbuf has no loader for icons: its part is skipped");
            g_error_free(error);
        } else {
            QVERIFY2(pixbuf, error ? error->message : "");
            const int side = gdk_pixbuf_get_width(pixbuf);
            const int channels = gdk_pixbuf_get_n_channels(pixbuf);
            const int stride = gdk_pixbuf_get_rowstride(pixbuf);
            const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
            QImage read(side, gdk_pixbuf_get_height(pixbuf), QImage::Format_ARGB32);
            for (int y = 0; y < read.height(); ++y) {
                for (int x = 0; x < side; ++x) {
                    const guchar *p = pixels + y * stride + x * channels;
                    read.setPixel(x, y, qRgba(p[0], p[1], p[2], channels == 4 ? p[3] : 255));
                }
            }
            g_object_unref(pixbuf);
            COMPARE_PIXELS(read, bySide.value(side));
        }
#endif
    }
};

QTEST_GUILESS_MAIN(InteropTest)
#include "tst_interop.moc"
