#pragma once
// Pictures with real structure for the fingerprint tests and benchmark:
// shapes and a gradient placed by a seed, so two seeds make two unrelated
// pictures, and copies of them resized or saved in another format.
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>

namespace ruvia::test {

inline QImage structuredPicture(int seed, int width = 800, int height = 600) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, random.bounded(width), height);
    sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 120, 230));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 200, 60));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 14; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), 40 + random.bounded(200),
                                   30 + random.bounded(225)));
        const int w = width / 10 + random.bounded(width / 3);
        const int h = height / 10 + random.bounded(height / 3);
        const QRect r(random.bounded(width) - w / 2, random.bounded(height) - h / 2, w, h);
        if (i % 2)
            p.drawEllipse(r);
        else
            p.drawRect(r);
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QImage resized(const QImage& image, int width) {
    return image.scaledToWidth(width, Qt::SmoothTransformation);
}

} // namespace ruvia::test
