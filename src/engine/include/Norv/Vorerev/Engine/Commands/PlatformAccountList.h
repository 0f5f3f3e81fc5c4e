#pragma once

#include "Norv/Vorerev/Platforms/Abstractions/IPlatformApi.h"

#include <memory>
#include <vector>

namespace Norv::Vorerev::Engine {

// The platform objects of an instance's accounts. Requests compare this list by identity.
using PlatformAccountList =
    std::shared_ptr<const std::vector<std::shared_ptr<Platforms::Abstractions::IPlatformApi>>>;

} // namespace Norv::Vorerev::Engine
