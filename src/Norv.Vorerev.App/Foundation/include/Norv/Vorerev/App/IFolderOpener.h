#pragma once

#include <QString>

namespace Norv::Vorerev::App {

// Shows a local folder in the desktop's file manager; false when nothing could open it.
class IFolderOpener {
public:
    virtual ~IFolderOpener() = default;
    virtual bool OpenFolder(const QString& path) = 0;
};

} // namespace Norv::Vorerev::App
