/*
 * Decides whether a text is one mail address, either bare or as a display name followed by the
 * address in angle brackets. IsValid picks the form by the last character, splits off the name
 * where there is one, and leaves the address to IsAddrSpec. That in turn checks the part before
 * the '@' as a dot-atom or quoted string, and the domain as a dot-atom or bracketed literal.
 */
#include "Norv/Vorerev/App/ViewModels/Dialogs/EmailAddress.h"

namespace Norv::Vorerev::App::ViewModels::Dialogs {

namespace {

bool IsAtomChar(QChar c) {
    // Beyond ASCII, printable characters other than spaces are accepted, which lets international
    // addresses through.
    if (c.unicode() >= 0x80) {
        return !c.isSpace() && c.isPrint();
    }
    if (c.isLetterOrNumber()) {
        return true;
    }
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// atom *("." atom)
bool IsDotAtom(QStringView text) {
    if (text.isEmpty()) {
        return false;
    }
    bool previousDot = true; // no leading dot
    for (const QChar c : text) {
        if (c == u'.') {
            if (previousDot) {
                return false;
            }
            previousDot = true;
        } else if (IsAtomChar(c)) {
            previousDot = false;
        } else {
            return false;
        }
    }
    return !previousDot; // no trailing dot
}

// Length of the quoted string that starts at `from` (a '"'), or -1 when it does not end.
qsizetype QuotedLength(QStringView text, qsizetype from) {
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\') {
            // Skips the escaped character, so \" does not close the string. A backslash at the
            // very end runs past the text and gives -1.
            ++i;
        } else if (c == u'"') {
            return i - from + 1;
        } else if (c == u'\r' || c == u'\n') {
            return -1;
        }
    }
    return -1;
}

bool IsQuotedString(QStringView text) {
    return text.size() >= 2 && text.front() == u'"' && QuotedLength(text, 0) == text.size();
}

bool IsDomainLiteral(QStringView text) {
    if (text.size() < 3 || text.front() != u'[' || text.back() != u']') {
        return false;
    }
    for (const QChar c : text.mid(1, text.size() - 2)) {
        if (c == u'[' || c == u']' || c == u'\\' || c.isSpace()) {
            return false;
        }
    }
    return true;
}

bool IsAddrSpec(QStringView text) {
    qsizetype at = -1;
    if (!text.isEmpty() && text.front() == u'"') {
        // The length doubles as the index after the closing quote: for "a"@b it is 3, where the
        // '@' must stand.
        const qsizetype quoted = QuotedLength(text, 0);
        if (quoted < 0 || quoted >= text.size() || text[quoted] != u'@') {
            return false;
        }
        at = quoted;
    } else {
        at = text.indexOf(u'@');
        // An index of 0 means an empty local part, -1 no '@' at all. A second '@' lands in the
        // domain, which both domain forms' checks must then accept.
        if (at <= 0 || !IsDotAtom(text.first(at))) {
            return false;
        }
    }
    const QStringView domain = text.sliced(at + 1);
    return IsDotAtom(domain) || IsDomainLiteral(domain);
}

// What may stand before "<addr>": nothing, one quoted string, or words that hold none of the
// characters that would start another address or a list.
bool IsDisplayName(QStringView text) {
    if (text.isEmpty()) {
        return true;
    }
    if (text.front() == u'"') {
        return IsQuotedString(text);
    }
    for (const QChar c : text) {
        if (QStringView(u"<>@,;:\"[]\\()").contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool EmailAddress::IsValid(const QString& text) {
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    if (trimmed.back() != u'>') {
        return IsAddrSpec(trimmed);
    }
    // The opening bracket is the first '<' outside a quoted display name.
    qsizetype open = -1;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c == u'"') {
            const qsizetype quoted = QuotedLength(trimmed, i);
            if (quoted < 0) {
                return false;
            }
            // The loop's own increment then steps past the closing quote, so a '<' inside the
            // quoted name is not taken for the bracket.
            i += quoted - 1;
        } else if (c == u'<') {
            open = i;
            break;
        }
    }
    if (open < 0) {
        return false;
    }
    // Drops both brackets: in "Al <a@b>" the size is 8 and open is 3, leaving 3 characters from
    // index 4.
    const QStringView address = trimmed.sliced(open + 1, trimmed.size() - open - 2);
    return IsDisplayName(trimmed.first(open).trimmed()) && IsAddrSpec(address);
}

} // namespace Norv::Vorerev::App::ViewModels::Dialogs
