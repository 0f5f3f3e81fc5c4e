/*
 * Finds the style values that apply to one element. The constructor files the rows of the given
 * sheets under the type they target and sorts each list from strongest to weakest. Resolve builds
 * a text key from the request and answers from m_cache; on a miss, Compute walks the sorted list,
 * lets Matches test each row and ValueOf turn each setter into a value, and the result is cached.
 * Calls share m_keyBuffer and m_cache without a lock, so they must not overlap.
 */
#include "Norv/Vorerev/App/Styles/StyleResolver.h"

#include "Norv/Base/Exceptions.h"

#include <algorithm>

namespace Norv::Vorerev::App {
namespace {

// The element may have more states and classes than the selector asks for, but not fewer. With
// selector states 3 and element states 5, 3 & 5 is 1, not 3, so there is no match.
bool HeadMatches(const StyleSelector& selector, const StyleElementState& element) {
    if (selector.ElementType != element.Type || (selector.States & element.States) != selector.States) {
        return false;
    }
    return std::all_of(selector.Classes.cbegin(), selector.Classes.cend(),
        [&](const QString& name) { return element.Classes.contains(name); });
}

void AppendElementKey(QString& key, const StyleElementState& element) {
    key += element.Type;
    for (const auto& name : element.Classes) {
        key += u'.';
        key += name;
    }
    key += u':';
    // States are written as two characters of six bits each: 70 gives '6' (70 % 64) and then '1'
    // (70 / 64).
    key += QChar(u'0' + element.States % 64);
    key += QChar(u'0' + element.States / 64);
}

} // namespace

StyleResolver::StyleResolver(std::shared_ptr<const IThemeKeySource> theme, const std::vector<StyleSheet>& sheets)
    : m_theme(Base::Required(std::move(theme), "theme")) {
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        const auto& rows = sheets[s].Rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            // Keeps a pointer into the caller's sheets, so they must outlive the resolver and stay
            // unchanged. The sheet number counts from 0, the row number from 1.
            m_rowsByTarget[row.Selector.TargetType()].push_back(IndexedRow{
                &row, StyleOrigin{static_cast<int>(s), static_cast<int>(r) + 1}, row.Selector.HasClassStanding()});
        }
    }
    for (auto& list : m_rowsByTarget) {
        // Class standing first, then the later row; the first row that gives a value wins.
        std::stable_sort(list.begin(), list.end(), [](const IndexedRow& a, const IndexedRow& b) {
            if (a.ClassStanding != b.ClassStanding) {
                return a.ClassStanding;
            }
            return a.Origin.Sheet != b.Origin.Sheet ? a.Origin.Sheet > b.Origin.Sheet : a.Origin.Row > b.Origin.Row;
        });
    }
}

// The key must hold every part of the request that Matches reads, or two different requests would
// share one cached style. A dark Button in state 1 with no template part inside a plain Panel
// gives "DButton:10/<Panel:00".
std::shared_ptr<const ResolvedStyle> StyleResolver::Resolve(const StyleRequest& request, ThemeVariant variant) {
    m_keyBuffer.clear();
    m_keyBuffer += variant == ThemeVariant::Dark ? u'D' : u'L';
    AppendElementKey(m_keyBuffer, request.Element);
    m_keyBuffer += u'/';
    m_keyBuffer += request.TemplatePart;
    for (const auto& ancestor : request.Ancestors) {
        m_keyBuffer += u'<';
        AppendElementKey(m_keyBuffer, ancestor);
    }
    if (const auto found = m_cache.constFind(m_keyBuffer); found != m_cache.cend()) {
        return found.value();
    }
    auto resolved = Compute(request, variant);
    m_cache.insert(m_keyBuffer, resolved);
    return resolved;
}

// The descendant's type is not tested here, because Compute has already picked the list by it.
bool StyleResolver::Matches(const IndexedRow& row, const StyleRequest& request) const {
    const auto& selector = row.Row->Selector;
    if (selector.TemplatePart != request.TemplatePart) {
        return false;
    }
    if (selector.DescendantType.isEmpty()) {
        return HeadMatches(selector, request.Element);
    }
    // The element is the descendant; some element around it must match the head.
    return std::any_of(request.Ancestors.cbegin(), request.Ancestors.cend(),
        [&](const StyleElementState& ancestor) { return HeadMatches(selector, ancestor); });
}

// A literal is returned unchecked; a theme value must also fit the property. An empty result tells
// Compute to keep looking.
std::optional<StyleValue> StyleResolver::ValueOf(const StyleSetter& setter, ThemeVariant variant) const {
    if (const auto* literal = std::get_if<StyleValue>(&setter.Value)) {
        return *literal;
    }
    auto value = m_theme->ValueOf(std::get<ThemeKeyRef>(setter.Value).Key, variant);
    if (value && !StyleValueFits(setter.Property, *value)) {
        return std::nullopt;
    }
    return value;
}

std::shared_ptr<const ResolvedStyle> StyleResolver::Compute(const StyleRequest& request, ThemeVariant variant) const {
    auto resolved = std::make_shared<ResolvedStyle>();
    // Part rows are filed under their control's type, descendant rows under the descendant's.
    const auto rows = m_rowsByTarget.constFind(request.Element.Type);
    if (rows == m_rowsByTarget.cend()) {
        // An element type with no rows gets an empty style, not null, and Resolve caches that too.
        return resolved;
    }
    // Counts the properties still without a value; at zero no later row can add anything, so the
    // walk stops.
    std::size_t open = StylePropertyCount;
    for (const auto& row : rows.value()) {
        if (open == 0) {
            break;
        }
        if (!Matches(row, request)) {
            continue;
        }
        // Within a row a later setter of the same property replaces an earlier one.
        for (auto setter = row.Row->Setters.crbegin(); setter != row.Row->Setters.crend(); ++setter) {
            const auto index = static_cast<std::size_t>(setter->Property);
            if (resolved->m_values[index]) {
                continue;
            }
            // A setter that yields nothing leaves its slot open, so an earlier setter in the row
            // or a weaker row can still fill it.
            if (auto value = ValueOf(*setter, variant)) {
                resolved->m_values[index] = std::move(value);
                resolved->m_origins[index] = row.Origin;
                --open;
            }
        }
    }
    if (auto list = resolved->Get<StyleTransitionList>(StyleProperty::Transitions)) {
        resolved->m_transitions = std::move(*list);
    }
    return resolved;
}

} // namespace Norv::Vorerev::App
