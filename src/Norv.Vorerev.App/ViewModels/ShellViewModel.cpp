#include "Norv/Vorerev/App/ViewModels/ShellViewModel.h"

#include "Norv/Base/Exceptions.h"

namespace Norv::Vorerev::App::ViewModels {

ShellViewModel::ShellViewModel(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> authSession,
                               std::shared_ptr<IScreenSettings> settings, QObject* parent)
    : ScreenModelBase(parent), m_session(std::move(authSession)), m_settings(std::move(settings)) {
    if (!m_session) {
        throw Norv::Base::ArgumentNullException("authSession");
    }
}

QObject* ShellViewModel::Settings() const {
    return m_settings ? m_settings->SettingsObject() : nullptr;
}

QString ShellViewModel::ShortenAddress(const QString& text, int head, int tail) {
    if (text.trimmed().isEmpty() || text.size() <= head + tail + 3) {
        return text;
    }
    return text.left(head) + QStringLiteral("...") + text.right(tail);
}

bool ShellViewModel::LooksLikeAddress(const QString& text) {
    return text.size() >= 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')) &&
           text.size() > 13;
}

QString ShellViewModel::UserSubjectIdLabel() const {
    return QString::fromStdString(m_session->Bootstrap().UserId);
}

QString ShellViewModel::WalletLongAddress() const {
    return ShortenAddress(QString::fromStdString(m_session->Bootstrap().WalletAddress), 12, 4);
}

QString ShellViewModel::WalletShortAddress() const {
    const QString display = QString::fromStdString(m_session->Bootstrap().DisplayName);
    if (!display.trimmed().isEmpty()) {
        return LooksLikeAddress(display) ? ShortenAddress(display, 6, 4) : display;
    }
    return ShortenAddress(QString::fromStdString(m_session->Bootstrap().WalletAddress), 6, 4);
}

QString ShellViewModel::WalletNanoIdLine() const {
    const QString id = UserSubjectIdLabel();
    return id.trimmed().isEmpty() ? QString() : QStringLiteral("id · ") + id;
}

} // namespace Norv::Vorerev::App::ViewModels
