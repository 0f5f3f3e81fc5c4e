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
};

} // namespace Norv::Vorerev::App
