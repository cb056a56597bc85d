// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_REPLAY_H
#define VORLIX_REPLAY_H

// The main() of the replay programs: each file named on the command line, from the
// argument `first` on, goes through one run of the fuzz target's driver.

#include <QByteArray>
#include <QFile>

#include <cstdio>

inline int replayFiles(int argc, char **argv, int first, void (*runOne)(const QByteArray &))
{
    for (int i = first; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 2;
        }
        std::fprintf(stderr, "replaying %s\n", argv[i]);
        runOne(file.readAll());
    }
    return 0;
}

#endif
