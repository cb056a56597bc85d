// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The lightest Qt program that reads a picture: a QCoreApplication that loads one
// PNG file into a QImage, naming the format, so that Qt's own PNG reader serves it
// and no plugin is loaded. thumbnail_processes.py weighs `vorlix thumbnail` against it
// (start-up time, peak memory).

#include <QCoreApplication>
#include <QImage>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QImage image(QString::fromLocal8Bit(argv[1]), "png");
    return image.isNull() ? 1 : 0;
}
