// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The plugin as Qt sees it: found in a plugin folder, its metadata, the capability
// answers and handler creation.

#include "handlersupport.h"
#include "icnsfixture.h"

#include <QImageIOPlugin>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>

namespace {

// Drives the built icns plugin through Qt's own image reader and writer, through QPluginLoader and
// through the library's exported entry point. The setup loads the library and keeps its root
// object in a field that the capability and creation tests share; other tests let Qt find the
// plugin or open the library again by its path. Slots run in the order they are declared, which
// matters because the closing test deletes the shared object.
QString pluginPath()
{
    return QStringLiteral(VORLIX_PLUGIN_ROOT "/imageformats/" VORLIX_PLUGIN_FILE_NAME);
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
        // The loader is local, but its destructor does not unload the library, so the object
        // fetched below outlives this function. Calling unload() here would leave the plugin field
        // dangling.
        QPluginLoader loader(pluginPath());
        QVERIFY2(loader.load(), qPrintable(loader.errorString()));
        plugin = qobject_cast<QImageIOPlugin *>(loader.instance());
        QVERIFY(plugin);
    }

    // Qt builds its format lists by asking plugins about the keys in their metadata without a
    // device, so the result rests on the key list and on the answer given for "icns" alone.
    void qtListsTheFormat()
    {
        QVERIFY(QImageReader::supportedImageFormats().contains("icns"));
        QVERIFY(QImageReader::supportedMimeTypes().contains("image/x-icns"));
        QVERIFY(QImageWriter::supportedImageFormats().contains("icns"));
    }

    // Qt picks the plugin for a file by its suffix and, without one, by its first
    // bytes.
    void qtFindsThePlugin_data()
    {
        QTest::addColumn<QString>("fileName"); // empty: a buffer
        QTest::newRow("by file name") << "icon.icns";
        QTest::newRow("by content, other suffix") << "icon.dat";
        QTest::newRow("by content, buffer") << QString();
    }
    // No format is passed to the reader, so Qt has to find it. The suffix of "icon.dat" does not
    // name this format and a buffer has no suffix, which leaves the first bytes to decide.
    void qtFindsThePlugin()
    {
        QFETCH(QString, fileName);
        QImage picture(32, 32, QImage::Format_ARGB32);
        // Alpha 4 makes the colour fragile: premultiplied, 3 becomes 3 * 4 / 255, which rounds to
        // 0, so a detour through that form could not give 1, 2, 3 back.
        picture.fill(qRgba(1, 2, 3, 4));
        QByteArray icns = Icns::root({ Icns::block("ic05", Icns::png(32, 32, qRgba(1, 2, 3, 4))) });

        // Declared before the reader so that it is destroyed after it: the reader's file is closed
        // before the folder is removed.
        QTemporaryDir dir;
        QBuffer buffer(&icns);
        QScopedPointer<QImageReader> reader;
        if (fileName.isEmpty()) {
            reader.reset(new QImageReader(&buffer));
        } else {
            QFile file(dir.filePath(fileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(icns);
            file.close();
            reader.reset(new QImageReader(file.fileName()));
        }
        QCOMPARE(reader->format(), QByteArray("icns"));
        COMPARE_PIXELS(reader->read(), picture);
    }

    // What Qt's loader reads from the plugin's metadata block without running the
    // library: the interface, the class, the key and the MIME type.
    void metaData()
    {
        QPluginLoader loader(pluginPath());
        const QJsonObject meta = loader.metaData();
        QCOMPARE(meta.value("IID").toString(),
            QStringLiteral("org.qt-project.Qt.QImageIOHandlerFactoryInterface"));
        QCOMPARE(meta.value("className").toString(), QStringLiteral("VorlixPlugin"));
        // The plugin's own JSON sits one level down, beside the IID and class name that moc adds.
        // Comparing whole arrays makes an extra key or MIME type fail too.
        const QJsonObject data = meta.value("MetaData").toObject();
        QCOMPARE(data.value("Keys").toArray(), QJsonArray { "icns" });
        QCOMPARE(data.value("MimeTypes").toArray(), QJsonArray { "image/x-icns" });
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
        // Bits of QImageIOPlugin::Capability: 1 is CanRead, 2 is CanWrite, 3 is both. The open
        // modes in the column before use the same numbers but are a separate enum.
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("warnings");

        const QByteArray icns = Icns::root({});
        const int rw = QIODevice::ReadWrite;
        const int ro = QIODevice::ReadOnly;
        const int wo = QIODevice::WriteOnly;
        // A given name settles the answer whatever the device holds: "icns" yields 3 with no
        // device and even over GIF bytes, while "ICNS" yields 0 because case counts.
        QTest::newRow("named, no device") << QByteArray("icns") << icns << -1 << 3 << QStringList();
        QTest::newRow("named, foreign bytes")
            << QByteArray("icns") << QByteArray("GIF89a") << ro << 3 << QStringList();
        QTest::newRow("upper case name") << QByteArray("ICNS") << icns << ro << 0 << QStringList();
        QTest::newRow("other format") << QByteArray("png") << icns << ro << 0 << QStringList();
        // With an empty name the device decides. Being open for writing gives 2 and readable icns
        // bytes add 1, so a read-write buffer yields 3 with an icns header and 2 with PNG bytes.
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
        // Mode 0 leaves the buffer closed, and for -1 a null device is passed below.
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
        QCOMPARE(log.warnings(), QStringList { IcnsWarning::SequentialDevice });
    }

    // create() does not judge its arguments: the buffer is not open and "png" is not the plugin's
    // format, yet both come back unchanged. The caller owns the handler.
    void createKeepsDeviceAndFormat()
    {
        QBuffer buffer;
        QScopedPointer<QImageIOHandler> handler(plugin->create(&buffer, "png"));
        QVERIFY(handler);
        QCOMPARE(handler->device(), &buffer);
        QCOMPARE(handler->format(), QByteArray("png"));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        // Qt 5.15 marks name() deprecated, Qt 6 has none.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QCOMPARE(handler->name(), QByteArray("icns"));
        QT_WARNING_POP
#endif
    }

    // A file written through Qt, byte for byte.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // A Qt 6 program can lower the memory a reader may take for one picture; pictures
    // above it are refused with Qt's own warning. Both pictures decode to 4 MiB: a
    // 1024 px 24-bit picture of raw pixels and a 1024 px PNG.
    void qtAllocationLimit_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("served");

        // 1024 * 1024 pixels of 4 bytes are 4194304 bytes, exactly 4 MiB, so a limit of 4 must
        // still pass and 3 must not.
        const quint32 side = 1024;
        const QByteArray pixels
            = Icns::root({ Icns::block("ic32", Icns::filled(int(side * side * 4), 0)) });
        const QByteArray packed
            = Icns::root({ Icns::block("ic10", Icns::png(1024, 1024, qRgba(10, 20, 30, 40))) });

        QTest::newRow("pixels, no limit") << pixels << 0 << true;
        QTest::newRow("pixels, limit of their size") << pixels << 4 << true;
        QTest::newRow("pixels, limit below") << pixels << 3 << false;
        QTest::newRow("PNG, limit of its size") << packed << 4 << true;
        QTest::newRow("PNG, limit below") << packed << 3 << false;
    }
    void qtAllocationLimit()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, limit);
        QFETCH(bool, served);

        AllocationLimit scoped(limit);
        QBuffer buffer(&file);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "icns");
        MessageLog log;
        const QImage image = reader.read();
        QCOMPARE(!image.isNull(), served);
        if (served) {
            QCOMPARE(image.size(), QSize(1024, 1024));
            QVERIFY(log.warnings().isEmpty());
        } else {
            QVERIFY(!log.warnings().isEmpty());
            // Only the first warning is compared, so the plugin may add messages after Qt's own.
            QCOMPARE(log.warnings().first(),
                QStringLiteral("QImageIOHandler: Rejecting image as it exceeds the current "
                               "allocation limit of %1 megabytes")
                    .arg(limit));
        }
    }
#endif

    // Runs last: it deletes the plugin object that the other tests share.
    void instanceIsRemadeAfterDeletion()
    {
        QLibrary library(pluginPath());
        QVERIFY(library.load());
        using Instance = QObject *(*)();
        auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
        QPointer<QObject> first = instance();
        // The plugin field keeps the old address after this, so a new test that uses it has to be
        // declared above this one.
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
