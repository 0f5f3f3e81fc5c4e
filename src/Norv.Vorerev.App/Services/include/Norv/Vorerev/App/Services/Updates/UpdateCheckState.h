#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <QObject>
#include <QtGlobal>

namespace Norv::Vorerev::App::Services::Updates {
Q_NAMESPACE

// The sign-in screen's update prompt: none, an update worth installing, or one the user must install.
enum class UpdateCheckState : qint32 { None = 0, Recommended = 1, Required = 2 };
Q_ENUM_NS(UpdateCheckState)

constexpr auto NameTable(UpdateCheckState) {
    return Core::MakeEnumNames<UpdateCheckState>({{UpdateCheckState::None, "None"},
        {UpdateCheckState::Recommended, "Recommended"}, {UpdateCheckState::Required, "Required"}});
}

} // namespace Norv::Vorerev::App::Services::Updates
