#include "Norv/Vorerev/App/ViewModels/ScreenTexts.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Vorerev/App/ViewModels/AppVersion.h"

#include <array>
#include <span>

namespace Norv::Vorerev::App::ViewModels::ScreenTexts {

QString LanguageName(const IScreenSettings* settings) {
    if (settings != nullptr && settings->Language() == IScreenSettings::SimplifiedChinese) {
        return QStringLiteral("简体中文");
    }
    return QStringLiteral("English");
}

QString FormatKey(const IScreenSettings& settings, const QString& key, const Norv::Base::FormatArg& argument) {
    const QString text = settings.Translate(key);
    const QByteArray format = text.toUtf8();
    const std::array<Norv::Base::FormatArg, 1> args{argument};
    try {
        return QString::fromStdString(Norv::Base::FormatComposite(
            std::string_view(format.constData(), static_cast<std::size_t>(format.size())),
            std::span<const Norv::Base::FormatArg>(args), settings.Culture()));
    } catch (...) {
        // When formatting throws, the translated text is shown as it stands, placeholders
        // included, so a bad translation doesn't break the screen.
        return text;
    }
}

QString VersionLabel(const IScreenSettings* settings) {
    const QString version = AppVersionString();
    if (settings == nullptr) {
        return QStringLiteral("v") + version;
    }
    const QByteArray utf8 = version.toUtf8();
    return FormatKey(*settings, QStringLiteral("LoginAppVersion"), std::string(utf8.constData(), utf8.size()));
}

QString CopyrightLine(const IScreenSettings* settings, const Norv::Base::ITimeProvider& clock) {
    // This is the UTC year, so around New Year it can differ from the local one.
    const int year = clock.GetUtcNow().Year();
    if (settings == nullptr) {
        return QStringLiteral("© %1 NORV").arg(year);
    }
    return FormatKey(*settings, QStringLiteral("LoginCopyrightLine"), year);
}

} // namespace Norv::Vorerev::App::ViewModels::ScreenTexts
