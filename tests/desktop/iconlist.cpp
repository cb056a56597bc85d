// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A launcher's view of a desktop entry, on a real X server (Xvfb): the entry's icon
// in a QListWidget, as a file manager shows a .desktop file, then a screenshot of the
// screen. The icon on the screen must be the light picture of the file, not its dark
// appearance.
//
//   iconlist <file.desktop> <light picture> <dark picture>
//
// The pictures are numbers in the icon file's QImageReader order. Exit code 0 when
// the screen shows the light picture, 1 when not, 77 (skipped) when the icon file is
// missing.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int Extent = 128;

// The value of a key of the [Desktop Entry] group.
QString desktopValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inEntry = false;
    const QString prefix = key + QLatin1Char('=');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

// Picture n of the icon file as the icon shows it at Extent px, over the colour
// behind it.
QImage shown(const QString &path, int n, const QColor &background)
{
    QImageReader reader(path);
    QImage picture;
    if (!reader.jumpToImage(n) || !reader.read(&picture))
        return {};
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                  .scaled(Extent, Extent, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(picture.size(), QImage::Format_RGB32);
    out.fill(background);
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    return out;
}

// The mean difference of a channel between `picture` and the part of `screen` at
// `at`.
double difference(const QImage &screen, const QImage &picture, const QPoint &at)
{
    qint64 sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = screen.pixel(at.x() + x, at.y() + y), b = picture.pixel(x, y);
            sum += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b))
                + qAbs(qBlue(a) - qBlue(b));
        }
    }
    return double(sum) / (3.0 * picture.width() * picture.height());
}

// The least difference of the picture anywhere within `area` of the screen.
double bestDifference(const QImage &screen, const QImage &picture, const QRect &area)
{
    double best = 1e9;
    for (int y = area.top(); y + picture.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + picture.width() <= area.right() + 1; ++x)
            best = qMin(best, difference(screen, picture, QPoint(x, y)));
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral(VORLIX_PLUGIN_ROOT));
    if (argc != 4) {
        std::fprintf(stderr, "usage: iconlist <file.desktop> <light picture> <dark picture>\n");
        return 2;
    }
    const QString entry = QString::fromLocal8Bit(argv[1]);
    const QString iconPath = desktopValue(entry, QStringLiteral("Icon"));
    if (!QFileInfo::exists(iconPath)) {
        std::printf("iconlist: %s not found, skipped\n", qPrintable(iconPath));
        return 77;
    }

    QListWidget list;
    list.setViewMode(QListView::IconMode);
    list.setIconSize(QSize(Extent, Extent));
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setFocusPolicy(Qt::NoFocus);
    auto *item
        = new QListWidgetItem(QIcon(iconPath), desktopValue(entry, QStringLiteral("Name")), &list);
    list.resize(320, 260);
    list.move(0, 0);
    list.show();

    int result = 1;
    QTimer::singleShot(1000, [&] {
        const QImage screen = list.screen()->grabWindow(0).toImage();
        const QColor base = list.palette().color(QPalette::Base);
        const QRect area(list.viewport()->mapToGlobal(list.visualItemRect(item).topLeft()),
            list.visualItemRect(item).size());
        const QImage light = shown(iconPath, QString::fromLatin1(argv[2]).toInt(), base);
        const QImage dark = shown(iconPath, QString::fromLatin1(argv[3]).toInt(), base);
        if (screen.isNull() || light.isNull() || dark.isNull()) {
            std::printf("iconlist: no screenshot or no picture\n");
        } else {
            const double toLight = bestDifference(screen, light, area);
            const double toDark = bestDifference(screen, dark, area);
            std::printf("iconlist: the icon on the screen differs from the light picture by "
                        "%.2f, from the dark one by %.2f a channel\n",
                toLight, toDark);
            result = toLight <= 2 && toDark > 4 * toLight + 2 ? 0 : 1;
        }
        app.quit();
    });
    app.exec();
    return result;
}
