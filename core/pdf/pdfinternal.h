#pragma once

// What the reader and the writer of the PDF adapter share; for the PDF library's own files.

#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>
#include <vector>

namespace PdfInternal {

// A qpdf document that keeps its warnings to itself.
std::unique_ptr<QPDF> newQpdf();
std::vector<QPDFPageObjectHelper> pagesOf(QPDF &pdf);
// Writes `pdf` to a temporary file beside `outputPath` and renames it into place.
bool writeAtomically(QPDF &pdf, const QString &outputPath,
                     const std::function<void(QPDFWriter &)> &configure);

} // namespace PdfInternal
