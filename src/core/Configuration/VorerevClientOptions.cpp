/*
 * Builds the text form of the client options through a RecordPrinter chain. The values go in as
 * they stand, with no masking here, so a secret added to the chain would be passed on too.
 */
#include "Norv/Vorerev/Core/Configuration/VorerevClientOptions.h"

#include "Norv/Vorerev/Core/RecordPrinter.h"

namespace Norv::Vorerev::Core::Configuration {

std::string VorerevClientOptions::ToString() const {
    return RecordPrinter("VorerevClientOptions")
        .Add("AuthBaseUri", AuthBaseUri)
        .Add("WebSocketUri", WebSocketUri)
        .Add("DeviceAuthUri", DeviceAuthUri)
        .Add("BrowserCallbackUri", BrowserCallbackUri)
        .Add("ClientName", ClientName)
        .Add("CurrentVersion", CurrentVersion)
        .Finish();
}

} // namespace Norv::Vorerev::Core::Configuration
