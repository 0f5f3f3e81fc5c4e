#pragma once

#include <QString>

namespace Norv::Vorerev::App::ViewModels::Dialogs {

// One mailbox as a person types it: a bare address ("a@b.example") or a display name with the
// address in angle brackets ("Ann <a@b.example>", "\"Doe, Ann\" <a@b.example>"). The local part
// is a dot-atom or a quoted string, the domain a dot-atom or a bracketed literal; letters beyond
// ASCII count as atom characters. Lists, comments and stray text around the address are refused.
class EmailAddress {
public:
    // Surrounding white space is ignored; an empty text is not an address.
    static bool IsValid(const QString& text);
};

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
