// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_RUNLENGTHENCODER_H
#define VORLIX_RUNLENGTHENCODER_H

#include "runlength.h"

#include <QByteArray>
#include <QVector>

// Appends the runs of count values to out. Equal values three or more in a row become
// repeat runs, as long as one run allows; everything else goes into literal runs of
// up to 128 values.
void appendRuns(QByteArray *out, const uchar *values, qsizetype count);

// The planes coded one after the other.
QByteArray encodePlanes(const QVector<QByteArray> &planes);

#endif
