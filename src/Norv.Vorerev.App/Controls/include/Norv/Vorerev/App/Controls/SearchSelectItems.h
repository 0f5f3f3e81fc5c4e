#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace Norv::Vorerev::App::Controls {

// How the searchable select reads its items, which arrive as QVariants: a string is its own
// title and search text; a QObject that implements ISearchSelectItem gives its texts; a value
// record registered once with Register<T>() gives them through its own members; anything
// else is its QVariant::toString. Items compare by identity (QObjects), by the record's
// operator== (registered records) or by QVariant equality (strings and other values).
class SearchSelectItems {
public:
    struct RecordTraits {
        std::function<QString(const QVariant&)> Title;
        std::function<QString(const QVariant&)> Subtitle;
        std::function<QString(const QVariant&)> SearchText;
        std::function<bool(const QVariant&, const QVariant&)> Equals;
    };

    // T has SearchSelectTitle(), SearchSelectSubtitle(), SearchSelectSearchText() and
    // operator==. Registering again replaces the traits; safe from any thread.
    template<class T>
    static void Register() {
        RecordTraits traits;
        traits.Title = [](const QVariant& item) { return Unwrap<T>(item).SearchSelectTitle(); };
        traits.Subtitle = [](const QVariant& item) { return Unwrap<T>(item).SearchSelectSubtitle(); };
        traits.SearchText = [](const QVariant& item) { return Unwrap<T>(item).SearchSelectSearchText(); };
        traits.Equals = [](const QVariant& a, const QVariant& b) {
            return a.metaType() == b.metaType() && Unwrap<T>(a) == Unwrap<T>(b);
        };
        RegisterTraits(QMetaType::fromType<T>(), std::move(traits));
    }

    // An absent item (null QVariant) has no title, which counts as the empty string.
    static QString Title(const QVariant& item);
    // Absent (nullopt) for items that give no texts of their own.
    static std::optional<QString> Subtitle(const QVariant& item);
    static QString SearchText(const QVariant& item);
    // True for the same object or, for the selected item's own equality, an equal value.
    static bool Matches(const QVariant& selected, const QVariant& item);
    // QML hands JavaScript values over wrapped; this gives the plain value (and null for
    // undefined and null).
    static QVariant Normalize(const QVariant& item);

private:
    template<class T>
    static const T& Unwrap(const QVariant& item) {
        return *static_cast<const T*>(item.constData());
    }
    static void RegisterTraits(QMetaType type, RecordTraits traits);
    static std::optional<RecordTraits> TraitsOf(QMetaType type);
};

} // namespace Norv::Vorerev::App::Controls
