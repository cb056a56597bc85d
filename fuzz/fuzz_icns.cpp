// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Drives the handler the way Qt's image reader does, over one input: the plugin's
// probe, a handler, every picture with its sub-type, and a write of each decoded
// picture. Built as a libFuzzer target, or with VORLIX_FUZZ_REPLAY as a plain program
// that replays the files named on its command line.

#include "picture.h"
#include "subtype.h"
#include "vorlixhandler_p.h"
#include "vorlixplugin.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QVariant>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) { }

// A pipe-like device that counts what is read from it. (It never runs dry: a QBuffer
// that claims to be sequential delivers its data again and again.)
class SequentialBuffer : public QBuffer
{
public:
    bool isSequential() const override { return true; }
    qint64 readData(char *data, qint64 maxSize) override
    {
        ++reads;
        return QBuffer::readData(data, maxSize);
    }
    int reads = 0;
};

void runOne(const QByteArray &input)
{
    static VorlixPlugin plugin;

    {
        SequentialBuffer pipe;
        pipe.setData(input);
        pipe.open(QIODevice::ReadOnly);
        if (plugin.capabilities(&pipe, QByteArray()) & QImageIOPlugin::CanRead)
            abort(); // the probe refuses sequential devices
        pipe.reads = 0;
        std::unique_ptr<QImageIOHandler> handler(plugin.create(&pipe, "icns"));
        QImage picture;
        if (handler->imageCount() != 0 || handler->read(&picture) || pipe.reads != 0)
            abort(); // a sequential device is never indexed, decoded or read from
    }

    // A writable device: reading must never make it grow.
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadWrite);

    plugin.capabilities(&device, QByteArray());
    std::unique_ptr<QImageIOHandler> handler(plugin.create(&device, QByteArray()));
    handler->canRead();

    // The library's own index of the same bytes, for the refusal rule below.
    QByteArray copy = input;
    QBuffer indexed(&copy);
    indexed.open(QIODevice::ReadOnly);
    IconIndex index;
    scanIcns(&indexed, &index);

    QVector<QImage> pictures;
    const int count = handler->imageCount();
    for (int i = 0; i < count; ++i) {
        if (!handler->jumpToImage(i))
            abort(); // every index below imageCount() must be reachable
        quint32 container = 0, type = 0;
        if (!splitSubType(
                handler->option(QImageIOHandler::SubType).toByteArray(), &container, &type))
            abort(); // every sub-type can be taken apart again
        QImage picture;
        if (handler->read(&picture)) {
            if (picture.isNull())
                abort(); // success promises a picture
            const PictureProblem problem = pictureProblem(&indexed, index, i);
            if (problem != PictureProblem::None && problem != PictureProblem::Jpeg2000Unsupported)
                abort(); // a picture refused before decoding is never read
            pictures.append(picture);
        }
    }
    // A read with no pictures, or after the last one, must fail cleanly too.
    QImage unused;
    handler->read(&unused);

    // A program that asks for a size gets exactly that size, or nothing; the input's
    // last bytes pick it.
    {
        const auto last = [&](int k) {
            return input.size() >= k ? int(quint8(input.at(input.size() - k))) : 0;
        };
        const QSize wanted(1 + last(1) % 64, 1 + last(2) % 64);
        device.seek(0);
        std::unique_ptr<QImageIOHandler> scaled(plugin.create(&device, "icns"));
        scaled->setOption(QImageIOHandler::ScaledSize, wanted);
        QImage picture;
        if (scaled->read(&picture) && picture.size() != wanted)
            abort(); // a scaled picture is of the size asked
    }

    if (bytes.size() != input.size())
        abort(); // the device grew

    // The writer takes one picture of each format and size, once in the process: what
    // it does depends on those alone (the pixels go to Qt's PNG encoder), and each
    // write is a scaling and a PNG encoding, slower than everything else an input
    // does. A file replayed on its own writes all of its kinds.
    static QSet<QString> written;
    for (const QImage &picture : pictures) {
        const QString kind = QStringLiteral("%1 %2x%3")
                                 .arg(int(picture.format()))
                                 .arg(picture.width())
                                 .arg(picture.height());
        if (written.contains(kind))
            continue;
        written.insert(kind);
        QByteArray out;
        QBuffer target(&out);
        target.open(QIODevice::WriteOnly);
        std::unique_ptr<QImageIOHandler> writer(plugin.create(&target, "icns"));
        writer->write(picture);
    }
}

} // namespace

#ifndef VORLIX_FUZZ_REPLAY

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quietMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runOne(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}

#else

#include "replay.h"

// Replays files without the fuzzer; Qt's warnings stay visible unless -q is given.
int main(int argc, char **argv)
{
    int first = 1;
    if (argc > 1 && qstrcmp(argv[1], "-q") == 0) {
        qInstallMessageHandler(quietMessages);
        first = 2;
    }
    return replayFiles(argc, argv, first, runOne);
}

#endif
