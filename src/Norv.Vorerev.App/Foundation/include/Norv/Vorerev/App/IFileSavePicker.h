#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace Norv::Vorerev::App {

struct FileSavePickerRequest {
    QString Title;
    QString SuggestedFileName;
    QString DefaultSuffix;  // "zip"
    QString FilterName;     // "ZIP archive"
    QString FilterPattern;  // "*.zip"

    bool operator==(const FileSavePickerRequest&) const = default;
};

// Asks the user where to save a file; none when the user cancels.
class IFileSavePicker {
public:
    virtual ~IFileSavePicker() = default;
    virtual QCoro::Task<std::optional<QString>> PickAsync(FileSavePickerRequest request) = 0;
};

} // namespace Norv::Vorerev::App
