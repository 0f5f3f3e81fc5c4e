#pragma once

#include "StyleQuery.h"

#include <QColor>
#include <QMetaProperty>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace Norv::Vorerev::App {

// The style query of a text, with the answer also as the text's own typed values: each one is
// the winning row's, else the host element's (a button's foreground and font reach the texts
// inside it), else the text's default. Typed values let the text's bindings compile ahead of
// time, and a list of a thousand texts pays for that on every binding. `hostItem` is the
// element whose foreground and font the text takes; it also makes that element's query the
// `host` the descendant rows select through.
class TextStyleQuery : public Norv::Vorerev::App::StyleQuery {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem* hostItem READ HostItem WRITE SetHostItem NOTIFY hostItemChanged FINAL)

    Q_PROPERTY(QColor textColor READ TextColor NOTIFY textColorChanged FINAL)
    Q_PROPERTY(qreal textPixelSize READ TextPixelSize NOTIFY textPixelSizeChanged FINAL)
    Q_PROPERTY(int textWeight READ TextWeight NOTIFY textWeightChanged FINAL)
    Q_PROPERTY(QString textFamily READ TextFamily NOTIFY textFamilyChanged FINAL)
    Q_PROPERTY(qreal textLetterSpacing READ TextLetterSpacing NOTIFY textLetterSpacingChanged FINAL)
    // A row's line height is a fixed one, in pixels; without one the text keeps its own (1.0).
    Q_PROPERTY(bool textFixedLineHeight READ TextFixedLineHeight NOTIFY textFixedLineHeightChanged FINAL)
    Q_PROPERTY(qreal textLineHeight READ TextLineHeight NOTIFY textLineHeightChanged FINAL)
    Q_PROPERTY(bool textElided READ TextElided NOTIFY textElidedChanged FINAL)
    Q_PROPERTY(bool textWrapped READ TextWrapped NOTIFY textWrappedChanged FINAL)
    // Qt.AlignLeft, Qt.AlignHCenter or Qt.AlignRight; left where no row aligns the text.
    Q_PROPERTY(int textHorizontalAlignment READ TextHorizontalAlignment NOTIFY textHorizontalAlignmentChanged FINAL)
    // The element's placement in a layout; 0 leaves it to the layout.
    Q_PROPERTY(int layoutAlignment READ LayoutAlignment NOTIFY layoutAlignmentChanged FINAL)

public:
    explicit TextStyleQuery(QObject* parent = nullptr);

    QQuickItem* HostItem() const { return m_hostItem; }
    void SetHostItem(QQuickItem* item);

    QColor TextColor() const { return Values().Color; }
    qreal TextPixelSize() const { return Values().PixelSize; }
    int TextWeight() const { return Values().Weight; }
    QString TextFamily() const { return Values().Family; }
    qreal TextLetterSpacing() const { return Values().LetterSpacing; }
    bool TextFixedLineHeight() const { return Values().FixedLineHeight; }
    qreal TextLineHeight() const { return Values().LineHeight; }
    bool TextElided() const { return Values().Elided; }
    bool TextWrapped() const { return Values().Wrapped; }
    int TextHorizontalAlignment() const { return Values().HorizontalAlignment; }
    int LayoutAlignment() const { return Values().LayoutAlignment; }

signals:
    void hostItemChanged();
    void textColorChanged();
    void textPixelSizeChanged();
    void textWeightChanged();
    void textFamilyChanged();
    void textLetterSpacingChanged();
    void textFixedLineHeightChanged();
    void textLineHeightChanged();
    void textElidedChanged();
    void textWrappedChanged();
    void textHorizontalAlignmentChanged();
    void layoutAlignmentChanged();

protected:
    void RequestChanged() override;

private slots:
    void HostValuesChanged();

private:
    struct TextValues {
        QColor Color;
        qreal PixelSize = 14;
        int Weight = 400;
        QString Family = QStringLiteral("Inter");
        qreal LetterSpacing = 0;
        bool FixedLineHeight = false;
        qreal LineHeight = 1.0;
        bool Elided = false;
        bool Wrapped = false;
        int HorizontalAlignment = Qt::AlignLeft;
        int LayoutAlignment = 0;
    };
    // The host element's members the text falls back to, in this order.
    enum HostMember { HostForeground, HostFontSize, HostFontWeight, HostFontFamily, HostMemberCount };

    const TextValues& Values() const;
    TextValues Compute() const;
    QVariant HostValue(HostMember member) const;
    void Refresh();

    QPointer<QQuickItem> m_hostItem;
    std::array<QMetaProperty, HostMemberCount> m_hostMembers;
    std::array<QMetaObject::Connection, HostMemberCount> m_hostConnections;
    // Someone has read the values, so each change of them is worked out and announced at once.
    mutable bool m_valuesRead = false;
    mutable TextValues m_values;
};

} // namespace Norv::Vorerev::App
