// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_PLUGIN_H
#define VORLIX_PLUGIN_H

#include <QImageIOPlugin>

// The object Qt's plugin loader finds in the imageformats folder. It holds no
// state; every device gets a VorlixHandler of its own.
class VorlixPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "vorlix.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(
        QIODevice *device, const QByteArray &format = QByteArray()) const override;
};

#endif
