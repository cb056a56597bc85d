// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "icnsiconplugin.h"

#include "icnsiconengine.h"

// Builds a new engine on each call and leaves its ownership to the caller.
QIconEngine *IcnsIconPlugin::create(const QString &fileName)
{
    auto *engine = new IcnsIconEngine;
    // With the default empty name, the engine starts without a file.
    if (!fileName.isEmpty())
        engine->addFile(fileName, QSize(), QIcon::Normal, QIcon::Off);
    return engine;
}
