#pragma once

#include "Norv/Base/Exceptions.h"

#include <optional>
#include <string>
#include <string_view>

namespace Norv::Vorerev::Engine::Deciders::Detail {

inline constexpr std::string_view ValidatorShouldHaveRejected = "ConfigValidator should have rejected this.";

// A nested configuration record the deciders read. It is absent only in a configuration the
// validator refuses, so its absence is a programming error here.
template<class T>
const T& Require(const std::optional<T>& value, std::string_view path) {
    if (!value) {
        throw Norv::Base::InvalidOperationException(std::string(path) + " is absent. " +
                                                    std::string(ValidatorShouldHaveRejected));
    }
    return *value;
}

} // namespace Norv::Vorerev::Engine::Deciders::Detail
