/*
 * Opens a folder with the desktop's default handler, or with a callable given at construction; an
 * empty path returns false without calling it.
 */
#include "Norv/Vorerev/App/Services/DesktopFolderOpener.h"

#include "Norv/Base/Exceptions.h"

#include <QDesktopServices>

namespace Norv::Vorerev::App::Services {

DesktopFolderOpener::DesktopFolderOpener()
    : m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

DesktopFolderOpener::DesktopFolderOpener(Opener opener) : m_opener(std::move(opener)) {
    if (!m_opener) {
        throw Norv::Base::ArgumentNullException("opener");
    }
}

bool DesktopFolderOpener::OpenFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // Builds a file URL, so a '#' in the path is not read as URL syntax.
    return m_opener(QUrl::fromLocalFile(path));
}

} // namespace Norv::Vorerev::App::Services
