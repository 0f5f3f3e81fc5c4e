#pragma once

#include "Norv/Vorerev/Core/EnumNames.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>

// The modal alert and the session-ended notice: requests, results and the services that
// show them without knowing any window.
namespace Norv::Vorerev::App::ViewModels::Dialogs {

enum class ModalAlertKind : int { NeedsAttention = 0, RequiredAccountDisconnected = 1, ResidualPositions = 2,
                                  EndWithOpenLegs = 3 };
constexpr auto NameTable(ModalAlertKind) {
    return Core::MakeEnumNames<ModalAlertKind>({{ModalAlertKind::NeedsAttention, "NeedsAttention"},
        {ModalAlertKind::RequiredAccountDisconnected, "RequiredAccountDisconnected"},
        {ModalAlertKind::ResidualPositions, "ResidualPositions"},
        {ModalAlertKind::EndWithOpenLegs, "EndWithOpenLegs"}});
}

enum class ModalAlertResult : int { Primary = 0, Secondary = 1 };
constexpr auto NameTable(ModalAlertResult) {
    return Core::MakeEnumNames<ModalAlertResult>(
        {{ModalAlertResult::Primary, "Primary"}, {ModalAlertResult::Secondary, "Secondary"}});
}

struct ModalAlertRequest {
    QString Title;
    QString Body;
    QString PrimaryLabel;
    // None for a single-choice alert.
    std::optional<QString> SecondaryLabel;
    ModalAlertKind Kind = ModalAlertKind::NeedsAttention;

    bool operator==(const ModalAlertRequest&) const = default;
    QString ToString() const;
};

struct SessionEndedRequest {
    QString Title;
    QString Body;
    QString ContinueLabel;

    bool operator==(const SessionEndedRequest&) const = default;
    QString ToString() const;
};

// The message of a two-choice alert that has no window to show it in.
inline constexpr const char* NoOwnerTwoChoiceMessage =
    "A two-choice blocking modal cannot be presented (no owner window); refusing to auto-decide a "
    "destructive action.";

class IModalAlertService {
public:
    virtual ~IModalAlertService() = default;

    // For UI-thread callers: never blocks the event loop. The token is looked at once, on entry.
    virtual QCoro::Task<ModalAlertResult> ShowAsync(ModalAlertRequest request, std::stop_token token) = 0;
    // For worker threads only (asserted): blocks the calling thread until the user answers.
    virtual ModalAlertResult Show(const ModalAlertRequest& request, std::stop_token token) = 0;
};

class ISessionEndedDialogService {
public:
    virtual ~ISessionEndedDialogService() = default;

    virtual QCoro::Task<void> ShowAsync(SessionEndedRequest request) = 0;
    // For worker threads only (asserted).
    virtual void Show(const SessionEndedRequest& request) = 0;
};

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
