#pragma once

#include "Norv/Vorerev/App/Styles/StyleValues.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace Norv::Vorerev::App {

// Which elements a style applies to, read left to right: an element type, its classes and
// pseudo-classes, then either a part of its template ("Border#Background", "ContentPresenter")
// or a type of element anywhere inside it ("TextBlock"). The setters act on the element at the
// end: the part, the descendant, or else the element itself.
struct StyleSelector {
    QString ElementType;
    QStringList Classes;
    PseudoClasses States = 0;
    QString TemplatePart;
    QString DescendantType;

    // "Button.btnSmDanger:pointerover TextBlock", "ComboBox.formSelect /template/ Border#Background".
    // Throws ArgumentException for anything else.
    static StyleSelector Parse(std::string_view text);

    // A class or a pseudo-class anywhere gives a row precedence over rows that match by type alone.
    bool HasClassStanding() const { return !Classes.isEmpty() || States != 0; }
    // The type of the element the setters act on.
    const QString& TargetType() const { return DescendantType.isEmpty() ? ElementType : DescendantType; }

    QString ToString() const;
    bool operator==(const StyleSelector&) const = default;
};

} // namespace Norv::Vorerev::App
