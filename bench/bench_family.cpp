// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Writing speed: a whole app icon from one 1024x1024 picture, as vorlix pack makes it,
// for flat artwork (most app icons) and for a picture with detail everywhere, where
// the strongest PNG compression costs the most. The run coding of the small ARGB
// slots is measured on its own.
//   ./bench/bench_family            (wall time)

#include "benchsupport.h"
#include "family.h"
#include "handlersupport.h"
#include "runlengthencoder.h"

#include <QPainter>

namespace {

QImage flatArtwork()
{
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(230, 80, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(40, 40, 944, 944);
    painter.setBrush(QColor(20, 60, 200, 180));
    painter.drawRect(300, 300, 400, 400);
    return image;
}

// Every slot scaled down from the picture, as pack does it.
IconFamily appIcon(const QImage &picture)
{
    IconFamily family;
    for (const FamilySlot &slot : familySlots()) {
        const QImage scaled
            = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                  .scaled(slot.side, slot.side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32);
        family.pictures.append({ slot.type, scaled });
    }
    return family;
}

} // namespace

class FamilyBench : public QObject
{
    Q_OBJECT

private slots:
    void appIcon_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("flat artwork") << flatArtwork();
        QTest::newRow("detail everywhere") << detailedPicture();
    }

    void appIcon()
    {
        QFETCH(QImage, picture);
        const IconFamily family = ::appIcon(picture);
        QByteArray file;
        QBENCHMARK
        {
            file = encodeFamily(family);
        }
        qInfo("%s: %d bytes", QTest::currentDataTag(), int(file.size()));
    }

    void runCoding()
    {
        const QImage picture = detailedPicture();
        QByteArray plane(picture.width() * picture.height(), '\0');
        for (int i = 0; i < plane.size(); ++i)
            plane[i] = char(picture.constBits()[i * 4] & 0xf0);
        QByteArray coded;
        QBENCHMARK
        {
            coded = encodePlanes({ plane, plane, plane, plane });
        }
    }
};

QTEST_GUILESS_MAIN(FamilyBench)
#include "bench_family.moc"
