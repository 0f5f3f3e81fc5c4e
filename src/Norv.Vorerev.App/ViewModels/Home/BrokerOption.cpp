/*
 * Builds a broker choice from platform broker data and works out which server addresses belong to
 * it. Those addresses also go into the text that a search is matched against, so an option can be
 * found by address.
 */
#include "Norv/Vorerev/App/ViewModels/Home/BrokerOption.h"

#include "Norv/Vorerev/App/Services/Accounts/BrokerServerAddressBook.h"

namespace Norv::Vorerev::App::ViewModels::Home {

using Services::BrokerServerAddressBook;

BrokerOption BrokerOption::FromBrokerInfo(const Platforms::Abstractions::BrokerInfo& info) {
    BrokerOption option;
    option.Name = QString::fromStdString(info.Name);
    option.Server = QString::fromStdString(info.Server);
    option.Platform = QString::fromStdString(info.Platform);
    option.Address = QString::fromStdString(info.Address);
    option.Addresses = info.Addresses;
    return option;
}

std::vector<std::string> BrokerOption::AddressList() const {
    // The address list wins whenever it has entries. The single address is a fallback, and a blank
    // one gives an empty list instead of one blank entry.
    if (Addresses && !Addresses->empty()) return BrokerServerAddressBook::Normalize(std::span<const std::string>(*Addresses));
    const std::string single = Address.toStdString();
    if (Address.trimmed().isEmpty()) return {};
    return BrokerServerAddressBook::Normalize(std::span<const std::string>(&single, 1));
}

QString BrokerOption::SearchSelectSearchText() const {
    QStringList parts{Server, Name, Platform};
    for (const std::string& address : AddressList()) parts.append(QString::fromStdString(address));
    return parts.join(QLatin1Char(' '));
}

} // namespace Norv::Vorerev::App::ViewModels::Home
