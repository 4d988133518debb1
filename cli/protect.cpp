/*
 * Runs the protect command: it reads a password from standard input and then takes one of two
 * paths. When --zip is given or any file is not a PDF, it packs all files into one encrypted ZIP;
 * otherwise it encrypts each PDF separately through ProtectService. Per-file results are printed
 * as they come. If a PDF batch had failures, the last error is repeated, followed by a hint about
 * --zip and --remove-signatures when a signature refusal occurred.
 */
#include "cli.h"
#include "naming.h"
#include "plural.h"
#include "protectservice.h"

#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace Cli {

namespace {

// One line of standard input; on a terminal with the prompt on standard error and no echo.
std::optional<QString> readPassword(const char *prompt)
{
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, userErrors());
        std::fflush(userErrors());
        // The terminal settings are saved first, so the same ones are restored after the read
        // whether or not a line arrived.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // End of input with nothing read gives no password, which the caller treats as a usage error.
    const bool got = bool(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", userErrors());
    }
    if (!got)
        return std::nullopt;
    // A trailing carriage return, as from input with Windows line endings, is dropped so it does
    // not become part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

int runProtect(const QStringList &arguments)
{
    Parsed parsed;
    QString error;
    if (!parse(arguments, {u"--outdir"_qs}, {u"--zip"_qs, removeSignaturesOption}, parsed, error))
        return usage(error);
    if (parsed.files.isEmpty())
        return usage(u"podaj co najmniej jeden plik."_qs);

    const std::optional<QString> password = readPassword("Hasło: ");
    if (!password || password->isEmpty())
        return usage(u"podaj hasło na standardowym wejściu (nie może być puste)."_qs);
    // Confirmation is asked only on a terminal; with piped input the single line is taken as it
    // is.
    if (isatty(STDIN_FILENO) == 1 && readPassword("Powtórz hasło: ") != password)
        return usage(u"Hasła nie są zgodne"_qs);

    QStringList files;
    for (const QString &file : std::as_const(parsed.files))
        files.append(absolutePath(file));
    const QString folder = outputFolder(parsed, files.first());
    const bool allPdf =
        std::all_of(files.begin(), files.end(), [](const QString &f) { return lowerExtension(f) == u"pdf"; });

    // A single non-PDF file turns the whole batch into a ZIP, so a.pdf plus b.txt gives one
    // archive rather than an encrypted a.pdf.
    if (parsed.options.contains(u"--zip"_qs) || !allPdf) {
        const auto record = ProtectService::createEncryptedZip(files, folder, *password);
        if (!record.success) {
            err(record.error.value_or(u"Tworzenie archiwum nie powiodło się"_qs));
            return someFailed;
        }
        out(field(*record.output));
        out(u"Utworzono zaszyfrowane archiwum: " + QFileInfo(*record.output).fileName());
        return success;
    }

    const Signatures::SignedInput signedInput = removesSignatures(parsed)
                                                    ? Signatures::SignedInput::removeSignatures
                                                    : Signatures::SignedInput::refuse;
    bool refusedSigned = false;
    Progress progress;
    std::optional<QString> lastError;
    for (qsizetype i = 0; i < files.size(); ++i) {
        progress.file(int(i + 1), int(files.size()), QFileInfo(files[i]).fileName());
        const auto record = ProtectService::encryptPdf(files[i], folder, *password, signedInput);
        progress.finish();
        if (record.success) {
            out(field(*record.output));
            for (const QString &note : record.notes)
                err(note);
        } else {
            lastError = record.error;
            refusedSigned = refusedSigned || Signatures::isRefusal(record.error.value_or(QString()));
            err(field(QFileInfo(files[i]).fileName()) + u'\t' +
                record.error.value_or(u"Szyfrowanie nie powiodło się"_qs));
        }
    }
    // lastError holds only the latest failure, so when several files fail only the final error is
    // repeated here.
    if (lastError) {
        err(*lastError);
        if (refusedSigned)
            err(u"Podpisanych plików nie zmieniono. Archiwum ZIP (--zip) zachowa je z ważnym podpisem; aby "
                u"zaszyfrować PDF bez podpisów, dodaj "_qs +
                removeSignaturesOption + u"."_qs);
        return someFailed;
    }
    // Reached only when no file failed, so the count covers the whole batch.
    out(u"Zabezpieczono " + Plural::files(files.size()) + u" PDF");
    return success;
}

} // namespace

Command protectCommand()
{
    return {
        u"protect"_qs, u"protect [--zip] [--remove-signatures] [--outdir KATALOG] PLIK... < hasło"_qs,
        u"Szyfruje pliki PDF hasłem albo pakuje pliki do archiwum ZIP z hasłem; hasło czyta ze standardowego "
        u"wejścia (na terminalu dwa razy, bez echa), nigdy z argumentów. Podpisanego elektronicznie PDF nie "
        u"szyfruje, chyba że podano --remove-signatures; archiwum ZIP zachowuje go bez zmian."_qs,
        runProtect};
}

} // namespace Cli
