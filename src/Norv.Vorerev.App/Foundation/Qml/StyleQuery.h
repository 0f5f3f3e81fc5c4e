#pragma once

#include "Norv/Vorerev/App/Styles/StyleResolver.h"
#include "StyleScope.h"

#include <QObject>
#include <QPointer>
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
// Nothing is resolved until something reads an answer; from then on every change of the inputs
// resolves at once and announces only the properties whose values moved. An item's bindings can
// read the answer before its inputs' bindings have run, and then only those bindings run again.
class StyleQuery : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString element READ Element WRITE SetElement NOTIFY inputChanged)
    Q_PROPERTY(QStringList classes READ Classes WRITE SetClasses NOTIFY inputChanged)
    Q_PROPERTY(QString part READ Part WRITE SetPart NOTIFY inputChanged)
    Q_PROPERTY(Norv::Vorerev::App::StyleQuery* host READ Host WRITE SetHost NOTIFY inputChanged)
    // A view's own sheets on top of the application's; without one the host's scope applies.
    Q_PROPERTY(Norv::Vorerev::App::StyleScope* scope READ Scope WRITE SetScope NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ Dark WRITE SetDark NOTIFY inputChanged)
    Q_PROPERTY(bool pointerOver READ PointerOver WRITE SetPointerOver NOTIFY inputChanged)
    Q_PROPERTY(bool pressed READ Pressed WRITE SetPressed NOTIFY inputChanged)
    Q_PROPERTY(bool disabled READ Disabled WRITE SetDisabled NOTIFY inputChanged)
    Q_PROPERTY(bool focus READ Focus WRITE SetFocus NOTIFY inputChanged)
    Q_PROPERTY(bool focusVisible READ FocusVisible WRITE SetFocusVisible NOTIFY inputChanged)
    Q_PROPERTY(bool error READ Error WRITE SetError NOTIFY inputChanged)

    // Brushes: a colour; a gradient comes as backgroundGradient instead of background.
    Q_PROPERTY(QVariant background READ Background NOTIFY backgroundChanged)
    Q_PROPERTY(QVariant backgroundGradient READ BackgroundGradient NOTIFY backgroundGradientChanged)
    Q_PROPERTY(QVariant borderBrush READ BorderBrush NOTIFY borderBrushChanged)
    Q_PROPERTY(QVariant foreground READ Foreground NOTIFY foregroundChanged)
    Q_PROPERTY(QVariant placeholderForeground READ PlaceholderForeground NOTIFY placeholderForegroundChanged)
    Q_PROPERTY(QVariant selectionBrush READ SelectionBrush NOTIFY selectionBrushChanged)
    // Thickness and CornerRadius gadgets.
    Q_PROPERTY(QVariant borderThickness READ BorderThickness NOTIFY borderThicknessChanged)
    Q_PROPERTY(QVariant padding READ Padding NOTIFY paddingChanged)
    Q_PROPERTY(QVariant cornerRadius READ CornerRadiusValue NOTIFY cornerRadiusChanged)
    // Numbers, in device-independent pixels.
    Q_PROPERTY(QVariant width READ Width NOTIFY widthChanged)
    Q_PROPERTY(QVariant height READ Height NOTIFY heightChanged)
    Q_PROPERTY(QVariant minWidth READ MinWidth NOTIFY minWidthChanged)
    Q_PROPERTY(QVariant minHeight READ MinHeight NOTIFY minHeightChanged)
    Q_PROPERTY(QVariant fontSize READ FontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QVariant lineHeight READ LineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(QVariant letterSpacing READ LetterSpacing NOTIFY letterSpacingChanged)
    Q_PROPERTY(QVariant opacity READ Opacity NOTIFY opacityChanged)
    // 500, 600, 800: the same scale as Font.Weight.
    Q_PROPERTY(QVariant fontWeight READ FontWeight NOTIFY fontWeightChanged)
    // The first installed family of the row's list.
    Q_PROPERTY(QVariant fontFamily READ FontFamily NOTIFY fontFamilyChanged)
    // Alignment values.
    Q_PROPERTY(QVariant horizontalAlignment READ HorizontalAlignment NOTIFY horizontalAlignmentChanged)
    Q_PROPERTY(QVariant verticalAlignment READ VerticalAlignment NOTIFY verticalAlignmentChanged)
    Q_PROPERTY(QVariant horizontalContentAlignment READ HorizontalContentAlignment NOTIFY horizontalContentAlignmentChanged)
    Q_PROPERTY(QVariant verticalContentAlignment READ VerticalContentAlignment NOTIFY verticalContentAlignmentChanged)
    Q_PROPERTY(QVariant textAlignment READ TextAlignment NOTIFY textAlignmentChanged)
    // true: cut with an ellipsis; true: wrap.
    Q_PROPERTY(QVariant textTrimming READ TextTrimming NOTIFY textTrimmingChanged)
    Q_PROPERTY(QVariant textWrapping READ TextWrapping NOTIFY textWrappingChanged)
    Q_PROPERTY(QVariant isVisible READ IsVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QVariant isHitTestVisible READ IsHitTestVisible NOTIFY isHitTestVisibleChanged)
    // A BoxShadow gadget.
    Q_PROPERTY(QVariant boxShadow READ BoxShadowValue NOTIFY boxShadowChanged)
    // A Qt.CursorShape.
    Q_PROPERTY(QVariant cursor READ Cursor NOTIFY cursorChanged)
    // Milliseconds; 0 when the winning transition list does not animate the property.
    Q_PROPERTY(int backgroundDuration READ BackgroundDuration NOTIFY backgroundDurationChanged)
    Q_PROPERTY(int borderBrushDuration READ BorderBrushDuration NOTIFY borderBrushDurationChanged)
    Q_PROPERTY(int foregroundDuration READ ForegroundDuration NOTIFY foregroundDurationChanged)
    Q_PROPERTY(int opacityDuration READ OpacityDuration NOTIFY opacityDurationChanged)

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
    StyleScope* Scope() const { return m_scope; }
    void SetScope(StyleScope* value);
    // This query's scope, else the nearest host's; none for the application's sheets alone.
    StyleScope* EffectiveScope() const;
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

    // The first installed family of a comma-separated list ("sans-serif" and "monospace" are the
    // system's general and fixed fonts); the list's first name when none is installed.
    static QString FirstInstalledFamily(const QString& families);

signals:
    void inputChanged();
    // Any answer changed; each property also has its own signal, raised only when it changes.
    void resolvedChanged();
    void backgroundChanged();
    void backgroundGradientChanged();
    void borderBrushChanged();
    void foregroundChanged();
    void placeholderForegroundChanged();
    void selectionBrushChanged();
    void borderThicknessChanged();
    void paddingChanged();
    void cornerRadiusChanged();
    void widthChanged();
    void heightChanged();
    void minWidthChanged();
    void minHeightChanged();
    void fontSizeChanged();
    void lineHeightChanged();
    void letterSpacingChanged();
    void opacityChanged();
    void fontWeightChanged();
    void fontFamilyChanged();
    void horizontalAlignmentChanged();
    void verticalAlignmentChanged();
    void horizontalContentAlignmentChanged();
    void verticalContentAlignmentChanged();
    void textAlignmentChanged();
    void textTrimmingChanged();
    void textWrappingChanged();
    void isVisibleChanged();
    void isHitTestVisibleChanged();
    void boxShadowChanged();
    void cursorChanged();
    void backgroundDurationChanged();
    void borderBrushDurationChanged();
    void foregroundDurationChanged();
    void opacityDurationChanged();

protected:
    // The answer the readers see, resolved on the first read.
    const ResolvedStyle* Answer() const;
    // After any change of the request, once the answer (if anyone has read it) is up to date.
    virtual void RequestChanged() {}

private:
    bool Has(PseudoClass state) const { return (m_states & Bits(state)) != 0; }
    void SetState(PseudoClass state, bool on);
    // The request changed: resolved again at once once an answer has been read, else on the next read.
    void Invalidate();
    void Update();
    std::shared_ptr<const ResolvedStyle> Resolve() const;
    void AnnounceChanges(const ResolvedStyle* before, const ResolvedStyle& after);
    QVariant ToQml(StyleProperty property) const;
    int DurationOf(StyleProperty property) const {
        const auto* answer = Answer();
        return answer ? answer->DurationMs(property) : 0;
    }

    QString m_element;
    QStringList m_classes;
    QString m_part;
    QPointer<StyleQuery> m_host;
    QPointer<StyleScope> m_scope;
    QMetaObject::Connection m_hostConnection;
    bool m_dark = false;
    PseudoClasses m_states = 0;
    // The answer is behind the inputs; only while nobody has read one.
    mutable bool m_stale = true;
    // Someone has read an answer, so each change of it is resolved and announced at once.
    mutable bool m_read = false;
    mutable std::shared_ptr<const ResolvedStyle> m_resolved;
};

} // namespace Norv::Vorerev::App
