/*
 * Works out the final text values for a text item from three sources in order: the style answer,
 * the host item's own properties, then a default. Nothing is computed until Values is first
 * called. From then on, changes of the style request arrive through RequestChanged and changes of
 * the host item through HostValuesChanged. Both end in Refresh, which computes everything again
 * and signals each value that differs.
 */
#include "TextStyleQuery.h"

#include "Norv/Vorerev/App/Theme/ThemeResources.h"

#include <utility>

namespace Norv::Vorerev::App {
namespace {

// The position of a name is its HostMember value and its slot in m_hostMembers and
// m_hostConnections, so the order and the number of names must match that enumeration.
constexpr const char* HostMemberNames[] = {"foreground", "fontSize", "fontWeight", "fontFamily"};

QColor DefaultTextColor(bool dark) {
    // Looked up once and then kept: index 0 is the light colour, index 1 the dark one. If the
    // theme has no such brush, text is black on light and white on dark.
    static const auto colors = [] {
        const ThemeResource* resource = ThemeResources::Standard().Find(u"NorvTextBrush");
        return resource ? std::array<QColor, 2>{resource->Light.AsColor(), resource->Dark.AsColor()}
                        : std::array<QColor, 2>{QColor(Qt::black), QColor(Qt::white)};
    }();
    return colors[dark ? 1 : 0];
}

// An absent alignment is treated like Stretch, and both give the fallback, as do the vertical
// values. Text alignment passes AlignLeft for it, layout alignment passes 0.
int HorizontalFlag(std::optional<StyleAlignment> alignment, int fallback) {
    switch (alignment.value_or(StyleAlignment::Stretch)) {
    case StyleAlignment::Left: return Qt::AlignLeft;
    case StyleAlignment::Center: return Qt::AlignHCenter;
    case StyleAlignment::Right: return Qt::AlignRight;
    default: return fallback;
    }
}

// Zero means no vertical flag, so combining it with a horizontal flag leaves that flag unchanged.
int VerticalFlag(std::optional<StyleAlignment> alignment) {
    switch (alignment.value_or(StyleAlignment::Stretch)) {
    case StyleAlignment::Top: return Qt::AlignTop;
    case StyleAlignment::Center: return Qt::AlignVCenter;
    case StyleAlignment::Bottom: return Qt::AlignBottom;
    default: return 0;
    }
}

} // namespace

TextStyleQuery::TextStyleQuery(QObject* parent) : StyleQuery(parent) {}

void TextStyleQuery::SetHostItem(QQuickItem* item) {
    if (m_hostItem == item) {
        return;
    }
    // The old item's notify signals must be cut first, or it would keep triggering Refresh after
    // it stopped being the host.
    for (auto& connection : m_hostConnections) {
        disconnect(connection);
    }
    m_hostItem = item;
    // Clears the property handles, which belong to the old item's class; with a null item they
    // stay invalid.
    m_hostMembers = {};
    StyleQuery* hostQuery = nullptr;
    if (item) {
        const QMetaObject* meta = item->metaObject();
        // The host's signals are known only at run time, so the connection is made from method
        // objects. The slot is found by its exact signature, so renaming HostValuesChanged means
        // changing this string too.
        static const QMetaMethod changed = staticMetaObject.method(staticMetaObject.indexOfSlot("HostValuesChanged()"));
        for (int member = 0; member < HostMemberCount; ++member) {
            // An item without a property of that name gives an invalid handle, which has no notify
            // signal and is later read as no value.
            const QMetaProperty property = meta->property(meta->indexOfProperty(HostMemberNames[member]));
            m_hostMembers[static_cast<std::size_t>(member)] = property;
            if (property.hasNotifySignal()) {
                m_hostConnections[static_cast<std::size_t>(member)] = connect(item, property.notifySignal(), this, changed);
            }
        }
        // The cast gives null when the item has no style property or when it holds something other
        // than a StyleQuery; the item's plain properties are still used then.
        hostQuery = qobject_cast<StyleQuery*>(item->property("style").value<QObject*>());
    }
    emit hostItemChanged();
    // Announces the new values too, through RequestChanged; a host without a query changes
    // nothing there, so its values are looked at here.
    if (hostQuery != Host()) {
        SetHost(hostQuery);
    } else {
        Refresh();
    }
}

// Gives an invalid QVariant both without a host item and for a property the item lacks, so Compute
// needs just one test for the two cases.
QVariant TextStyleQuery::HostValue(HostMember member) const {
    const QMetaProperty& property = m_hostMembers[static_cast<std::size_t>(member)];
    return m_hostItem && property.isValid() ? property.read(m_hostItem) : QVariant();
}

TextStyleQuery::TextValues TextStyleQuery::Compute() const {
    TextValues values;
    const ResolvedStyle* answer = Answer();
    const auto get = [answer](StyleProperty property) -> const std::optional<StyleValue>& {
        // The lambda returns a reference, so the empty value has to be static to outlive the call.
        static const std::optional<StyleValue> none;
        return answer ? answer->Value(property) : none;
    };
    const auto fromHost = [this](HostMember member) { return m_hostItem ? HostValue(member) : QVariant(); };

    // A foreground that is not a plain colour, such as a gradient, fails get_if and falls through
    // to the host's colour, then to the default for the variant.
    if (const auto* color = get(StyleProperty::Foreground) ? std::get_if<QColor>(&*get(StyleProperty::Foreground)) : nullptr) {
        values.Color = *color;
    } else if (const QVariant host = fromHost(HostForeground); host.canConvert<QColor>()) {
        values.Color = host.value<QColor>();
    } else {
        values.Color = DefaultTextColor(Dark());
    }
    // A host built in the same component can be read before its own bindings have run, when its
    // size and weight are still 0; those are unset, not values (a font refuses them with a
    // warning), and the host's change brings the real ones.
    if (const auto* size = get(StyleProperty::FontSize) ? std::get_if<double>(&*get(StyleProperty::FontSize)) : nullptr) {
        values.PixelSize = *size;
    } else if (const QVariant host = fromHost(HostFontSize); host.isValid() && host.toReal() > 0) {
        values.PixelSize = host.toReal();
    }
    if (const auto* weight = get(StyleProperty::FontWeight) ? std::get_if<FontWeightValue>(&*get(StyleProperty::FontWeight)) : nullptr) {
        values.Weight = weight->Weight;
    } else if (const QVariant host = fromHost(HostFontWeight); host.isValid() && host.toInt() >= 1 && host.toInt() <= 1000) {
        values.Weight = host.toInt();
    }
    if (const auto* family = get(StyleProperty::FontFamily) ? std::get_if<FontFamilyList>(&*get(StyleProperty::FontFamily)) : nullptr) {
        // The style gives a list of families from which an installed one is picked, while the
        // host's family is taken as a single name.
        values.Family = FirstInstalledFamily(family->Families);
    } else if (const QVariant host = fromHost(HostFontFamily); host.isValid()) {
        values.Family = host.toString();
    }
    // Letter spacing and line height come from the style alone; the host is not asked for them.
    if (const auto* spacing = get(StyleProperty::LetterSpacing) ? std::get_if<double>(&*get(StyleProperty::LetterSpacing)) : nullptr) {
        values.LetterSpacing = *spacing;
    }
    if (const auto* height = get(StyleProperty::LineHeight) ? std::get_if<double>(&*get(StyleProperty::LineHeight)) : nullptr) {
        // The flag tells a line height set by the style from one that was not set, which the
        // number alone could not show.
        values.FixedLineHeight = true;
        values.LineHeight = *height;
    }
    if (answer) {
        // An absent value compares unequal, so text is neither elided nor wrapped unless the style
        // says so.
        values.Elided = answer->Get<StyleTextTrimming>(StyleProperty::TextTrimming) == StyleTextTrimming::CharacterEllipsis;
        values.Wrapped = answer->Get<StyleTextWrapping>(StyleProperty::TextWrapping) == StyleTextWrapping::Wrap;
        values.HorizontalAlignment = HorizontalFlag(answer->Get<StyleAlignment>(StyleProperty::TextAlignment), Qt::AlignLeft);
        // Right with a vertical Center gives AlignRight | AlignVCenter, 0x02 | 0x80 = 0x82; with
        // neither set the result is 0.
        values.LayoutAlignment = HorizontalFlag(answer->Get<StyleAlignment>(StyleProperty::HorizontalAlignment), 0)
            | VerticalFlag(answer->Get<StyleAlignment>(StyleProperty::VerticalAlignment));
    }
    return values;
}

const TextStyleQuery::TextValues& TextStyleQuery::Values() const {
    if (!m_valuesRead) {
        // Compute also reads the style answer, so from here on the base query resolves at each
        // change before it calls RequestChanged.
        m_values = Compute();
        m_valuesRead = true;
    }
    return m_values;
}

// The base class calls this once its answer is up to date, so Compute sees the new style.
void TextStyleQuery::RequestChanged() { Refresh(); }

void TextStyleQuery::HostValuesChanged() { Refresh(); }

void TextStyleQuery::Refresh() {
    // Nobody has seen a value yet, so there is nothing to announce and the first read will compute
    // from the current inputs.
    if (!m_valuesRead) {
        return;
    }
    // All the new values are in place before the first signal, so a slot that reads several of
    // them gets a consistent set.
    const TextValues before = std::exchange(m_values, Compute());
    // Only what moved is announced, so a binding runs again only when its value changed.
    if (m_values.Color != before.Color) emit textColorChanged();
    // If the host's size goes from 0 to 14 and the style sets none, the initial size is replaced
    // by 14 and, when they differ, this signal is raised.
    if (m_values.PixelSize != before.PixelSize) emit textPixelSizeChanged();
    if (m_values.Weight != before.Weight) emit textWeightChanged();
    if (m_values.Family != before.Family) emit textFamilyChanged();
    if (m_values.LetterSpacing != before.LetterSpacing) emit textLetterSpacingChanged();
    if (m_values.FixedLineHeight != before.FixedLineHeight) emit textFixedLineHeightChanged();
    if (m_values.LineHeight != before.LineHeight) emit textLineHeightChanged();
    if (m_values.Elided != before.Elided) emit textElidedChanged();
    if (m_values.Wrapped != before.Wrapped) emit textWrappedChanged();
    if (m_values.HorizontalAlignment != before.HorizontalAlignment) emit textHorizontalAlignmentChanged();
    if (m_values.LayoutAlignment != before.LayoutAlignment) emit layoutAlignmentChanged();
}

} // namespace Norv::Vorerev::App
