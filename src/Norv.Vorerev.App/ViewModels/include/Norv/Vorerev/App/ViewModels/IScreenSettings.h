#pragma once

#include "Norv/Base/Subscription.h"
#include "Norv/Vorerev/App/ITranslator.h"

#include <QObject>

#include <functional>

namespace Norv::Vorerev::App::ViewModels {

// What the start-up and sign-in screens read of the settings object: texts, culture, the
// current language and its changes, and the object itself for the markup's menus.
class IScreenSettings : public ITranslator {
public:
    static constexpr int English = 0;
    static constexpr int SimplifiedChinese = 1;

    // 0 English, 1 Simplified Chinese.
    virtual int Language() const = 0;
    // The handler runs after every language switch, on the thread that switched (the UI thread).
    virtual Norv::Base::Subscription SubscribeLanguageChanged(std::function<void()> handler) = 0;
    // What the markup binds as Settings; may be null.
    virtual QObject* SettingsObject() const = 0;
};

} // namespace Norv::Vorerev::App::ViewModels
