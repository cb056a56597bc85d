// The plugin as Qt sees it: found in a plugin folder, its metadata, the capability
// answers and handler creation.

#include "icnsfixture.h"
#include "testsupport.h"

#include <QImageIOPlugin>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>

namespace {

QString pluginPath()
{
    return QStringLiteral(VORLIX_PLUGIN_ROOT "/imageformats/libvorlix.so");
}

} // namespace

class PluginTest : public QObject
{
    Q_OBJECT

    QImageIOPlugin *plugin = nullptr;

private slots:
    void initTestCase()
    {
        usePluginFromBuildTree();
        QPluginLoader loader(pluginPath());
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        plugin = qobject_cast<QImageIOPlugin *>(loader.instance());
        QVERIFY(plugin);
    }

    void qtListsTheFormat()
    {
        QVERIFY(QImageReader::supportedImageFormats().contains("icns"));
        QVERIFY(QImageReader::supportedMimeTypes().contains("image/x-icns"));
        QVERIFY(QImageWriter::supportedImageFormats().contains("icns"));
    }

    void metaData()
    {
        QPluginLoader loader(pluginPath());
        const QJsonObject meta = loader.metaData();
        QCOMPARE(meta.value("IID").toString(),
            QStringLiteral("org.qt-project.Qt.QImageIOHandlerFactoryInterface"));
        QCOMPARE(meta.value("className").toString(), QStringLiteral("VorlixPlugin"));
        const QJsonObject data = meta.value("MetaData").toObject();
        QCOMPARE(data.value("Keys").toArray(), QJsonArray { "icns" });
        QCOMPARE(data.value("MimeTypes").toArray(), QJsonArray { "image/x-icns" });
    }

    // The raw block Qt's loader reads without running the library.
    void metaDataBlock()
    {
        QLibrary library(pluginPath());
        QVERIFY(library.load());
        using Query = const char *(*)();
        auto query = reinterpret_cast<Query>(library.resolve("qt_plugin_query_metadata"));
        QVERIFY(query);
        const char *block = query();
        QCOMPARE(QByteArray(block, 12), QByteArray("QTMETADATA !"));
        QCOMPARE(int(block[12]), 0);
        QCOMPARE(int(block[13]), QT_VERSION_MAJOR);
        QCOMPARE(int(block[14]), QT_VERSION_MINOR);
        QCOMPARE(int(block[15]), 0);
        // One indefinite-length CBOR map: 2 the interface, 3 the class name, 4 the
        // JSON metadata as a map of two pairs; text strings of definite length.
        const auto text = [](const QByteArray &t) {
            return (t.size() < 24 ? QByteArray(1, char(0x60 + t.size()))
                                  : QByteArray("\x78") + char(t.size()))
                + t;
        };
        const QByteArray expected = QByteArray("\xbf\x02")
            + text("org.qt-project.Qt.QImageIOHandlerFactoryInterface") + '\x03'
            + text("VorlixPlugin") + QByteArray("\x04\xa2") + text("Keys") + '\x81' + text("icns")
            + text("MimeTypes") + '\x81' + text("image/x-icns") + '\xff';
        QCOMPARE(QByteArray(block + 16, expected.size()), expected);
    }

    void instanceIsKeptUntilDeleted()
    {
        QLibrary library(pluginPath());
        QVERIFY(library.load());
        using Instance = QObject *(*)();
        auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
        QVERIFY(instance);
        QObject *first = instance();
        QCOMPARE(instance(), first);
        QCOMPARE(first->qt_metacast("VorlixPlugin"), static_cast<void *>(first));
        QCOMPARE(first->qt_metacast(nullptr), static_cast<void *>(nullptr));
    }

    void capabilities_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<int>("mode"); // -1: no device, 0: closed
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray icns = Icns::root({});
        const int rw = QIODevice::ReadWrite;
        const int ro = QIODevice::ReadOnly;
        const int wo = QIODevice::WriteOnly;
        QTest::newRow("named, no device") << QByteArray("icns") << icns << -1 << 3 << QStringList();
        QTest::newRow("named, foreign bytes")
            << QByteArray("icns") << QByteArray("GIF89a") << ro << 3 << QStringList();
        QTest::newRow("upper case name") << QByteArray("ICNS") << icns << ro << 0 << QStringList();
        QTest::newRow("other format") << QByteArray("png") << icns << ro << 0 << QStringList();
        QTest::newRow("empty, no device") << QByteArray() << icns << -1 << 0 << QStringList();
        QTest::newRow("empty, closed") << QByteArray() << icns << 0 << 0 << QStringList();
        QTest::newRow("write-only") << QByteArray() << icns << wo << 2 << QStringList();
        QTest::newRow("read-write icns") << QByteArray() << icns << rw << 3 << QStringList();
        QTest::newRow("read-only icns") << QByteArray() << icns << ro << 1 << QStringList();
        QTest::newRow("read-write other")
            << QByteArray() << QByteArray("\x89PNG") << rw << 2 << QStringList();
        QTest::newRow("read-write short")
            << QByteArray() << QByteArray("icn") << rw << 2 << QStringList();
    }

    void capabilities()
    {
        QFETCH(QByteArray, format);
        QFETCH(QByteArray, contents);
        QFETCH(int, mode);
        QFETCH(int, expected);
        QFETCH(QStringList, warnings);

        QBuffer buffer(&contents);
        if (mode > 0)
            buffer.open(QIODevice::OpenMode(mode));
        MessageLog log;
        const auto caps = plugin->capabilities(mode < 0 ? nullptr : &buffer, format);
        QCOMPARE(int(caps), expected);
        QCOMPARE(log.warnings(), warnings);
    }

    void capabilitiesRefuseSequentialDevice()
    {
        SequentialBuffer pipe(Icns::root({}));
        MessageLog log;
        QCOMPARE(int(plugin->capabilities(&pipe, QByteArray())), 0);
        QCOMPARE(log.warnings(),
            QStringList { "VorlixHandler::canRead() called on a sequential device" });
    }

    void createKeepsDeviceAndFormat()
    {
        QBuffer buffer;
        QScopedPointer<QImageIOHandler> handler(plugin->create(&buffer, "png"));
        QVERIFY(handler);
        QCOMPARE(handler->device(), &buffer);
        QCOMPARE(handler->format(), QByteArray("png"));
        QCOMPARE(handler->name(), QByteArray("icns"));
    }

    // A file written through Qt, byte for byte.
    void qtWritesThroughThePlugin()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.icns");
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(qRgba(200, 100, 50, 255));
        QImageWriter writer(path, "icns");
        QVERIFY2(writer.write(image), qPrintable(writer.errorString()));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QByteArray png = bytes.mid(32);
        QCOMPARE(bytes.left(32),
            Icns::concat({ Icns::header("icns", quint32(png.size() + 32)), Icns::header("TOC ", 16),
                Icns::header("icp5", quint32(png.size() + 8)),
                Icns::header("icp5", quint32(png.size() + 8)) }));
        const QImage decoded = QImage::fromData(png, "png");
        QCOMPARE(decoded.size(), QSize(32, 32));
        QCOMPARE(decoded.pixel(5, 5), qRgba(200, 100, 50, 255));

        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("icns"));
        QCOMPARE(reader.imageCount(), 1);
        QCOMPARE(reader.read().pixel(5, 5), qRgba(200, 100, 50, 255));
    }

    // Runs last: it deletes the plugin object that the other tests share.
    void instanceIsRemadeAfterDeletion()
    {
        QLibrary library(pluginPath());
        QVERIFY(library.load());
        using Instance = QObject *(*)();
        auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
        QPointer<QObject> first = instance();
        delete first.data();
        QVERIFY(first.isNull());
        QObject *second = instance();
        QVERIFY(second);
        QCOMPARE(instance(), second);
        QVERIFY(qobject_cast<QImageIOPlugin *>(second));
    }
};

QTEST_GUILESS_MAIN(PluginTest)
#include "tst_plugin.moc"
