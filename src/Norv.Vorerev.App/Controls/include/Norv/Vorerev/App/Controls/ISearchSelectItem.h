#pragma once

#include <QObject>
#include <QString>

namespace Norv::Vorerev::App::Controls {

// An item of the searchable select that gives its own texts. QObject items implement it with
// Q_INTERFACES; value records give the same three members to SearchSelectItems::Register.
class ISearchSelectItem {
public:
    virtual ~ISearchSelectItem() = default;

    // The row title and the trigger text.
    virtual QString SearchSelectTitle() const = 0;
    // The second line of the row; empty for none.
    virtual QString SearchSelectSubtitle() const = 0;
    // What local filtering matches against; may hold more than the row shows.
    virtual QString SearchSelectSearchText() const = 0;
};

} // namespace Norv::Vorerev::App::Controls

#define NORV_SEARCH_SELECT_ITEM_IID "norv.vorerev.app.controls.ISearchSelectItem"
Q_DECLARE_INTERFACE(Norv::Vorerev::App::Controls::ISearchSelectItem, NORV_SEARCH_SELECT_ITEM_IID)
