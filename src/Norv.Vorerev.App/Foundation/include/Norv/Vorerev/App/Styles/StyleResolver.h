#pragma once

#include "Norv/Vorerev/App/Styles/IThemeKeySource.h"
#include "Norv/Vorerev/App/Styles/StyleSheets.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Norv::Vorerev::App {

// One element as a selector sees it: its type as it presents itself for styling ("Button",
// "TextBlock", "MaterialIcon"), its classes and its states.
struct StyleElementState {
    QString Type;
    QStringList Classes;
    PseudoClasses States = 0;
};

// What to resolve: the element itself, or the named part of its template ("Border#Background",
// "ContentPresenter"). Ancestors (nearest first) let rows such as "Button.btnSm:pointerover
// TextBlock" reach a text inside a button.
struct StyleRequest {
    StyleElementState Element;
    QString TemplatePart;
    std::vector<StyleElementState> Ancestors;
};

// Where a value came from: the sheet's place in the list (0 Surfaces ... 4 Typography) and the
// row's number in its sheet, counted from 1.
struct StyleOrigin {
    int Sheet = 0;
    int Row = 0;
    bool operator==(const StyleOrigin&) const = default;
};

// The winning value of each property that some matching row gives, and the winning transition
// list. A property no row gives is left to the component's own default.
class ResolvedStyle {
public:
    const std::optional<StyleValue>& Value(StyleProperty property) const {
        return m_values[static_cast<std::size_t>(property)];
    }
    template<class T>
    std::optional<T> Get(StyleProperty property) const {
        const auto& value = Value(property);
        if (value && std::holds_alternative<T>(*value)) {
            return std::get<T>(*value);
        }
        return std::nullopt;
    }
    std::optional<StyleOrigin> Origin(StyleProperty property) const {
        return m_origins[static_cast<std::size_t>(property)];
    }
    const StyleTransitionList& Transitions() const { return m_transitions; }
    // The animation time of a change of the property; 0 when the winning list does not name it.
    int DurationMs(StyleProperty property) const { return m_transitions.DurationMs(property); }

private:
    friend class StyleResolver;
    std::array<std::optional<StyleValue>, StylePropertyCount> m_values;
    std::array<std::optional<StyleOrigin>, StylePropertyCount> m_origins;
    StyleTransitionList m_transitions;
};

// Resolves style requests against the sheets by their precedence: a row whose selector holds a
// class or a pseudo-class outranks a row that matches by type alone; at equal standing the later
// row, or the row of a later sheet, wins. A theme key is read in the requested variant; a key
// that gives nothing (undefined, or a value the property cannot take) leaves the property to the
// next matching row. Answers are memoised per request and variant. UI thread only.
class StyleResolver {
public:
    explicit StyleResolver(std::shared_ptr<const IThemeKeySource> theme,
        const std::vector<StyleSheet>& sheets = StyleSheets::All());

    std::shared_ptr<const ResolvedStyle> Resolve(const StyleRequest& request, ThemeVariant variant);

    std::size_t CachedCount() const { return static_cast<std::size_t>(m_cache.size()); }
    void ClearCache() { m_cache.clear(); }

private:
    struct IndexedRow {
        const StyleRow* Row = nullptr;
        StyleOrigin Origin;
        bool ClassStanding = false;
    };

    std::shared_ptr<const ResolvedStyle> Compute(const StyleRequest& request, ThemeVariant variant) const;
    bool Matches(const IndexedRow& row, const StyleRequest& request) const;
    std::optional<StyleValue> ValueOf(const StyleSetter& setter, ThemeVariant variant) const;

    std::shared_ptr<const IThemeKeySource> m_theme;
    // Rows by the type of element their setters act on, most precedent first.
    QHash<QString, std::vector<IndexedRow>> m_rowsByTarget;
    QHash<QString, std::shared_ptr<const ResolvedStyle>> m_cache;
    QString m_keyBuffer;
};

} // namespace Norv::Vorerev::App
