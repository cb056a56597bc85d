// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_CORPUSPNG_H
#define VORLIX_CORPUSPNG_H

// The PNG payloads of the real-world files, found through the corpus inventory.

#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QVector>

// Every PNG payload of the corpus files, named by file and offset; none without the
// corpus folder.
inline QVector<QPair<QString, QByteArray>> corpusPngStreams()
{
    QVector<QPair<QString, QByteArray>> out;
    QFile inventory(corpusDir() + QStringLiteral("/inventory.json"));
    if (!inventory.open(QIODevice::ReadOnly))
        return out;
    for (const QJsonValue &f : QJsonDocument::fromJson(inventory.readAll()).array()) {
        const QString name = f.toObject().value("file").toString();
        QFile file(corpusDir() + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QJsonValue &b : f.toObject().value("blocks").toArray()) {
            const QJsonObject block = b.toObject();
            if (block.value("kind").toString() != "png")
                continue;
            const int offset = int(block.value("offset").toDouble());
            const int length = int(block.value("length").toDouble());
            out.append({ QStringLiteral("%1 at %2").arg(name).arg(offset),
                bytes.mid(offset + 8, length - 8) });
        }
    }
    return out;
}

#endif
