/*
 * Builds the text form of the update records by passing each field with its label to
 * RecordPrinter, and supplies the shared empty snapshot. The labels are written by hand, so a
 * field added to a record shows up only once it is added here too.
 */
#include "Norv/Vorerev/App/Services/Updates/AppUpdateInfo.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifierSnapshot.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateRelease.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::App::Services::Updates {

using Core::RecordPrinter;

std::string AppUpdateInfo::ToString() const {
    return RecordPrinter("AppUpdateInfo").Add("TargetVersion", TargetVersion).Add("ReleaseNotes", ReleaseNotes)
        .Add("PackageSize", PackageSize)
        .Finish();
}

const UpdateNotifierSnapshot& UpdateNotifierSnapshot::Empty() {
    // Created once, on the first call, even when several threads arrive together. The reference
    // stays valid until static objects are destroyed at exit; UpdateNotifier::Dismiss copies from
    // it.
    static const UpdateNotifierSnapshot empty{};
    return empty;
}

std::string UpdateNotifierSnapshot::ToString() const {
    return RecordPrinter("UpdateNotifierSnapshot")
        .Add("State", State)
        .Add("CurrentVersion", CurrentVersion)
        .Add("LatestVersion", LatestVersion)
        .Add("DownloadUrl", DownloadUrl)
        .Add("ReleaseNotes", ReleaseNotes)
        .Add("PackageSize", PackageSize)
        .Finish();
}

std::string FullPackage::ToString() const {
    return RecordPrinter("FullPackage").Add("Url", Url).Add("Size", Size).Add("Sha256", Sha256).Finish();
}

std::string IncrementalPackage::ToString() const {
    return RecordPrinter("IncrementalPackage").Add("Version", Version).Add("Size", Size).Finish();
}

std::string UpdateRelease::ToString() const {
    return RecordPrinter("UpdateRelease")
        .Add("Version", Version)
        .Add("Full", Full)
        .Add("IncrementalToTarget", IncrementalToTarget)
        .Finish();
}

} // namespace Norv::Vorerev::App::Services::Updates
