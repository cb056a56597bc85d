// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_TESTSUPPORT_H
#define VORLIX_TESTSUPPORT_H

// Helpers for every test program, the tool's included: nothing here needs the
// plugin's code, only Qt.

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QStringList>
#include <QtTest>

// Collects every warning logged while it lives, so that a test can compare the
// exact texts and how often each appeared.
class MessageLog
{
public:
    MessageLog()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&MessageLog::handler);
    }
    ~MessageLog()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&mutex());
        return m_warnings;
    }
    void clear()
    {
        QMutexLocker lock(&mutex());
        m_warnings.clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static MessageLog *&current()
    {
        static MessageLog *log = nullptr;
        return log;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker lock(&mutex());
        if (current() && type == QtWarningMsg)
            current()->m_warnings.append(text);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};

// A readable buffer that says it cannot seek, as a pipe or a socket would.
class SequentialBuffer : public QBuffer
{
public:
    SequentialBuffer() = default;
    explicit SequentialBuffer(const QByteArray &data)
    {
        setData(data);
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
};

// A readable buffer that counts its seeks, can refuse a seek to one position and can
// pretend to be a pipe.
class CountingBuffer : public QBuffer
{
public:
    explicit CountingBuffer(const QByteArray &data)
    {
        setData(data);
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return sequential; }
    bool seek(qint64 pos) override
    {
        ++seeks;
        if (pos == 0)
            ++seeksToStart;
        if (pos == refused)
            return false;
        return QBuffer::seek(pos);
    }
    int seeks = 0;
    int seeksToStart = 0;
    qint64 refused = -1;
    bool sequential = false;
};

// Qt 6 readers refuse pictures above QImageReader::allocationLimit() (128 MiB unless
// the program sets another), and the handler honours it; Qt 5 has no such limit. Sets
// the limit for a scope, in megabytes, 0 for none.
class AllocationLimit
{
public:
    explicit AllocationLimit(int megabytes)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        m_previous = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(megabytes);
#else
        Q_UNUSED(megabytes)
#endif
    }
    ~AllocationLimit()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        QImageReader::setAllocationLimit(m_previous);
#endif
    }
    AllocationLimit(const AllocationLimit &) = delete;
    AllocationLimit &operator=(const AllocationLimit &) = delete;

private:
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    int m_previous = 0;
#endif
};

// Loads the plugin from the build's plugin folder, as an installed Qt would.
inline void usePluginFromBuildTree()
{
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
}

inline QString corpusDir()
{
    return QStringLiteral(VORLIX_CORPUS_DIR);
}

inline bool haveCorpus()
{
    return QDir(corpusDir()).exists();
}

inline QString hexRgb(QRgb value)
{
    return QString::number(value, 16).rightJustified(8, QLatin1Char('0')).toUpper();
}

// Compares every pixel; a mismatch names the first differing pixel and both values.
inline bool samePixels(const QImage &actual, const QImage &expected, QString *why)
{
    if (actual.size() != expected.size()) {
        *why = QStringLiteral("size %1x%2, expected %3x%4")
                   .arg(actual.width())
                   .arg(actual.height())
                   .arg(expected.width())
                   .arg(expected.height());
        return false;
    }
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                *why = QStringLiteral("pixel (%1,%2) is %3, expected %4")
                           .arg(x)
                           .arg(y)
                           .arg(hexRgb(actual.pixel(x, y)))
                           .arg(hexRgb(expected.pixel(x, y)));
                return false;
            }
    return true;
}

// A picture as a PNG stream, by Qt's writer at the given quality (0: zlib's strongest
// compression; -1: Qt's default).
inline QByteArray pngBytes(const QImage &image, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

// A square picture with every kind of run and of transparency: opaque stretches, an
// alpha ramp, noise; seed picks the noise.
inline QImage testPicture(int side, quint32 seed = 1)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 16) & 0xff;
            const int alpha = y < side / 4 ? 255 : y < side / 2 ? x * 255 / (side - 1) : noise;
            const int red = x < side / 2 ? 200 : noise;
            image.setPixel(x, y, qRgba(red, y * 255 / (side - 1), (x * y) & 0xff, alpha));
        }
    }
    return image;
}

#define COMPARE_PIXELS(actual, expected)                                                           \
    do {                                                                                           \
        QString why_;                                                                              \
        if (!samePixels((actual), (expected), &why_))                                              \
            QFAIL(qPrintable(why_));                                                               \
    } while (false)

#endif
