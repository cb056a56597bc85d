// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_ICNSICONENGINE_H
#define VORLIX_ICNSICONENGINE_H

// The icon engine behind QIcon("x.icns"): it reads the file's index when it is made,
// and decodes one picture when a pixmap is asked for, the one the picker chooses for
// the device pixels asked. The pixels come through the installed image plugin, as
// every other Qt program reads them; the engine itself decodes nothing.

#include "index.h"

#include <QIconEngine>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QVector>

class QFile;

class IcnsIconEngine : public QIconEngine
{
public:
    IcnsIconEngine() = default;
    IcnsIconEngine(const IcnsIconEngine &other) = default;

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override;
    void addFile(
        const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    bool read(QDataStream &in) override;
    bool write(QDataStream &out) const override;
    // Qt 5 reaches isNull() and scaledPixmap() through virtual_hook(); Qt 6 made them
    // virtual, and availableSizes() no longer const.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;
    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
#else
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    void virtual_hook(int id, void *data) override;
    bool isNull() const;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale);
#endif

private:
    // How a picture of the file is meant to be shown, by the family it lies in.
    enum class Look {
        Plain, // at the top level
        Dark,
        Selected,
        Other, // template renditions, variant containers and unknown families
    };

    // A pixmap the program added, or read from a file that is no icon file.
    struct Added
    {
        QPixmap pixmap;
        QIcon::Mode mode;
        QIcon::State state;
    };

    // A picture of the file as drawn at one size.
    struct Drawn
    {
        int picture;
        QSize size;
        QPixmap pixmap;
    };

    bool setFile(const QString &path);
    void addImagesOf(const QString &path, const QSize &size, QIcon::Mode mode, QIcon::State state);
    bool usable() const;
    Look lookOf(int picture) const;
    bool hasLook(Look look) const;
    bool openFile(QFile *file) const;
    void learnSizes(QIODevice *device);
    int pick(Look look, const QSize &wanted) const;
    int choose(QIcon::Mode mode, const QSize &wanted) const;
    bool reaches(int picture, const QSize &wanted) const;
    QSize drawnSize(int picture, const QSize &wanted) const;
    QPixmap drawn(QIODevice *device, int picture, const QSize &size);
    const Added *addedFor(const QSize &size, QIcon::Mode mode, QIcon::State state) const;
    const Added *nearestAdded(const QSize &size, QIcon::Mode mode, QIcon::State state) const;
    QList<QSize> sizesFor(QIcon::Mode mode, QIcon::State state) const;

    QString m_path; // absolute; empty when the icon has no icon file
    bool m_indexed = false; // the file's index is read
    IconIndex m_index;
    QVector<QSize> m_sizes; // of the pictures, from the index and the streams' headers
    QSet<int> m_failed; // pictures the plugin could not read: asked for once only
    QVector<Added> m_added;
    QVector<Drawn> m_drawn; // the latest first
};

#endif
