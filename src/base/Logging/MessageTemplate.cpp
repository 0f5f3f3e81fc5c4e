/*
 * Renders log message templates such as "Took {Elapsed} ms" and lists the names of their
 * placeholders. Walk is the single scanner behind both public functions: it splits the template
 * into literal text and holes and reports them in order through two callbacks. Holes are matched
 * to arguments by position, not by name. A malformed template never raises an error here; the
 * parts that cannot be read are printed as they stand.
 */
#include "Norv/Base/MessageTemplate.h"

#include "Norv/Base/Text.h"

#include <charconv>
#include <cstddef>
#include <optional>

namespace Norv::Base {

namespace {

// One "{...}" hole: name, optional alignment, optional format.
struct Hole {
    std::string_view Name;
    int Alignment = 0;
    std::string_view Format;
};

std::optional<Hole> ParseHole(std::string_view body) {
    Hole hole;
    // The colon is looked for first, so a comma inside the format, as in "{Total,8:#,0}", is not
    // mistaken for the alignment. That hole gives Name "Total", Alignment 8 and Format "#,0".
    const std::size_t colon = body.find(':');
    std::string_view head = body.substr(0, colon);
    if (colon != std::string_view::npos) {
        hole.Format = body.substr(colon + 1);
    }
    const std::size_t comma = head.find(',');
    if (comma != std::string_view::npos) {
        std::string_view alignText = Trim(head.substr(comma + 1));
        int alignment = 0;
        auto [ptr, ec] = std::from_chars(alignText.data(), alignText.data() + alignText.size(), alignment);
        // The whole text must be one integer in range. "{A,x}" and "{A,}" yield no hole, so Walk
        // prints them literally and they use up no argument.
        if (ec != std::errc() || ptr != alignText.data() + alignText.size() || alignText.empty()) {
            return std::nullopt;
        }
        hole.Alignment = alignment;
        head = head.substr(0, comma);
    }
    hole.Name = Trim(head);
    return hole;
}

void AppendAligned(std::string& out, const std::string& text, int alignment) {
    // Width is counted in UTF-16 units, not bytes. With "abc", alignment 8 puts five spaces before
    // the text and -8 puts five after it; longer text is never cut.
    const std::size_t length = Utf16Length(text);
    const std::size_t width = static_cast<std::size_t>(alignment < 0 ? -static_cast<long>(alignment) : alignment);
    const std::size_t pad = width > length ? width - length : 0;
    if (alignment > 0) {
        out.append(pad, ' ');
    }
    out += text;
    if (alignment < 0) {
        out.append(pad, ' ');
    }
}

std::string RenderArg(const FormatArg& arg, std::string_view format) {
    if (arg.IsNull()) {
        return "(null)";
    }
    try {
        return FormatValue(arg, format, Culture::Invariant());
    } catch (...) {
        // A format the value does not know must not lose the line: print the value plainly.
        try {
            return FormatValue(arg, {}, Culture::Invariant());
        } catch (...) {
            // Even the plain form failed, so the argument becomes empty text and the rest of the
            // message survives.
            return {};
        }
    }
}

// Walks the template, calling onLiteral for text and onHole for each placeholder in order.
template<class Literal, class HoleFn>
void Walk(std::string_view tmpl, Literal&& onLiteral, HoleFn&& onHole) {
    std::size_t i = 0;
    while (i < tmpl.size()) {
        const char c = tmpl[i];
        if (c == '{') {
            if (i + 1 < tmpl.size() && tmpl[i + 1] == '{') {
                onLiteral(std::string_view("{"));
                i += 2;
                continue;
            }
            const std::size_t close = tmpl.find('}', i + 1);
            if (close == std::string_view::npos) {
                onLiteral(tmpl.substr(i));  // unclosed: the rest is plain text
                return;
            }
            const std::string_view whole = tmpl.substr(i, close - i + 1);
            const auto hole = ParseHole(tmpl.substr(i + 1, close - i - 1));
            if (hole) {
                onHole(*hole, whole);
            } else {
                onLiteral(whole);
            }
            i = close + 1;
            continue;
        }
        if (c == '}') {
            onLiteral(std::string_view("}"));
            // "}}" is an escaped brace and a lone "}" is tolerated; both print one "}".
            i += (i + 1 < tmpl.size() && tmpl[i + 1] == '}') ? 2 : 1;
            continue;
        }
        // The current character is not a brace, so `end` lies beyond `i` and the loop always moves
        // on.
        const std::size_t next = tmpl.find_first_of("{}", i);
        const std::size_t end = next == std::string_view::npos ? tmpl.size() : next;
        onLiteral(tmpl.substr(i, end - i));
        i = end;
    }
}

} // namespace

std::string RenderMessageTemplate(std::string_view messageTemplate, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(messageTemplate.size() + 16 * args.size());
    std::size_t next = 0;
    Walk(
        messageTemplate, [&](std::string_view text) { out += text; },
        [&](const Hole& hole, std::string_view whole) {
            // With too few arguments the hole stays visible: "{A} and {B}" with the single
            // argument 5 gives "5 and {B}". Surplus arguments are ignored.
            if (next >= args.size()) {
                out += whole;
                ++next;
                return;
            }
            AppendAligned(out, RenderArg(args[next], hole.Format), hole.Alignment);
            ++next;
        });
    return out;
}

std::vector<std::string> MessageTemplateNames(std::string_view messageTemplate) {
    std::vector<std::string> names;
    Walk(
        messageTemplate, [](std::string_view) {},
        [&](const Hole& hole, std::string_view) { names.emplace_back(hole.Name); });
    return names;
}

} // namespace Norv::Base
