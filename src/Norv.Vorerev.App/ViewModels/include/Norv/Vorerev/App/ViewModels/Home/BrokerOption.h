#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/Platforms/Abstractions/BrokerInfo.h"
#endif

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace Norv::Vorerev::App::ViewModels::Home {

// One broker server offered by the bind-account dialog's search. Equal by value over the five
// stored members, the address list by identity (the same list object).
struct BrokerOption {
    QString Name;
    QString Server;
    QString Platform;
    QString Address;
    std::shared_ptr<const std::vector<std::string>> Addresses;

    static BrokerOption FromBrokerInfo(const Platforms::Abstractions::BrokerInfo& info);

    // The addresses to connect to: Addresses when it has any, else Address when not blank;
    // blanks dropped, the rest trimmed, duplicates (ignoring case) removed.
    std::vector<std::string> AddressList() const;

    // What the searchable select shows and matches.
    QString SearchSelectTitle() const { return Server; }
    QString SearchSelectSubtitle() const { return Name; }
    QString SearchSelectSearchText() const;
    QString ToString() const { return Server; }

    friend bool operator==(const BrokerOption&, const BrokerOption&) = default;
};

} // namespace Norv::Vorerev::App::ViewModels::Home

Q_DECLARE_METATYPE(Norv::Vorerev::App::ViewModels::Home::BrokerOption)
