// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Compares the inflater with zlib on any stream: the same verdict, and on streams
// both accept the same bytes; any difference aborts. Each part of the output that
// the inflater calls settled is overwritten at once, so that reading it again shows
// as a difference. A stream both refuse is tried
// once more with the checksum of the inflater's output, so that a stream the
// inflater reads where zlib does not, or reads otherwise, is not hidden by its
// checksum. The first bytes of an input
// choose the output size and the pieces the stream comes in (see inflatecase.h).
// Every other mutation is followed by zlib's reading of the stream: where zlib gets
// to its end, the output size becomes zlib's and a wrong Adler-32 is put right, so
// that mutated streams are accepted and their bytes compared. Built as a libFuzzer
// target, or with VORLIX_FUZZ_REPLAY as a plain program that replays the files named
// on its command line.

#include "inflatecase.h"
#include "inflatersupport.h"

#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Runs the inflater and zlib over `stream` and aborts where they differ; false
// where both refuse it, with the inflater's output in `out`.
bool compare(const QByteArray &stream, size_t outSize, uchar mode, std::vector<uchar> *out)
{
    QByteArray expected;
    const QString verdict = zlibVerdict(stream, outSize, &expected);
    const bool accepted = verdict == QLatin1String("accepted") && !InflateCase::failsAtEnd(mode);

    out->assign(outSize, 0);
    PieceInput pieces(
        stream, InflateCase::pieceSize(mode), InflateCase::failsAtEnd(mode) ? stream.size() : -1);
    // Every settled part is overwritten at once: an inflater that reads it again
    // gives other bytes than zlib.
    ScribblingProgress progress(out->data(), outSize);
    const bool ok = inflateStream(&pieces, out->data(), outSize, &progress);
    progress.restore();
    if (progress.misled()) {
        fprintf(stderr, "inflater settled bytes backwards or past the end\n");
        abort();
    }
    if (ok != accepted) {
        fprintf(
            stderr, "inflater %s, zlib: %s\n", ok ? "accepted" : "refused", qPrintable(verdict));
        abort();
    }
    if (ok && outSize > 0 && memcmp(out->data(), expected.constData(), outSize) != 0) {
        fprintf(stderr, "inflater gave other bytes than zlib\n");
        abort();
    }
    return ok;
}

void runOne(const QByteArray &input)
{
    if (input.size() < InflateCase::HeaderBytes)
        return;
    const auto *header = reinterpret_cast<const uchar *>(input.constData());
    const size_t outSize = InflateCase::outSize(header);
    const uchar mode = header[3];
    QByteArray stream = input.mid(InflateCase::HeaderBytes);
    std::vector<uchar> out;
    if (compare(stream, outSize, mode, &out) || stream.size() < 4)
        return;
    // A stream refused for its checksum alone is accepted with the checksum of what
    // the inflater made of it: where that differs from zlib's reading, or zlib
    // refuses the stream on other grounds, the second comparison fails.
    const quint32 adler = quint32(adler32(adler32(0, nullptr, 0), out.data(), uInt(outSize)));
    uchar *checksum = reinterpret_cast<uchar *>(stream.data()) + stream.size() - 4;
    if (qFromBigEndian<quint32>(checksum) == adler)
        return;
    qToBigEndian(adler, checksum);
    compare(stream, outSize, mode, &out);
}

} // namespace

#ifndef VORLIX_FUZZ_REPLAY

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

// Lets zlib read the stream of a mutated input; where it gets to the end of the
// stream, the output size becomes zlib's, and a checksum that does not match is
// replaced by the one that does.
void matchZlib(uint8_t *data, size_t size)
{
    if (size < size_t(InflateCase::HeaderBytes))
        return;
    static std::vector<uchar> out(InflateCase::MaxOutput + 1);
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, 15) != Z_OK)
        return;
    z.next_in = data + InflateCase::HeaderBytes;
    z.avail_in = uInt(size - InflateCase::HeaderBytes);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    const bool badChecksum
        = status == Z_DATA_ERROR && z.msg && strcmp(z.msg, "incorrect data check") == 0;
    if ((status == Z_STREAM_END || badChecksum) && z.total_out <= InflateCase::MaxOutput) {
        InflateCase::setOutSize(data, z.total_out);
        if (badChecksum)
            qToBigEndian(quint32(adler32(adler32(0, nullptr, 0), out.data(), uInt(z.total_out))),
                z.next_in - 4);
    }
    inflateEnd(&z);
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned seed)
{
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed & 1)
        matchZlib(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runOne(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}

#else

#include "replay.h"

int main(int argc, char **argv)
{
    return replayFiles(argc, argv, 1, runOne);
}

#endif
