#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Theme/ThemeDictionary.h"
#include "Norv/Vorerev/App/Theme/ThemeValue.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace Norv::Vorerev::App {

// One key of the merged theme: its value per variant (the same for tokens and motion).
struct ThemeResource {
    QString Key;
    QString Dictionary;
    bool Themed = false;
    ThemeValue Light;
    ThemeValue Dark;

    // The Dark value for Dark, the Light value otherwise.
    const ThemeValue& Value(ThemeVariant variant) const { return variant == ThemeVariant::Dark ? Dark : Light; }
};

// The application's theme: the merged dictionaries Styles/Tokens, Styles/Motion,
// Styles/Colors and Styles/Materials, read-only once loaded. Colours and curves are values,
// so one key gives equal values on every lookup; a theme switch only changes which variant
// answers.
class ThemeResources {
public:
    // Loads the dictionaries in merge order. A key that occurs twice (within one dictionary
    // or across them), or a themed file whose Light and Dark keys differ, throws
    // InvalidOperationException naming the key.
    explicit ThemeResources(const std::vector<ThemeDictionary>& merged);

    // The four standard dictionaries, in merge order.
    static std::vector<ThemeDictionary> StandardDictionaries();
    // Loaded once from StandardDictionaries(); safe to read from any thread.
    static const ThemeResources& Standard();

    // Every key in definition order (merge order, then each file's order).
    const std::vector<ThemeResource>& Resources() const noexcept { return m_resources; }
    // Nothing for a key no dictionary defines; never an error.
    const ThemeResource* Find(QStringView key) const;
    std::optional<ThemeValue> Lookup(QStringView key, ThemeVariant variant) const;

private:
    std::vector<ThemeResource> m_resources;
    QHash<QString, int> m_index;
};

} // namespace Norv::Vorerev::App
