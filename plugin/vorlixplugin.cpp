// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "vorlixplugin.h"

#include "../handler/vorlixhandler_p.h"

QImageIOPlugin::Capabilities VorlixPlugin::capabilities(
    QIODevice *device, const QByteArray &format) const
{
    // A caller that names the format gets a yes without the device being looked at;
    // Qt asks this way when the application forces the format or when the file's
    // suffix matched our key.
    if (format == "icns")
        return Capabilities(CanRead | CanWrite);
    if (!format.isEmpty())
        return {};
    if (!device || !device->isOpen())
        return {};

    Capabilities caps;
    if (device->isReadable() && VorlixHandler::canRead(device))
        caps |= CanRead;
    if (device->isWritable())
        caps |= CanWrite;
    return caps;
}

QImageIOHandler *VorlixPlugin::create(QIODevice *device, const QByteArray &format) const
{
    QImageIOHandler *handler = new VorlixHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
