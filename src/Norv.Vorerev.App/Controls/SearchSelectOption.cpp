/*
 * Holds one row of a search select. Item and texts are taken at construction; the selected flag
 * may change later and signals only when its value really differs.
 */
#include "Norv/Vorerev/App/Controls/SearchSelectOption.h"

namespace Norv::Vorerev::App::Controls {

SearchSelectOption::SearchSelectOption(
    QVariant item, QString title, std::optional<QString> subtitle, bool isSelected, QObject* parent)
    : QObject(parent),
      m_item(std::move(item)),
      m_title(std::move(title)),
      m_subtitle(std::move(subtitle)),
      m_isSelected(isSelected) {}

void SearchSelectOption::SetIsSelected(bool selected) {
    if (m_isSelected == selected) {
        return;
    }
    m_isSelected = selected;
    emit IsSelectedChanged();
}

} // namespace Norv::Vorerev::App::Controls
