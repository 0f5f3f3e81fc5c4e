/*
 * Turns the inputs of one styled element into a style request, keeps the resolver's answer and
 * signals the values that moved. Each setter that finds a real change ends in Invalidate, which
 * only marks the answer stale until somebody has read it and afterwards resolves at once through
 * Update. The property getters go through Answer, which resolves when needed and records the read.
 * A query with a host also listens to the host's resolvedChanged, so changes pass from the outer
 * element to the inner one. The new answer is stored before its signals go out, so a binding they
 * wake reads the new value.
 */
#include "StyleQuery.h"

#include "Norv/Vorerev/App/Styles/ThemeStyleSource.h"

#include <QFontDatabase>
#include <QHash>
#include <QSet>

namespace Norv::Vorerev::App {
namespace {

// A function-local static is built on the first call, so it does not depend on the initialisation
// order of other statics. It is returned by reference because Resolver fills the pointer and
// InstallResolver replaces it.
std::shared_ptr<StyleResolver>& InstalledResolver() {
    static std::shared_ptr<StyleResolver> resolver;
    return resolver;
}

// There is no default case, so a compiler can warn when an enumerator is added; the return after
// the switch covers a value outside the enumeration.
StyleQuery::Alignment ToQml(StyleAlignment alignment) {
    switch (alignment) {
    case StyleAlignment::Stretch: return StyleQuery::Stretch;
    case StyleAlignment::Left: return StyleQuery::Left;
    case StyleAlignment::Center: return StyleQuery::Center;
    case StyleAlignment::Right: return StyleQuery::Right;
    case StyleAlignment::Top: return StyleQuery::Top;
    case StyleAlignment::Bottom: return StyleQuery::Bottom;
    }
    return StyleQuery::Stretch;
}

} // namespace

StyleQuery::StyleQuery(QObject* parent) : QObject(parent) {}

StyleQuery::~StyleQuery() = default;

// Builds the standard resolver only when none is held, so one installed before the first call is
// used from the start.
StyleResolver& StyleQuery::Resolver() {
    auto& resolver = InstalledResolver();
    if (!resolver) {
        resolver = std::make_shared<StyleResolver>(std::make_shared<ThemeStyleSource>());
    }
    return *resolver;
}

// Answers that queries already hold stay until their next change of input. Installing null makes
// the next Resolver call build the standard resolver again.
void StyleQuery::InstallResolver(std::shared_ptr<StyleResolver> resolver) {
    InstalledResolver() = std::move(resolver);
}

// The part is left out: it belongs to this query's own request, not to what a descendant sees of
// it as an ancestor.
StyleElementState StyleQuery::ElementState() const {
    return StyleElementState{m_element, m_classes, m_states};
}

void StyleQuery::SetElement(const QString& value) {
    if (m_element != value) {
        m_element = value;
        // Once an answer has been read, a handler of inputChanged still gets the old one, because
        // Invalidate runs after it. Handlers of the property signals get the new one.
        emit inputChanged();
        Invalidate();
    }
}

void StyleQuery::SetClasses(const QStringList& value) {
    if (m_classes != value) {
        m_classes = value;
        emit inputChanged();
        Invalidate();
    }
}

void StyleQuery::SetPart(const QString& value) {
    if (m_part != value) {
        m_part = value;
        emit inputChanged();
        Invalidate();
    }
}

void StyleQuery::SetHost(StyleQuery* value) {
    if (m_host == value) {
        return;
    }
    // Keeping the connection handle lets exactly this link be dropped; without that, a former host
    // would go on invalidating this query.
    disconnect(m_hostConnection);
    m_host = value;
    // Only a query that has been read runs Update and emits resolvedChanged, so the host is read
    // here before anyone listens to it. With a null host there is no link and the request has no
    // ancestors.
    if (value) {
        // The host's states are part of this query's request, so the host announces its changes.
        value->Answer();
        m_hostConnection = connect(value, &StyleQuery::resolvedChanged, this, &StyleQuery::Invalidate);
    }
    emit inputChanged();
    Invalidate();
}

void StyleQuery::SetScope(StyleScope* value) {
    if (m_scope == value) {
        return;
    }
    // A query hosted by this one that inherits the scope takes it up when this one's
    // resolvedChanged reaches it.
    m_scope = value;
    emit inputChanged();
    Invalidate();
}

// Starts at this query and walks outward, so the nearest scope wins: a text without a scope, in a
// button with scope A, in a panel with scope B, gets A. The walk ends at a query without a host,
// so the host chain must not form a loop.
StyleScope* StyleQuery::EffectiveScope() const {
    for (const StyleQuery* query = this; query; query = query->m_host) {
        if (query->m_scope) {
            return query->m_scope;
        }
    }
    return nullptr;
}

// The variant is not inherited: Resolve looks at this query's own flag, so a hosted query has to
// be given its own.
void StyleQuery::SetDark(bool value) {
    if (m_dark != value) {
        m_dark = value;
        emit inputChanged();
        Invalidate();
    }
}

void StyleQuery::SetState(PseudoClass state, bool on) {
    // With a mask of 5, switching bit 4 off gives 1, while switching it on gives 5 again and so
    // announces nothing. The cast returns to the mask type, as the bitwise operators may widen to
    // int.
    const auto next = static_cast<PseudoClasses>(on ? (m_states | Bits(state)) : (m_states & ~Bits(state)));
    if (next != m_states) {
        m_states = next;
        emit inputChanged();
        Invalidate();
    }
}

void StyleQuery::Invalidate() {
    if (m_read) {
        Update();
    } else {
        m_stale = true;
    }
    // Called even when the resolved answer stayed the same, because a subclass may depend on an
    // input directly, as the default text colour does on the dark flag.
    RequestChanged();
}

std::shared_ptr<const ResolvedStyle> StyleQuery::Resolve() const {
    // Without an element type there is nothing to match, so the answer is null: the values come
    // out undefined and the durations 0.
    if (m_element.isEmpty()) {
        return {};
    }
    StyleRequest request{ElementState(), m_part, {}};
    // Ancestors are listed from the nearest outward: a text in a button in a panel sends the
    // button first, then the panel.
    for (auto host = m_host; host; host = host->m_host) {
        request.Ancestors.push_back(host->ElementState());
    }
    StyleScope* scope = EffectiveScope();
    StyleResolver& resolver = scope ? scope->Resolver() : Resolver();
    return resolver.Resolve(request, m_dark ? ThemeVariant::Dark : ThemeVariant::Light);
}

const ResolvedStyle* StyleQuery::Answer() const {
    // Only the first read can find the answer stale, since later changes go through Update. The
    // returned pointer is owned by m_resolved and is good until the next answer replaces it.
    if (m_stale) {
        m_resolved = Resolve();
        m_stale = false;
    }
    m_read = true;
    return m_resolved.get();
}

void StyleQuery::Update() {
    m_stale = false;
    auto resolved = Resolve();
    // Answers are memoised, so the same pointer means nothing changed.
    if (resolved == m_resolved) {
        return;
    }
    // The old answer is held here so that it outlives the comparison, while m_resolved already has
    // the new one for any slot that reads during the signals.
    auto before = std::move(m_resolved);
    m_resolved = std::move(resolved);
    // The conditional yields a temporary copy, so the compared values stay valid even if a slot
    // changes an input and m_resolved is replaced meanwhile. A null answer is compared as an empty
    // style.
    AnnounceChanges(before.get(), m_resolved ? *m_resolved : ResolvedStyle{});
    emit resolvedChanged();
}

void StyleQuery::AnnounceChanges(const ResolvedStyle* before, const ResolvedStyle& after) {
    using P = StyleProperty;
    // Only what changed is announced, so a binding reads again only when its value moved.
    const auto changed = [&](P property) {
        // With no earlier answer, each value that is present counts as moved: a new font size of
        // 14 is announced, an absent one is not.
        return before ? before->Value(property) != after.Value(property) : after.Value(property).has_value();
    };
    const auto durationChanged = [&](P property) {
        return (before ? before->DurationMs(property) : 0) != after.DurationMs(property);
    };
    // Colour and gradient share one style property, and going from one to the other changes both
    // getters, so both signals are raised.
    if (changed(P::Background)) {
        emit backgroundChanged();
        emit backgroundGradientChanged();
    }
    // A property is announced only if it has a row here; one added without a row would leave its
    // bindings on the old value.
    const std::pair<P, void (StyleQuery::*)()> signalsByProperty[] = {
        {P::BorderBrush, &StyleQuery::borderBrushChanged},
        {P::Foreground, &StyleQuery::foregroundChanged},
        {P::PlaceholderForeground, &StyleQuery::placeholderForegroundChanged},
        {P::SelectionBrush, &StyleQuery::selectionBrushChanged},
        {P::BorderThickness, &StyleQuery::borderThicknessChanged},
        {P::Padding, &StyleQuery::paddingChanged},
        {P::CornerRadius, &StyleQuery::cornerRadiusChanged},
        {P::Width, &StyleQuery::widthChanged},
        {P::Height, &StyleQuery::heightChanged},
        {P::MinWidth, &StyleQuery::minWidthChanged},
        {P::MinHeight, &StyleQuery::minHeightChanged},
        {P::FontSize, &StyleQuery::fontSizeChanged},
        {P::LineHeight, &StyleQuery::lineHeightChanged},
        {P::LetterSpacing, &StyleQuery::letterSpacingChanged},
        {P::Opacity, &StyleQuery::opacityChanged},
        {P::FontWeight, &StyleQuery::fontWeightChanged},
        {P::FontFamily, &StyleQuery::fontFamilyChanged},
        {P::HorizontalAlignment, &StyleQuery::horizontalAlignmentChanged},
        {P::VerticalAlignment, &StyleQuery::verticalAlignmentChanged},
        {P::HorizontalContentAlignment, &StyleQuery::horizontalContentAlignmentChanged},
        {P::VerticalContentAlignment, &StyleQuery::verticalContentAlignmentChanged},
        {P::TextAlignment, &StyleQuery::textAlignmentChanged},
        {P::TextTrimming, &StyleQuery::textTrimmingChanged},
        {P::TextWrapping, &StyleQuery::textWrappingChanged},
        {P::IsVisible, &StyleQuery::isVisibleChanged},
        {P::IsHitTestVisible, &StyleQuery::isHitTestVisibleChanged},
        {P::BoxShadow, &StyleQuery::boxShadowChanged},
        {P::Cursor, &StyleQuery::cursorChanged},
    };
    for (const auto& [property, signal] : signalsByProperty) {
        if (changed(property)) {
            (this->*signal)();
        }
    }
    // Durations are compared apart from the values, since a transition can go from 0 to 150 ms
    // while the colour stays as it was.
    const std::pair<P, void (StyleQuery::*)()> durationSignals[] = {
        {P::Background, &StyleQuery::backgroundDurationChanged},
        {P::BorderBrush, &StyleQuery::borderBrushDurationChanged},
        {P::Foreground, &StyleQuery::foregroundDurationChanged},
        {P::Opacity, &StyleQuery::opacityDurationChanged},
    };
    for (const auto& [property, signal] : durationSignals) {
        if (durationChanged(property)) {
            (this->*signal)();
        }
    }
}

QVariant StyleQuery::Background() const {
    const auto* answer = Answer();
    if (!answer) {
        return {};
    }
    // A gradient is not a QColor, so it comes out undefined here and is given by
    // BackgroundGradient instead.
    if (const auto color = answer->Get<QColor>(StyleProperty::Background)) {
        return *color;
    }
    return {};
}

QVariant StyleQuery::BackgroundGradient() const {
    const auto* answer = Answer();
    if (!answer) {
        return {};
    }
    if (const auto gradient = answer->Get<LinearGradient>(StyleProperty::Background)) {
        return QVariant::fromValue(*gradient);
    }
    return {};
}

QVariant StyleQuery::value(const QString& propertyName) const {
    StyleProperty property{};
    if (!TryParseStyleProperty(propertyName.toStdString(), property)) {
        return {};
    }
    // Background can hold either kind of brush, so the colour is tried first and the gradient
    // after it.
    return property == StyleProperty::Background ? (Background().isValid() ? Background() : BackgroundGradient())
                                                 : ToQml(property);
}

int StyleQuery::duration(const QString& propertyName) const {
    StyleProperty property{};
    return TryParseStyleProperty(propertyName.toStdString(), property) ? DurationOf(property) : 0;
}

QVariant StyleQuery::ToQml(StyleProperty property) const {
    const auto* answer = Answer();
    if (!answer) {
        return {};
    }
    const auto& value = answer->Value(property);
    if (!value) {
        return {};
    }
    // The branch is picked at compile time for each type the value can hold; a type without a
    // branch gives undefined.
    return std::visit([](const auto& v) -> QVariant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, QColor>) {
            return v;
        } else if constexpr (std::is_same_v<T, LinearGradient> || std::is_same_v<T, Thickness>
                             || std::is_same_v<T, CornerRadius> || std::is_same_v<T, BoxShadow>) {
            return QVariant::fromValue(v);
        } else if constexpr (std::is_same_v<T, StyleAlignment>) {
            // The qualified name is needed because the member ToQml hides the free function of the
            // same name.
            return static_cast<int>(Norv::Vorerev::App::ToQml(v));
        } else if constexpr (std::is_same_v<T, StyleTextTrimming>) {
            return v == StyleTextTrimming::CharacterEllipsis;
        } else if constexpr (std::is_same_v<T, StyleTextWrapping>) {
            return v == StyleTextWrapping::Wrap;
        } else if constexpr (std::is_same_v<T, StyleCursor>) {
            return static_cast<int>(v == StyleCursor::Hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if constexpr (std::is_same_v<T, FontWeightValue>) {
            return v.Weight;
        } else if constexpr (std::is_same_v<T, FontFamilyList>) {
            return StyleQuery::FirstInstalledFamily(v.Families);
        } else {
            return {};
        }
    }, *value);
}

// The choice is kept per list string for the life of the process, so the font database is searched
// once for each distinct list.
QString StyleQuery::FirstInstalledFamily(const QString& families) {
    static QHash<QString, QString> chosen;
    if (const auto found = chosen.constFind(families); found != chosen.cend()) {
        return found.value();
    }
    const auto installed = QFontDatabase::families();
    const QSet<QString> lookup(installed.cbegin(), installed.cend());
    const auto names = families.split(u',', Qt::SkipEmptyParts);
    // The fallback if the loop finds nothing. With "A, B" and only B installed the result is B;
    // with neither it is A; an empty list gives an empty name.
    QString family = names.isEmpty() ? QString() : names.front().trimmed();
    for (const auto& raw : names) {
        const auto name = raw.trimmed();
        // A generic name ends the search, so names after it are not looked at: "A, monospace, B"
        // without A gives the system's fixed font even if B is installed.
        if (name == QLatin1String("sans-serif")) {
            family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
            break;
        }
        if (name == QLatin1String("monospace")) {
            family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
            break;
        }
        if (lookup.contains(name)) {
            family = name;
            break;
        }
    }
    chosen.insert(families, family);
    return family;
}

} // namespace Norv::Vorerev::App
