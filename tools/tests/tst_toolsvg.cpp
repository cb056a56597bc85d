// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix pack with SVG sources: each slot drawn at its own size, the order in which
// pictures of the slot's size, vector pictures and larger pictures fill a slot, and
// SVG files that cannot be used.

#include "toolrun.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace {

// Lines one pixel wide at 16 pixels (two units of the 32-unit view box) and at 32
// pixels (one unit), across and down, a diagonal that only antialiasing draws well,
// and a translucent disc: a slot scaled from a larger render blurs each of them.
const char drawing[]
    = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 32 32'>\n"
      "  <rect x='2' y='4' width='28' height='2' fill='#1d3557'/>\n"
      "  <rect x='2' y='9' width='28' height='1' fill='#e63946'/>\n"
      "  <rect x='20' y='2' width='1' height='28' fill='#2a9d8f'/>\n"
      "  <rect x='24' y='2' width='2' height='28' fill='#000'/>\n"
      "  <line x1='3' y1='30' x2='17' y2='12' stroke='#f4a261' stroke-width='1'/>\n"
      "  <circle cx='10' cy='20' r='7' fill='#457b9d' fill-opacity='0.5'/>\n"
      "</svg>\n";

// A simpler drawing for small sizes, as designers make them: two bold bars.
const char smallDrawing[]
    = "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>\n"
      "  <rect x='2' y='2' width='12' height='4' fill='#e63946'/>\n"
      "  <rect x='2' y='10' width='12' height='4' fill='#1d3557' fill-opacity='0.75'/>\n"
      "</svg>\n";

// The drawing as QSvgRenderer draws it at side x side pixels.
QImage rendered(const QByteArray &svg, int side)
{
    QSvgRenderer renderer(svg);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray gzipped(const QByteArray &bytes)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), { QStringLiteral("-cn") });
    gzip.write(bytes);
    gzip.closeWriteChannel();
    return gzip.waitForFinished() ? gzip.readAllStandardOutput() : QByteArray();
}

// The slots of pack's listing: type code, then where its picture came from and how.
QMap<QString, QString> listedOrigins(const QString &listing)
{
    static const QRegularExpression line(
        QStringLiteral(R"(^(\S{4})  \d+x\d+ +\S+ +(.+)$)"), QRegularExpression::MultilineOption);
    QMap<QString, QString> origins;
    auto it = line.globalMatch(listing);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        origins.insert(match.captured(1), match.captured(2));
    }
    return origins;
}

const QStringList appSlots { "ic04", "ic05", "ic11", "ic12", "ic07", "ic13", "ic08", "ic14", "ic09",
    "ic10" };
const QStringList classicSlots { "is32", "il32", "ih32", "it32" };

} // namespace

class ToolSvgTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
        QVERIFY(dir.isValid());
        QVERIFY(writeFile(path("icon.svg"), drawing));
        const QByteArray packed = gzipped(drawing);
        QVERIFY(packed.startsWith("\x1f\x8b"));
        QVERIFY(writeFile(path("icon.svgz"), packed));
        QVERIFY(writeFile(path("small.svg"), smallDrawing));
        QVERIFY(testPicture(1024, 3).save(path("big.png")));
        QVERIFY(testPicture(64, 5).save(path("mid.png")));
        QVERIFY(testPicture(16, 7).save(path("little.png")));
    }

    void sources_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after pack -o out.icns
        QTest::addColumn<QStringList>("filled");
        QTest::addColumn<QString>("origin"); // of every slot not named in exceptions
        QTest::addColumn<QStringList>("exceptions"); // "TYPE=ORIGIN"

        const QStringList all = appSlots + classicSlots;
        QTest::newRow("drawing alone") << QStringList { "--classic", "icon.svg" } << all
                                       << "icon.svg, rendered" << QStringList();
        QTest::newRow("compressed drawing")
            << QStringList { "icon.svgz" } << appSlots << "icon.svgz, rendered" << QStringList();
        QTest::newRow("a picture of the slot's size first")
            << QStringList { "big.png", "icon.svg", "little.png" } << appSlots
            << "icon.svg, rendered"
            << QStringList { "ic04=little.png, as given", "ic10=big.png, as given" };
        QTest::newRow("--small for 32 pixels and less")
            << QStringList { "--classic", "icon.svg", "--small", "small.svg" } << all
            << "icon.svg, rendered"
            << QStringList { "ic04=small.svg, rendered", "ic05=small.svg, rendered",
                   "ic11=small.svg, rendered", "is32=small.svg, rendered",
                   "il32=small.svg, rendered" };
        QTest::newRow("--small beside pictures")
            << QStringList { "--small", "small.svg", "big.png" } << appSlots
            << "big.png, scaled from 1024x1024"
            << QStringList { "ic04=small.svg, rendered", "ic05=small.svg, rendered",
                   "ic11=small.svg, rendered", "ic10=big.png, as given" };
        QTest::newRow("the nearest larger picture scaled")
            << QStringList { "big.png", "mid.png" } << appSlots << "big.png, scaled from 1024x1024"
            << QStringList { "ic04=mid.png, scaled from 64x64", "ic05=mid.png, scaled from 64x64",
                   "ic11=mid.png, scaled from 64x64", "ic12=mid.png, as given",
                   "ic10=big.png, as given" };
    }

    // Every slot comes from the source the order calls for, says so, and a drawn slot
    // is exactly Qt SVG's render at that slot's size, read back through the plugin; a
    // picture taken as given is read back unchanged.
    void sources()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, filled);
        QFETCH(QString, origin);
        QFETCH(QStringList, exceptions);
        QMap<QString, QString> expected;
        for (const QString &slot : filled)
            expected.insert(slot, origin);
        for (const QString &exception : exceptions)
            expected.insert(
                exception.section(QLatin1Char('='), 0, 0), exception.section(QLatin1Char('='), 1));

        const Run run
            = vorlix(QStringList { "pack", "--force", "-o", "out.icns" } + arguments, dir.path());
        EXPECT_EXIT(run, 0);
        QCOMPARE(listedOrigins(run.out), expected);

        const QMap<QByteArray, QImage> pictures = picturesOf(path("out.icns"));
        QCOMPARE(pictures.size(), filled.size());
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const QImage picture = pictures.value(it.key().toLatin1());
            const QString file = it.value().section(QStringLiteral(", "), 0, 0);
            const QString how = it.value().section(QStringLiteral(", "), 1);
            QImage wanted;
            if (how == QLatin1String("rendered"))
                wanted = rendered(readFile(path(file)), picture.width());
            else if (how == QLatin1String("as given"))
                wanted = QImage(path(file)).convertToFormat(QImage::Format_ARGB32);
            else
                continue;
            QString why;
            QVERIFY2(samePixels(picture.convertToFormat(QImage::Format_ARGB32), wanted, &why),
                qPrintable(it.key() + QStringLiteral(": ") + why));
        }
    }

    // A drawing twice as wide as high keeps its proportions: centred, with transparent
    // bands above and below, not stretched to the square.
    void oblongDrawingCentred()
    {
        QVERIFY(writeFile(path("wide.svg"),
            "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='16'>"
            "<rect width='32' height='16' fill='#e63946'/></svg>"));
        const Run run = vorlix({ "pack", "--force", "-o", "wide.icns", "wide.svg" }, dir.path());
        EXPECT_EXIT(run, 0);
        const QImage ic04 = picturesOf(path("wide.icns")).value("ic04");
        QCOMPARE(ic04.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y)
            QCOMPARE(ic04.pixel(7, y), y >= 4 && y < 12 ? qRgb(0xe6, 0x39, 0x46) : 0u);
    }

    void unusable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("small"); // given with --small
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");

        const QByteArray head
            = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)";
        QTest::newRow("cut short") << "bad.svg" << head + "<rect x=\"2\"" << false << 1
                                   << "bad.svg: not well-formed SVG: ";
        QTest::newRow("no SVG") << "bad.svg" << QByteArray("<html><body/></html>") << false << 1
                                << "bad.svg: not an SVG picture: its root element is <html>";
        QTest::newRow("text") << "bad.svg" << head + "<text x=\"1\" y=\"9\">A</text></svg>" << false
                              << 1 << "bad.svg: holds text (<text> on line 1)";
        QTest::newRow("no size") << "bad.svg"
                                 << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>") << false
                                 << 1 << "bad.svg: has no size";
        QTest::newRow("damaged gzip") << "bad.svgz" << QByteArray("\x1f\x8b\x08\0junk", 8) << false
                                      << 1 << "bad.svgz: damaged or cut-short gzip stream";
        QTest::newRow("broken --small")
            << "bad.svg" << head << true << 1 << "bad.svg: not well-formed SVG: ";
        QTest::newRow("--small not SVG") << "bad.png" << pngBytes(testPicture(16)) << true << 2
                                         << "--small takes one SVG picture";
    }

    // A source that cannot be used is named with the reason, and no icon is written.
    void unusable()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, small);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        QVERIFY(writeFile(path(name), bytes));
        QFile::remove(path("bad.icns"));
        const QStringList arguments = small
            ? QStringList { "pack", "-o", "bad.icns", "icon.svg", "--small", name }
            : QStringList { "pack", "-o", "bad.icns", name };
        const Run run = vorlix(arguments, dir.path());
        EXPECT_EXIT(run, exitCode);
        QVERIFY2(run.err.contains(error), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(path("bad.icns")));
    }
};

QTEST_GUILESS_MAIN(ToolSvgTest)
#include "tst_toolsvg.moc"
