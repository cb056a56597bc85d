// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// iconpixmap FILE.icns SIZE: draws QIcon(FILE) at SIZE px and prints the engine that
// streams the icon and the pixmap's size, e.g. "icon icns 48x48". Qt finds its plugins
// as it finds any installed ones; nothing here points at a build.

#include <QBuffer>
#include <QDataStream>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "iconpixmap: usage: iconpixmap FILE.icns SIZE\n");
        return 2;
    }
    const QIcon icon(QString::fromLocal8Bit(argv[1]));
    const QPixmap pixmap = icon.pixmap(QString::fromLatin1(argv[2]).toInt());
    // The first thing an icon streams is the key of its engine.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << icon;
    QDataStream in(bytes);
    QString key;
    in >> key;
    if (pixmap.isNull()) {
        std::fprintf(stderr, "iconpixmap: no pixmap\n");
        return 1;
    }
    std::printf("icon %s %dx%d\n", qPrintable(key), pixmap.width(), pixmap.height());
    return 0;
}
