#include "outputfolder.h"

#include "filenames.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>

namespace OutputFolder {

std::optional<QString> defaultFolder()
{
    const QString path = Settings().defaultOutputDir();
    // A folder removed since it was chosen: back to the usual place rather than failing.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

std::optional<QString> chosenOrDefault(bool useCustom, const QUrl &custom)
{
    if (useCustom && !custom.isEmpty())
        return custom.toLocalFile();
    return defaultFolder();
}

QString resolve(bool useCustom, const QUrl &custom, const QUrl &input)
{
    if (const std::optional<QString> folder = chosenOrDefault(useCustom, custom))
        return *folder;
    if (!input.isEmpty())
        return FileNames::folderOf(input.toLocalFile());
    return QDir::tempPath();
}

} // namespace OutputFolder
