/*
 * Turns selector text into a StyleSelector and back. Parse drives a small Reader that moves one
 * position forward through the text, taking either a fixed token or a name at each step. Anything
 * that does not fit ends in Reader::Fail, which throws, so a caller never gets a half-read
 * selector.
 */
#include "Norv/Vorerev/App/Styles/StyleSelector.h"

#include "Norv/Base/Exceptions.h"

#include <string>

namespace Norv::Vorerev::App {
namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Holds only a view of the text, which must stay alive while the Reader is in use. m_pos never
// passes the end, which keeps the substr calls in range.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    // Moves on only when the whole token is there; otherwise the position stays put and the caller
    // can try another token.
    bool Take(std::string_view token) {
        if (m_text.substr(m_pos, token.size()) == token) {
            m_pos += token.size();
            return true;
        }
        return false;
    }
    // Fails on an empty name, so "Button." and "Button::focus" are both refused.
    std::string_view Name() {
        const auto start = m_pos;
        while (!AtEnd() && IsNameChar(m_text[m_pos])) {
            ++m_pos;
        }
        if (start == m_pos) {
            Fail();
        }
        return m_text.substr(start, m_pos - start);
    }
    [[noreturn]] void Fail() const {
        throw Base::ArgumentException("The style selector '" + std::string(m_text) + "' is not understood.", "text");
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Classes and states may be mixed in any order after the type. "Button.primary:pressed Icon" gives
// ElementType Button, class primary, the pressed state and DescendantType Icon.
StyleSelector StyleSelector::Parse(std::string_view text) {
    Reader reader(text);
    StyleSelector selector;
    selector.ElementType = ToQString(reader.Name());
    while (!reader.AtEnd()) {
        if (reader.Take(".")) {
            selector.Classes.push_back(ToQString(reader.Name()));
        } else if (reader.Take(":")) {
            PseudoClass pseudo{};
            if (!TryParsePseudoClass(reader.Name(), pseudo)) {
                reader.Fail();
            }
            // States add up, so a selector with two of them needs both on the element.
            selector.States = selector.States | pseudo;
        } else if (reader.Take(" /template/ ")) {
            // Must be tried before the single space below, which would otherwise take the first
            // character and then fail on the slash. A part may carry a name, as in "Border#Frame",
            // and must end the text.
            QString part = ToQString(reader.Name());
            if (reader.Take("#")) {
                part += u'#' + ToQString(reader.Name());
            }
            selector.TemplatePart = part;
            if (!reader.AtEnd()) {
                reader.Fail();
            }
        } else if (reader.Take(" ")) {
            selector.DescendantType = ToQString(reader.Name());
            if (!reader.AtEnd()) {
                reader.Fail();
            }
        } else {
            reader.Fail();
        }
    }
    return selector;
}

// Classes keep their written order, but states follow the table: ":pressed:focus:pointerover"
// comes back as ":pointerover:pressed:focus".
QString StyleSelector::ToString() const {
    static constexpr std::pair<PseudoClass, const char*> Names[] = {
        {PseudoClass::PointerOver, ":pointerover"}, {PseudoClass::Pressed, ":pressed"},
        {PseudoClass::Disabled, ":disabled"}, {PseudoClass::Focus, ":focus"},
        {PseudoClass::FocusVisible, ":focus-visible"}, {PseudoClass::Error, ":error"},
    };
    QString text = ElementType;
    for (const auto& name : Classes) {
        text += u'.' + name;
    }
    for (const auto& [bit, name] : Names) {
        if ((States & Bits(bit)) != 0) {
            text += QLatin1String(name);
        }
    }
    if (!TemplatePart.isEmpty()) {
        text += QStringLiteral(" /template/ ") + TemplatePart;
    }
    if (!DescendantType.isEmpty()) {
        text += u' ' + DescendantType;
    }
    return text;
}

} // namespace Norv::Vorerev::App
