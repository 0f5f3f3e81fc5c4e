/*
 * Holds one image for QML and paints it centred, repainting only when a different image is set.
 */
#include "Norv/Vorerev/App/Views/QrCodeItem.h"

#include <QPainter>

namespace Norv::Vorerev::App::Views {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setMipmap(false);
}

void QrCodeItem::setImage(const QImage& image) {
    if (image == m_image) {
        return;
    }
    m_image = image;
    emit imageChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    if (m_image.isNull()) {
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The shorter edge sets the square: a 200 by 120 item gives side 120 and a target starting at
    // (40, 0).
    const qreal side = std::min(width(), height());
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->drawImage(target, m_image);
}

} // namespace Norv::Vorerev::App::Views
