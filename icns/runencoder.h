#ifndef RUNENCODER_H
#define RUNENCODER_H

#include <QByteArray>
#include <QVector>

// Apple's run coding of pixel planes, as the 24-bit classic pictures ("is32" to
// "it32") and the ARGB pictures ("ic04", "ic05") store them. A plane is one byte per
// pixel of one channel; each plane is coded on its own, so no run crosses from one
// plane into the next, while runs do run on across the ends of rows. A run starts with
// a header byte h:
//   0x00-0x7f  a literal run: h + 1 values (1 to 128) follow one by one;
//   0x80-0xff  a repeat run: one value follows, used h - 125 times (3 to 130).

// Appends the runs of count values to out. Equal values three or more in a row become
// repeat runs, as long as one run allows; everything else goes into literal runs of
// up to 128 values.
void appendRuns(QByteArray *out, const uchar *values, qsizetype count);

// The planes coded one after the other.
QByteArray encodePlanes(const QVector<QByteArray> &planes);

#endif
