#pragma once

#include "Norv/Vorerev/App/Styles/StyleResolver.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Norv::Vorerev::App {

// The style sheets' answer for one element, for QML: element type, classes, states and template
// part in; the winning value of each property out (undefined where no row gives one, so the
// component's own default applies) and the animation time of each animated property. Everything
// is announced again, through one signal, when the classes, the states, the theme variant or the
// host's answer change. `host` is the styled element around this one (a button around its text),
// which descendant rows select through.
class StyleQuery : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString element READ Element WRITE SetElement NOTIFY inputChanged)
    Q_PROPERTY(QStringList classes READ Classes WRITE SetClasses NOTIFY inputChanged)
    Q_PROPERTY(QString part READ Part WRITE SetPart NOTIFY inputChanged)
    Q_PROPERTY(Norv::Vorerev::App::StyleQuery* host READ Host WRITE SetHost NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ Dark WRITE SetDark NOTIFY inputChanged)
    Q_PROPERTY(bool pointerOver READ PointerOver WRITE SetPointerOver NOTIFY inputChanged)
    Q_PROPERTY(bool pressed READ Pressed WRITE SetPressed NOTIFY inputChanged)
    Q_PROPERTY(bool disabled READ Disabled WRITE SetDisabled NOTIFY inputChanged)
    Q_PROPERTY(bool focus READ Focus WRITE SetFocus NOTIFY inputChanged)
    Q_PROPERTY(bool focusVisible READ FocusVisible WRITE SetFocusVisible NOTIFY inputChanged)
    Q_PROPERTY(bool error READ Error WRITE SetError NOTIFY inputChanged)

    // Brushes: a colour; a gradient comes as backgroundGradient instead of background.
    Q_PROPERTY(QVariant background READ Background NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant backgroundGradient READ BackgroundGradient NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant borderBrush READ BorderBrush NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant foreground READ Foreground NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant placeholderForeground READ PlaceholderForeground NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant selectionBrush READ SelectionBrush NOTIFY resolvedChanged)
    // Thickness and CornerRadius gadgets.
    Q_PROPERTY(QVariant borderThickness READ BorderThickness NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant padding READ Padding NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant cornerRadius READ CornerRadiusValue NOTIFY resolvedChanged)
    // Numbers, in device-independent pixels.
    Q_PROPERTY(QVariant width READ Width NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant height READ Height NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant minWidth READ MinWidth NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant minHeight READ MinHeight NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant fontSize READ FontSize NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant lineHeight READ LineHeight NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant letterSpacing READ LetterSpacing NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant opacity READ Opacity NOTIFY resolvedChanged)
    // 500, 600, 800: the same scale as Font.Weight.
    Q_PROPERTY(QVariant fontWeight READ FontWeight NOTIFY resolvedChanged)
    // The first installed family of the row's list.
    Q_PROPERTY(QVariant fontFamily READ FontFamily NOTIFY resolvedChanged)
    // Alignment values.
    Q_PROPERTY(QVariant horizontalAlignment READ HorizontalAlignment NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant verticalAlignment READ VerticalAlignment NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant horizontalContentAlignment READ HorizontalContentAlignment NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant verticalContentAlignment READ VerticalContentAlignment NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant textAlignment READ TextAlignment NOTIFY resolvedChanged)
    // true: cut with an ellipsis; true: wrap.
    Q_PROPERTY(QVariant textTrimming READ TextTrimming NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant textWrapping READ TextWrapping NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant isVisible READ IsVisible NOTIFY resolvedChanged)
    Q_PROPERTY(QVariant isHitTestVisible READ IsHitTestVisible NOTIFY resolvedChanged)
    // A BoxShadow gadget.
    Q_PROPERTY(QVariant boxShadow READ BoxShadowValue NOTIFY resolvedChanged)
    // A Qt.CursorShape.
    Q_PROPERTY(QVariant cursor READ Cursor NOTIFY resolvedChanged)
    // Milliseconds; 0 when the winning transition list does not animate the property.
    Q_PROPERTY(int backgroundDuration READ BackgroundDuration NOTIFY resolvedChanged)
    Q_PROPERTY(int borderBrushDuration READ BorderBrushDuration NOTIFY resolvedChanged)
    Q_PROPERTY(int foregroundDuration READ ForegroundDuration NOTIFY resolvedChanged)
    Q_PROPERTY(int opacityDuration READ OpacityDuration NOTIFY resolvedChanged)

public:
    enum Alignment { Stretch, Left, Center, Right, Top, Bottom };
    Q_ENUM(Alignment)

    explicit StyleQuery(QObject* parent = nullptr);
    ~StyleQuery() override;

    // The resolver every query asks; the standard one over the application's theme unless a
    // host (a test) installs another first.
    static StyleResolver& Resolver();
    static void InstallResolver(std::shared_ptr<StyleResolver> resolver);

    // The element state this query stands for, for a descendant's ancestor list.
    StyleElementState ElementState() const;

    // The value of a property by its sheet name ("Background"), as the typed properties give it.
    Q_INVOKABLE QVariant value(const QString& propertyName) const;
    Q_INVOKABLE int duration(const QString& propertyName) const;

    QString Element() const { return m_element; }
    void SetElement(const QString& value);
    QStringList Classes() const { return m_classes; }
    void SetClasses(const QStringList& value);
    QString Part() const { return m_part; }
    void SetPart(const QString& value);
    StyleQuery* Host() const { return m_host; }
    void SetHost(StyleQuery* value);
    bool Dark() const { return m_dark; }
    void SetDark(bool value);
    bool PointerOver() const { return Has(PseudoClass::PointerOver); }
    void SetPointerOver(bool value) { SetState(PseudoClass::PointerOver, value); }
    bool Pressed() const { return Has(PseudoClass::Pressed); }
    void SetPressed(bool value) { SetState(PseudoClass::Pressed, value); }
    bool Disabled() const { return Has(PseudoClass::Disabled); }
    void SetDisabled(bool value) { SetState(PseudoClass::Disabled, value); }
    bool Focus() const { return Has(PseudoClass::Focus); }
    void SetFocus(bool value) { SetState(PseudoClass::Focus, value); }
    bool FocusVisible() const { return Has(PseudoClass::FocusVisible); }
    void SetFocusVisible(bool value) { SetState(PseudoClass::FocusVisible, value); }
    bool Error() const { return Has(PseudoClass::Error); }
    void SetError(bool value) { SetState(PseudoClass::Error, value); }

    QVariant Background() const;
    QVariant BackgroundGradient() const;
    QVariant BorderBrush() const { return ToQml(StyleProperty::BorderBrush); }
    QVariant Foreground() const { return ToQml(StyleProperty::Foreground); }
    QVariant PlaceholderForeground() const { return ToQml(StyleProperty::PlaceholderForeground); }
    QVariant SelectionBrush() const { return ToQml(StyleProperty::SelectionBrush); }
    QVariant BorderThickness() const { return ToQml(StyleProperty::BorderThickness); }
    QVariant Padding() const { return ToQml(StyleProperty::Padding); }
    QVariant CornerRadiusValue() const { return ToQml(StyleProperty::CornerRadius); }
    QVariant Width() const { return ToQml(StyleProperty::Width); }
    QVariant Height() const { return ToQml(StyleProperty::Height); }
    QVariant MinWidth() const { return ToQml(StyleProperty::MinWidth); }
    QVariant MinHeight() const { return ToQml(StyleProperty::MinHeight); }
    QVariant FontSize() const { return ToQml(StyleProperty::FontSize); }
    QVariant LineHeight() const { return ToQml(StyleProperty::LineHeight); }
    QVariant LetterSpacing() const { return ToQml(StyleProperty::LetterSpacing); }
    QVariant Opacity() const { return ToQml(StyleProperty::Opacity); }
    QVariant FontWeight() const { return ToQml(StyleProperty::FontWeight); }
    QVariant FontFamily() const { return ToQml(StyleProperty::FontFamily); }
    QVariant HorizontalAlignment() const { return ToQml(StyleProperty::HorizontalAlignment); }
    QVariant VerticalAlignment() const { return ToQml(StyleProperty::VerticalAlignment); }
    QVariant HorizontalContentAlignment() const { return ToQml(StyleProperty::HorizontalContentAlignment); }
    QVariant VerticalContentAlignment() const { return ToQml(StyleProperty::VerticalContentAlignment); }
    QVariant TextAlignment() const { return ToQml(StyleProperty::TextAlignment); }
    QVariant TextTrimming() const { return ToQml(StyleProperty::TextTrimming); }
    QVariant TextWrapping() const { return ToQml(StyleProperty::TextWrapping); }
    QVariant IsVisible() const { return ToQml(StyleProperty::IsVisible); }
    QVariant IsHitTestVisible() const { return ToQml(StyleProperty::IsHitTestVisible); }
    QVariant BoxShadowValue() const { return ToQml(StyleProperty::BoxShadow); }
    QVariant Cursor() const { return ToQml(StyleProperty::Cursor); }
    int BackgroundDuration() const { return DurationOf(StyleProperty::Background); }
    int BorderBrushDuration() const { return DurationOf(StyleProperty::BorderBrush); }
    int ForegroundDuration() const { return DurationOf(StyleProperty::Foreground); }
    int OpacityDuration() const { return DurationOf(StyleProperty::Opacity); }

    void classBegin() override {}
    void componentComplete() override;

    // The first installed family of a comma-separated list ("sans-serif" and "monospace" are the
    // system's general and fixed fonts); the list's first name when none is installed.
    static QString FirstInstalledFamily(const QString& families);

signals:
    void inputChanged();
    void resolvedChanged();

private:
    bool Has(PseudoClass state) const { return (m_states & Bits(state)) != 0; }
    void SetState(PseudoClass state, bool on);
    void Update();
    QVariant ToQml(StyleProperty property) const;
    int DurationOf(StyleProperty property) const { return m_resolved ? m_resolved->DurationMs(property) : 0; }

    QString m_element;
    QStringList m_classes;
    QString m_part;
    QPointer<StyleQuery> m_host;
    QMetaObject::Connection m_hostConnection;
    bool m_dark = false;
    PseudoClasses m_states = 0;
    bool m_complete = false;
    std::shared_ptr<const ResolvedStyle> m_resolved;
};

} // namespace Norv::Vorerev::App
