// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The icon engine: the choice of the picture for a request, and the pixmaps made from
// it. Disabled and active pixmaps, and selected ones where the file has no selected
// rendition, are made as Qt's own engine makes them: by Qt's engine itself, from the
// picture chosen, so that the style's generated pixmap is the same as for any icon.

#include "icnsiconengine.h"

#include "picker.h"
#include "picture.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QStyleHints>
#endif

namespace {

// The pictures drawn are kept for a few sizes: a program asks for the same few again
// and again (a list's icon size, a toolbar's, a window's), each at one or two ratios.
constexpr int DrawnKept = 8;

// The streamed form: this number first, then the path and the added pixmaps.
constexpr quint32 StreamVersion = 1;

// The application shows dark colours: its window colour is darker than the text
// drawn on it, or, where Qt knows one, the platform's colour scheme is dark.
bool darkAppearance()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark)
        return true;
#endif
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness()
        < palette.color(QPalette::WindowText).lightness();
}

// The pixmap of `mode` that Qt's own engine makes from a normal one.
QPixmap generated(const QPixmap &normal, QIcon::Mode mode, QIcon::State state)
{
    if (mode == QIcon::Normal || normal.isNull())
        return normal;
    // Qt's engine scales its pixmaps down to the size asked only: asked for their own
    // size, at whatever ratio the application has, it keeps them as they are.
    QPixmap pixmap = QIcon(normal).pixmap(normal.size(), mode, state);
    pixmap.setDevicePixelRatio(normal.devicePixelRatio());
    return pixmap;
}

// A picture in the premultiplied form that a pixmap keeps, converted in place. Qt's
// own conversion copies the picture, and hands one as large as an icon's to the
// threads of its pool, whose waking takes longer than the work.
void premultiply(QImage *image)
{
    if (image->format() != QImage::Format_ARGB32)
        return;
    const int width = image->width(), height = image->height();
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image->scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint alpha = qAlpha(line[x]);
            if (alpha != 255)
                line[x] = alpha == 0 ? 0 : qPremultiply(line[x]);
        }
    }
    image->reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

bool IcnsIconEngine::setFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.peek(4) != "icns")
        return false;
    m_path = path;
    m_index = IconIndex();
    m_sizes.clear();
    m_failed.clear();
    m_drawn.clear();
    // A file that cannot be indexed gives no picture; the scan has said why, once.
    m_indexed = scanIcns(&file, &m_index);
    if (m_indexed)
        learnSizes(&file);
    return true;
}

// As Qt's engine reads a file: every picture, or those of the size given.
void IcnsIconEngine::addImagesOf(
    const QString &path, const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QImageReader reader(path);
    QImage image;
    while (reader.read(&image)) {
        if (!size.isValid() || image.size() == size)
            m_added.append({ QPixmap::fromImage(std::move(image)), mode, state });
    }
}

// The file has a plain picture that this build can read, as far as is known.
bool IcnsIconEngine::usable() const
{
    if (!m_indexed)
        return false;
    for (int i = 0; i < m_index.icons.size(); ++i)
        if (lookOf(i) == Look::Plain && !m_failed.contains(i) && m_sizes.at(i).isValid())
            return true;
    return false;
}

IcnsIconEngine::Look IcnsIconEngine::lookOf(int picture) const
{
    const quint32 variant = m_index.icons.at(picture).variant;
    if (variant == 0)
        return Look::Plain;
    const NestedFamily *family = m_index.family(variant);
    switch (family ? family->appearance : Appearance::Unknown) {
    case Appearance::Dark:
        return Look::Dark;
    case Appearance::Selected:
        return Look::Selected;
    default:
        return Look::Other;
    }
}

bool IcnsIconEngine::hasLook(Look look) const
{
    for (int i = 0; i < m_index.icons.size(); ++i)
        if (lookOf(i) == look && !m_failed.contains(i))
            return true;
    return false;
}

bool IcnsIconEngine::openFile(QFile *file) const
{
    file->setFileName(m_path);
    return m_indexed && file->open(QIODevice::ReadOnly);
}

// The sizes of the pictures, as the index and the streams' headers give them.
void IcnsIconEngine::learnSizes(QIODevice *device)
{
    m_sizes = QVector<QSize>(m_index.icons.size());
    for (int i = 0; i < m_sizes.size(); ++i)
        if (pictureFormat(device, m_index, i).isValid())
            m_sizes[i] = pictureSize(device, m_index, i).toSize();
}

// The picker over the pictures of one look, with the sizes learnt: they are handed
// to it as if they lay at the top level, where it looks, and the others have no size.
int IcnsIconEngine::pick(Look look, const QSize &wanted) const
{
    QVector<IconEntry> pictures = m_index.icons;
    QVector<QSize> sizes = m_sizes;
    for (int i = 0; i < pictures.size(); ++i) {
        if (lookOf(i) != look || m_failed.contains(i) || pictures.at(i).cutShort)
            sizes[i] = QSize();
        pictures[i].variant = 0;
    }
    return pickPicture(pictures, sizes, wanted);
}

bool IcnsIconEngine::reaches(int picture, const QSize &wanted) const
{
    const QSize size = m_sizes.value(picture);
    return size.width() >= wanted.width() && size.height() >= wanted.height();
}

// The picture for a request: the plain one by default; the dark family's under a dark
// palette, and the selected rendition's for a selected icon, where they have one at
// least as large as the request or the plain pictures have none either.
int IcnsIconEngine::choose(QIcon::Mode mode, const QSize &wanted) const
{
    const auto better = [&](int own, int fallback) {
        return own >= 0 && (fallback < 0 || reaches(own, wanted) || !reaches(fallback, wanted))
            ? own
            : fallback;
    };
    int n = pick(Look::Plain, wanted);
    if (darkAppearance() && hasLook(Look::Dark))
        n = better(pick(Look::Dark, wanted), n);
    if (mode == QIcon::Selected && hasLook(Look::Selected))
        n = better(pick(Look::Selected, wanted), n);
    return n;
}

QSize IcnsIconEngine::drawnSize(int picture, const QSize &wanted) const
{
    return fittedSize(m_sizes.value(picture), wanted);
}

// Picture n at `size`, read through the image plugin, which scales it down as it
// reads; kept for the next request. Null, and never asked for again, when the plugin
// cannot read it.
QPixmap IcnsIconEngine::drawn(QIODevice *device, int picture, const QSize &size)
{
    for (int i = 0; i < m_drawn.size(); ++i) {
        if (m_drawn.at(i).picture == picture && m_drawn.at(i).size == size) {
            const Drawn found = m_drawn.takeAt(i);
            m_drawn.prepend(found);
            return found.pixmap;
        }
    }
    device->seek(0);
    QImageReader reader(device, "icns");
    QImage image;
    if (reader.jumpToImage(picture)) {
        if (size != m_sizes.value(picture))
            reader.setScaledSize(size);
        reader.read(&image);
    }
    if (image.isNull()) {
        m_failed.insert(picture);
        return {};
    }
    premultiply(&image);
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    m_drawn.prepend({ picture, size, pixmap });
    if (m_drawn.size() > DrawnKept)
        m_drawn.removeLast();
    return pixmap;
}

// A pixmap the program added for exactly this size, mode and state.
const IcnsIconEngine::Added *IcnsIconEngine::addedFor(
    const QSize &size, QIcon::Mode mode, QIcon::State state) const
{
    for (const Added &added : m_added)
        if (added.mode == mode && added.state == state && added.pixmap.size() == size)
            return &added;
    return nullptr;
}

// Where the file gives nothing: of the pixmaps added for this mode and state (else
// for the normal mode, else any), the smallest at least as large as the request,
// else the largest.
const IcnsIconEngine::Added *IcnsIconEngine::nearestAdded(
    const QSize &size, QIcon::Mode mode, QIcon::State state) const
{
    const auto nearest = [&](const auto &counts) {
        const Added *best = nullptr;
        for (const Added &added : m_added) {
            if (!counts(added))
                continue;
            const QSize s = added.pixmap.size();
            const bool reaches = s.width() >= size.width() && s.height() >= size.height();
            if (!best) {
                best = &added;
                continue;
            }
            const QSize b = best->pixmap.size();
            const bool bestReaches = b.width() >= size.width() && b.height() >= size.height();
            const qint64 area = qint64(s.width()) * s.height();
            const qint64 bestArea = qint64(b.width()) * b.height();
            if (reaches != bestReaches ? reaches : (reaches ? area < bestArea : area > bestArea))
                best = &added;
        }
        return best;
    };
    if (const Added *added
        = nearest([&](const Added &a) { return a.mode == mode && a.state == state; }))
        return added;
    if (const Added *added
        = nearest([&](const Added &a) { return a.mode == QIcon::Normal && a.state == state; }))
        return added;
    return nearest([](const Added &) { return true; });
}

void IcnsIconEngine::paint(
    QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // Qt 5 draws icons for the device's pixels only where the application asked for
    // high-resolution pixmaps; Qt 6 always does.
    qreal ratio = painter->device()->devicePixelRatioF();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    if (!QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps))
        ratio = 1;
#endif
    painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
}

QSize IcnsIconEngine::actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (size.isEmpty())
        return {};
    if (addedFor(size, mode, state))
        return size;
    QFile file;
    if (openFile(&file)) {
        const int n = choose(mode, size);
        if (n >= 0)
            return drawnSize(n, size);
    }
    const Added *added = nearestAdded(size, mode, state);
    return added ? fittedSize(added->pixmap.size(), size) : QSize();
}

QPixmap IcnsIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (size.isEmpty())
        return {};
    if (const Added *added = addedFor(size, mode, state))
        return added->pixmap;
    if (mode != QIcon::Normal) {
        if (const Added *added = addedFor(size, QIcon::Normal, state))
            return generated(added->pixmap, mode, state);
    }
    QFile file;
    if (openFile(&file)) {
        // A picture that the plugin cannot read is passed over for the next best.
        for (int n = choose(mode, size); n >= 0; n = choose(mode, size)) {
            const QPixmap pixmap = drawn(&file, n, drawnSize(n, size));
            if (pixmap.isNull())
                continue;
            const bool rendition = mode == QIcon::Selected && lookOf(n) == Look::Selected;
            return rendition ? pixmap : generated(pixmap, mode, state);
        }
    }
    const Added *added = nearestAdded(size, mode, state);
    if (!added)
        return {};
    QPixmap pixmap = added->pixmap;
    const QSize target = fittedSize(pixmap.size(), size);
    if (pixmap.size() != target)
        pixmap = pixmap.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return added->mode == mode ? pixmap : generated(pixmap, mode, state);
}

// QIcon asks for the device pixels (`size`) and the ratio they are shown at.
QPixmap IcnsIconEngine::scaledPixmap(
    const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    QPixmap drawn = pixmap(size, mode, state);
    drawn.setDevicePixelRatio(scale);
    return drawn;
}

void IcnsIconEngine::addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state)
{
    if (!pixmap.isNull())
        m_added.append({ pixmap, mode, state });
}

void IcnsIconEngine::addFile(
    const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    if (fileName.isEmpty())
        return;
    const QString path
        = fileName.startsWith(QLatin1Char(':')) ? fileName : QFileInfo(fileName).absoluteFilePath();
    // QIcon hands the engine the file it was made for once more.
    if (path == m_path)
        return;
    // The first icon file becomes the icon's file; any other file is read whole, as
    // Qt's own engine reads it.
    if (m_path.isEmpty() && !size.isValid() && mode == QIcon::Normal && state == QIcon::Off
        && setFile(path))
        return;
    addImagesOf(path, size, mode, state);
}

QString IcnsIconEngine::key() const
{
    return QStringLiteral("icns");
}

QIconEngine *IcnsIconEngine::clone() const
{
    return new IcnsIconEngine(*this);
}

bool IcnsIconEngine::read(QDataStream &in)
{
    quint32 version = 0;
    QString path;
    quint32 count = 0;
    in >> version >> path >> count;
    if (in.status() != QDataStream::Ok || version != StreamVersion)
        return false;
    m_added.clear();
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QPixmap pixmap;
        qint32 mode = 0, state = 0;
        in >> pixmap >> mode >> state;
        addPixmap(pixmap, QIcon::Mode(mode), QIcon::State(state));
    }
    m_path.clear();
    m_indexed = false;
    if (!path.isEmpty())
        setFile(path);
    return in.status() == QDataStream::Ok;
}

bool IcnsIconEngine::write(QDataStream &out) const
{
    out << StreamVersion << m_path << quint32(m_added.size());
    for (const Added &added : m_added)
        out << added.pixmap << qint32(added.mode) << qint32(added.state);
    return out.status() == QDataStream::Ok;
}

// The sizes of the file's plain pictures, each once, for the normal icon, and those
// of its selected rendition for the selected one; then those the program added.
QList<QSize> IcnsIconEngine::sizesFor(QIcon::Mode mode, QIcon::State state) const
{
    QList<QSize> sizes;
    const Look look = mode == QIcon::Normal ? Look::Plain
        : mode == QIcon::Selected           ? Look::Selected
                                            : Look::Other;
    if (state == QIcon::Off && look != Look::Other) {
        for (int i = 0; i < m_index.icons.size(); ++i) {
            const QSize &size = m_sizes.at(i);
            if (lookOf(i) == look && !m_failed.contains(i) && size.isValid() && !size.isEmpty()
                && !sizes.contains(size))
                sizes.append(size);
        }
    }
    for (const Added &added : m_added)
        if (added.mode == mode && added.state == state && !sizes.contains(added.pixmap.size()))
            sizes.append(added.pixmap.size());
    return sizes;
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
QList<QSize> IcnsIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    return sizesFor(mode, state);
}

bool IcnsIconEngine::isNull()
{
    return !usable() && m_added.isEmpty();
}
#else
QList<QSize> IcnsIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) const
{
    return sizesFor(mode, state);
}

bool IcnsIconEngine::isNull() const
{
    return !usable() && m_added.isEmpty();
}

void IcnsIconEngine::virtual_hook(int id, void *data)
{
    switch (id) {
    case QIconEngine::IsNullHook:
        *static_cast<bool *>(data) = isNull();
        break;
    case QIconEngine::ScaledPixmapHook: {
        auto *argument = static_cast<QIconEngine::ScaledPixmapArgument *>(data);
        argument->pixmap
            = scaledPixmap(argument->size, argument->mode, argument->state, argument->scale);
        break;
    }
    default:
        QIconEngine::virtual_hook(id, data);
    }
}
#endif
