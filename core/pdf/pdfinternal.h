#pragma once

// What the reader and the writer of the PDF adapter share; for the PDF library's own files.

#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>
#include <vector>

namespace PdfInternal {

// A qpdf document that keeps its warnings to itself.
std::unique_ptr<QPDF> newQpdf();
std::vector<QPDFPageObjectHelper> pagesOf(QPDF &pdf);
// The form's signature fields that carry a signature. May throw qpdf's exceptions.
std::vector<QPDFObjectHandle> signedFields(QPDFAcroFormDocumentHelper &forms);
// Takes the signature fields out of `pdf` (see PdfDocument::removeSignatures). May throw.
void removeSignatureFields(QPDF &pdf);

// Writes `pdf` as an AtomicFile at `outputPath`: the name it got, or nothing on failure.
std::optional<QString> writeAtomically(QPDF &pdf, const QString &outputPath,
                                       const std::function<void(QPDFWriter &)> &configure);

} // namespace PdfInternal
