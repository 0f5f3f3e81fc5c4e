#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// Corner radius and font size of a broker glyph tile of a given diameter.
struct BrokerGlyphSize {
    double Radius = 6;
    int FontSize = 10;

    friend bool operator==(const BrokerGlyphSize&, const BrokerGlyphSize&) = default;
};

// The size table of the broker glyph. A diameter that is not a number takes the largest row.
class BrokerGlyphMetrics final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static BrokerGlyphSize For(double diameter);

    Q_INVOKABLE double radiusFor(double diameter) const { return For(diameter).Radius; }
    Q_INVOKABLE int fontSizeFor(double diameter) const { return For(diameter).FontSize; }
};

} // namespace Norv::Vorerev::App::Controls
