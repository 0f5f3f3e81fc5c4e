#pragma once

#include "Norv/Vorerev/App/IFolderOpener.h"

#include <QUrl>

#include <functional>

namespace Norv::Vorerev::App::Services {

// Opens a local folder in the desktop's file manager through its URL opener, as a file URL:
// the path never passes through a shell, whatever characters it holds.
class DesktopFolderOpener final : public IFolderOpener {
public:
    // The desktop's opener; true when a handler took the address.
    using Opener = std::function<bool(const QUrl&)>;

    DesktopFolderOpener();
    explicit DesktopFolderOpener(Opener opener);

    // False for an empty path and when no handler took it.
    bool OpenFolder(const QString& path) override;

private:
    Opener m_opener;
};

} // namespace Norv::Vorerev::App::Services
