// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_ICNSICONPLUGIN_H
#define VORLIX_ICNSICONPLUGIN_H

#include <QIconEnginePlugin>

// The object Qt's plugin loader finds in the iconengines folder: QIcon asks it for an
// engine for every file whose suffix is its key.
class IcnsIconPlugin : public QIconEnginePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "icnsiconengine.json")

public:
    QIconEngine *create(const QString &fileName = QString()) override;
};

#endif
