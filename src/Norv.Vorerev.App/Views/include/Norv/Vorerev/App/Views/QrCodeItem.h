#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Views {

// Draws a QR code image at the item's size without smoothing, so the modules stay sharp.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Resettable: a view whose model goes away binds undefined, which clears the code.
    Q_PROPERTY(QImage image READ image WRITE setImage RESET resetImage NOTIFY imageChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)
public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    void resetImage() { setImage(QImage()); }
    bool hasImage() const { return !m_image.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void imageChanged();

private:
    QImage m_image;
};

} // namespace Norv::Vorerev::App::Views
