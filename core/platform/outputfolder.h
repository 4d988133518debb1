#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where a tool writes its outputs. A tool's own chosen folder comes first; then the default
// output folder of the settings ("settings.defaultOutputDir"), when it names an existing folder;
// then the tool's usual place beside its input.
namespace OutputFolder {

// The default output folder of the settings, when set and still there.
std::optional<QString> defaultFolder();

// The chosen folder when `useCustom` is on and one is set, else the default folder, else nothing
// (the caller writes beside each input).
std::optional<QString> chosenOrDefault(bool useCustom, const QUrl &custom);

// As chosenOrDefault, falling back to the folder of `input`, and without one to the temporary
// folder.
QString resolve(bool useCustom, const QUrl &custom, const QUrl &input);

} // namespace OutputFolder
