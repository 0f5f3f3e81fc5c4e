#pragma once

#include "Norv/Base/Culture.h"

#include <QString>

namespace Norv::Vorerev::App {

// Text lookup in the current language; the settings object implements it.
class ITranslator {
public:
    virtual ~ITranslator() = default;

    // The key's text with "{appName}" filled in; a missing key gives the key itself.
    virtual QString Translate(const QString& key) const = 0;
    // The formatting culture of the current language.
    virtual const Norv::Base::Culture& Culture() const = 0;
    // The display name of a strategy type code; a code without one comes back unchanged.
    virtual QString TranslateStrategyTypeName(const QString& code) const { return code; }
};

} // namespace Norv::Vorerev::App
