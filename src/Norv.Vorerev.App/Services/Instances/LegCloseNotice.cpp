/*
 * Turns the outcome of closing one leg into what the user interface needs: a translated text, a
 * status kind, and the flags that ask for a reload or say the leg is gone. NoticeOfLegClose picks
 * the branch and the translation key, and Say fills in the text. Nothing is read or stored here,
 * so the result depends only on the arguments.
 */
#include "Norv/Vorerev/App/Services/Instances/LegCloseNotice.h"

#include "Norv/Base/CompositeFormat.h"
#include "Norv/Base/Exceptions.h"

#include <array>
#include <span>
#include <string>

namespace Norv::Vorerev::App::Services {

namespace {

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Each key gets the same three arguments in the order account, ticket, message; the message is
// empty where the branch has none. If the translated format is malformed, the unformatted text is
// returned, so a bad translation still yields a notice.
QString Say(const ITranslator& translator, const char* key, const QString& account, const QString& ticket,
            const std::string& message) {
    const QString text = translator.Translate(QString::fromLatin1(key));
    const std::string format = ToUtf8(text);
    // An order is named by its account and ticket: the other broker may hold the same ticket.
    const std::array<Norv::Base::FormatArg, 3> args{Norv::Base::FormatArg(ToUtf8(account)),
                                                    Norv::Base::FormatArg(ToUtf8(ticket)),
                                                    Norv::Base::FormatArg(message)};
    try {
        const std::string said = Norv::Base::FormatComposite(
            format, std::span<const Norv::Base::FormatArg>(args.data(), args.size()), translator.Culture());
        return QString::fromUtf8(said.data(), static_cast<qsizetype>(said.size()));
    } catch (const Norv::Base::FormatException&) {
        return text;
    }
}

} // namespace

// Status is looked at only when What is Result. Fields that a branch does not set keep the
// defaults of LegCloseNotice.
LegCloseNotice NoticeOfLegClose(const LegCloseOutcome& outcome, const QString& account, const QString& ticket,
                                const ITranslator& translator) {
    using Platforms::Abstractions::CloseOrderStatus;
    LegCloseNotice notice;
    if (outcome.What == LegCloseOutcome::Kind::NoPlatform) {
        notice.Text = Say(translator, "ToastPtCloseNoApiFmt", account, ticket, {});
    } else if (outcome.What == LegCloseOutcome::Kind::Result && outcome.Status == CloseOrderStatus::PartiallyClosed) {
        // The ticket stays open with the rest of its volume, and so does its row.
        notice.Text = Say(translator, "ToastPtClosePartialFmt", account, ticket, {});
        notice.Reload = true;
    } else if (outcome.What == LegCloseOutcome::Kind::Result && outcome.Status == CloseOrderStatus::Closed) {
        notice.Kind = StatusKind::Success;
        notice.Text = Say(translator, "ToastPtCloseSubmittedFmt", account, ticket, {});
        // Taken from the outcome and not assumed from the Closed status, so a reported close alone
        // does not mark the leg as gone.
        notice.LegGone = outcome.GoneAtBroker;
        notice.Reload = true;
    } else if (outcome.What == LegCloseOutcome::Kind::Result && outcome.Status == CloseOrderStatus::OrderNotFound) {
        // Worded as a rejection, yet the list is reloaded, because a ticket the broker does not
        // find means the shown row may be out of date.
        notice.Text = Say(translator, "ToastPtCloseRejectedFmt", account, ticket, outcome.Message);
        notice.LegGone = outcome.GoneAtBroker;
        notice.Reload = true;
    } else {
        // Takes the remaining statuses and outcome kinds. No reload is asked for, and the
        // outcome's message tells the reason.
        notice.Text = Say(translator, "ToastPtCloseRejectedFmt", account, ticket, outcome.Message);
    }
    return notice;
}

} // namespace Norv::Vorerev::App::Services
