#pragma once

#include "Norv/Vorerev/App/Services/Updates/SemanticVersion.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateRelease.h"

#include <optional>
#include <string_view>
#include <vector>

namespace Norv::Vorerev::App::Services::Updates {

// The release feed: one JSON document.
//   { "releases": [ { "version": "1.4.0",
//                     "full": { "url": "https://...", "size": 123456, "sha256": "<64 hex>" },
//                     "incremental": [ { "version": "1.3.1", "size": 2345 } ] } ] }
// "incremental" is optional; each of its packages is named by the version it leads to.
struct UpdateFeed {
    struct Release {
        SemanticVersion Version;
        FullPackage Full;
        std::vector<IncrementalPackage> Incremental;
    };

    std::vector<Release> Releases;

    // Norv::Base::FormatException for anything but that shape: a bad version, a size that is
    // not a positive whole number, a digest that is not 64 hexadecimal digits, or a package
    // address that is not https (or http to this machine).
    static UpdateFeed Parse(std::string_view json);

    // The newest release above the running version, with the incremental packages after the
    // running version up to it; none when nothing is newer.
    std::optional<UpdateRelease> NewestAbove(const SemanticVersion& running) const;
};

} // namespace Norv::Vorerev::App::Services::Updates
