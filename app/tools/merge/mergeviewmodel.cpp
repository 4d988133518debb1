/*
 * Merges the listed PDFs, in the list's order, into one file named by the user. The list order can
 * be changed by moving entries or by sorting them by name or date. Changes to the files, the
 * folder and the typed name are chained through signals so that the folder text, the name error
 * and canProcess are re-evaluated. merge() refuses a bad name, then asks about signatures, then
 * merges on a worker thread and reports the written file.
 */
#include "mergeviewmodel.h"

#include "outputfolder.h"

#include <QDir>
#include <QFileInfo>

MergeViewModel::MergeViewModel(QObject *parent) : MergeViewModel(MergeFunction(&MergeService::merge), parent)
{}

MergeViewModel::MergeViewModel(MergeFunction merge, QObject *parent)
    : BatchViewModel({u"pdf"_qs}, parent), m_merge(std::move(merge))
{
    // The chain runs from a change of files or folder to the folder text, then to the name error,
    // and then to canProcess.
    connect(this, &MergeViewModel::filesChanged, this, &MergeViewModel::outputFolderTextChanged);
    connect(this, &MergeViewModel::outputDirChanged, this, &MergeViewModel::outputFolderTextChanged);
    // The name is judged against the list and the folder as they are now.
    connect(this, &MergeViewModel::outputFolderTextChanged, this, &MergeViewModel::outputNameErrorChanged);
    connect(this, &MergeViewModel::outputFilenameChanged, this, &MergeViewModel::outputNameErrorChanged);
    connect(this, &MergeViewModel::outputNameErrorChanged, this, &MergeViewModel::canProcessChanged);
    // A merge needs at least two files, including when signed files are skipped.
    watchSignatures(
        Signatures::Change::merge, [this] { this->merge(); }, 2);
}

void MergeViewModel::setBookmarkPerFile(bool on)
{
    if (on == m_extras.bookmarkPerFile)
        return;
    m_extras.bookmarkPerFile = on;
    emit optionsChanged();
}

QStringList MergeViewModel::pageNumberStyles()
{
    // Each index here matches a case of pageNumberTemplate; style 2, shown as "12 / 46", uses "{n}
    // / {N}".
    return {u"Bez numerów"_qs, u"12"_qs, u"12 / 46"_qs, u"strona 12 z 46"_qs};
}

QString MergeViewModel::pageNumberTemplate(int style)
{
    switch (style) {
    case 1:
        return u"{n}"_qs;
    case 2:
        return u"{n} / {N}"_qs;
    case 3:
        return u"strona {n} z {N}"_qs;
    default:
        return {};
    }
}

void MergeViewModel::setPageNumberStyle(int style)
{
    // An unchanged or out-of-range style is ignored; style 0 leaves the template empty.
    if (style == m_pageNumberStyle || style < 0 || style >= pageNumberStyles().size())
        return;
    m_pageNumberStyle = style;
    m_extras.pageNumbers = pageNumberTemplate(style);
    emit optionsChanged();
}

void MergeViewModel::setPageNumberPosition(int position)
{
    // Any value other than 1 means bottom centre.
    const auto chosen = position == 1 ? PageNumberPosition::bottomRight : PageNumberPosition::bottomCentre;
    if (chosen == m_extras.position)
        return;
    m_extras.position = chosen;
    emit optionsChanged();
}

void MergeViewModel::setOutputFilename(const QString &name)
{
    if (name == m_outputFilename)
        return;
    m_outputFilename = name;
    emit outputFilenameChanged();
}

// The merge writes into its chosen folder whenever one is set: it has no switch.
QString MergeViewModel::outputFolder() const
{
    // With no files and no chosen folder there is nothing to resolve, and the text shows a dash.
    if (files().isEmpty() && outputDir().isEmpty())
        return {};
    return OutputFolder::resolve(true, outputDir(), files().value(0));
}

QString MergeViewModel::outputFolderText() const
{
    const QString folder = outputFolder();
    return folder.isEmpty() ? u"—"_qs : folder;
}

void MergeViewModel::sortByName()
{
    sortPaths(&MergeService::sortByName);
}

void MergeViewModel::sortByDate()
{
    sortPaths(&MergeService::sortByDate);
}

// The sorted order goes through setFiles, so sorting is ignored during a run.
void MergeViewModel::sortPaths(void (*sort)(QStringList &))
{
    QStringList paths = filePaths();
    sort(paths);
    QList<QUrl> sorted;
    for (const QString &path : std::as_const(paths))
        sorted.append(QUrl::fromLocalFile(path));
    setFiles(sorted);
}

void MergeViewModel::moveFile(int from, int to)
{
    const qsizetype count = files().size();
    // Out-of-range indexes and a move onto itself are ignored.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    QList<QUrl> moved = files();
    moved.move(from, to);
    setFiles(moved);
}

// An empty name becomes "Scalony.pdf", "raport" becomes "raport.pdf" and "a.PDF" is kept. error is
// written only when nullopt is returned, so callers must pass a valid pointer.
std::optional<QString> MergeViewModel::outputFileName(const QString &typed, QString *error)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return u"Scalony.pdf"_qs;
    if (name.contains(u'/') || name.contains(u'\\')) {
        *error = u"Nazwa pliku nie może zawierać znaków „/” ani „\\”: " + name;
        return std::nullopt;
    }
    if (name == u"." || name == u"..") {
        *error = u"Nieprawidłowa nazwa pliku: " + name;
        return std::nullopt;
    }
    return name.endsWith(u".pdf", Qt::CaseInsensitive) ? name : name + u".pdf";
}

QString MergeViewModel::outputNameError() const
{
    QString error;
    const std::optional<QString> fileName = outputFileName(m_outputFilename, &error);
    if (!fileName)
        return error;
    const QString folder = outputFolder();
    if (folder.isEmpty())
        return {};
    const QString output = QDir::cleanPath(folder + u'/' + *fileName);
    // Also under another spelling of the path (a link to the folder, say).
    const QString canonical = QFileInfo(output).canonicalFilePath();
    for (const QString &path : filePaths()) {
        if (QDir::cleanPath(path) == output ||
            (!canonical.isEmpty() && QFileInfo(path).canonicalFilePath() == canonical))
            return u"Plik „" + *fileName + u"” jest na liście do scalenia. Wybierz inną nazwę."_qs;
    }
    return {};
}

void MergeViewModel::merge()
{
    // Checked before the name so that a short list is ignored quietly rather than refused.
    if (files().size() < 2 || isProcessing())
        return;
    // A bad name is shown as an error result before any signature question is asked.
    if (const QString error = outputNameError(); !error.isEmpty()) {
        refuse(error);
        return;
    }
    QString error;
    // outputNameError() was empty, so the name is valid here and fileName holds a value.
    const std::optional<QString> fileName = outputFileName(m_outputFilename, &error);
    if (askAboutSignatures())
        return;
    beginRun(int(files().size()));
    const QString output = outputFolder() + u'/' + *fileName;
    runInBackground<MergeService::Result>(
        [merge = m_merge, paths = filePaths(), output, signedInput = signedInput(),
         extras = m_extras](const Progress &) {
            // No sorting is applied here; the list's current order is the merge order.
            return merge(paths, output, MergeService::SortOrder::none, signedInput, extras);
        },
        [this, output, name = *fileName](const MergeService::Result &result) {
            if (result.success) {
                // A file kept at the name makes the service choose another.
                const QString written = result.outputPath.value_or(output);
                // The typed name is shown unless the service wrote under another name.
                QString message = successMessage(result.pageCount,
                                                 written == output ? name : QFileInfo(written).fileName());
                if (result.notice)
                    message += u'\n' + *result.notice;
                for (const QString &note : result.notes)
                    message += u'\n' + note;
                // A success has exactly one output, the merged file.
                endRun(message, false, {QUrl::fromLocalFile(written)});
            } else
                endRun(result.error.value_or(u"Nieznany błąd"_qs), true, {});
        });
}
