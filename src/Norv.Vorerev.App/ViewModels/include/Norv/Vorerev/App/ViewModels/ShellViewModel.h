#pragma once

#include "Norv/Vorerev/App/ViewModels/IScreenSettings.h"
#include "Norv/Vorerev/App/ViewModels/ScreenModelBase.h"
#include "Norv/Vorerev/Auth/ShellSession.h"

#include <QString>

#include <memory>

namespace Norv::Vorerev::App::ViewModels {

// The main screen once signed in. So far it shows who is signed in; the tabs and their models
// join it later.
class ShellViewModel final : public ScreenModelBase {
    Q_OBJECT
    Q_PROPERTY(QObject* Settings READ Settings CONSTANT)
    Q_PROPERTY(QString UserSubjectIdLabel READ UserSubjectIdLabel CONSTANT)
    Q_PROPERTY(QString WalletLongAddress READ WalletLongAddress CONSTANT)
    Q_PROPERTY(QString WalletShortAddress READ WalletShortAddress CONSTANT)
    Q_PROPERTY(QString WalletNanoIdLine READ WalletNanoIdLine CONSTANT)

public:
    // ArgumentNullException("authSession") when absent; settings may be null.
    ShellViewModel(std::shared_ptr<Norv::Vorerev::Auth::ShellSession> authSession,
                   std::shared_ptr<IScreenSettings> settings, QObject* parent = nullptr);

    QObject* Settings() const;
    const std::shared_ptr<Norv::Vorerev::Auth::ShellSession>& Session() const { return m_session; }

    QString UserSubjectIdLabel() const;
    QString WalletLongAddress() const;
    QString WalletShortAddress() const;
    QString WalletNanoIdLine() const;

    static QString ShortenAddress(const QString& text, int head, int tail);
    static bool LooksLikeAddress(const QString& text);

private:
    std::shared_ptr<Norv::Vorerev::Auth::ShellSession> m_session;
    std::shared_ptr<IScreenSettings> m_settings;
};

} // namespace Norv::Vorerev::App::ViewModels
