#pragma once

#include <QMetaType>
#include <QString>

namespace Norv::Vorerev::App::DevTools {

// One demo broker server of the sandbox's asynchronous search. Equal by value over all three
// members; the searchable select shows the server above the name.
struct SandboxBrokerOption {
    QString Name;
    QString Server;
    QString Platform;

    QString SearchSelectTitle() const { return Server; }
    QString SearchSelectSubtitle() const { return Name; }
    // Name, server and platform joined by one blank each.
    QString SearchSelectSearchText() const;
    // "SandboxBrokerOption { Name = .., Server = .., Platform = .., SearchSelectTitle = ..,
    // SearchSelectSubtitle = .., SearchSelectSearchText = .. }"
    QString ToString() const;

    friend bool operator==(const SandboxBrokerOption&, const SandboxBrokerOption&) = default;
};

} // namespace Norv::Vorerev::App::DevTools

Q_DECLARE_METATYPE(Norv::Vorerev::App::DevTools::SandboxBrokerOption)
