#include "StyleScope.h"

#include "Norv/Vorerev/App/Styles/ThemeStyleSource.h"

namespace Norv::Vorerev::App {

StyleScope::StyleScope(std::vector<StyleSheet> localSheets, QObject* parent)
    : QObject(parent), m_localSheets(std::move(localSheets)) {}

StyleScope::~StyleScope() = default;

StyleResolver& StyleScope::Resolver() {
    if (!m_resolver) {
        // The resolver keeps pointers into the rows, so the sheets live as long as it does.
        m_sheets = StyleSheets::All();
        m_sheets.insert(m_sheets.end(), m_localSheets.begin(), m_localSheets.end());
        m_resolver = std::make_unique<StyleResolver>(std::make_shared<ThemeStyleSource>(), m_sheets);
    }
    return *m_resolver;
}

} // namespace Norv::Vorerev::App
