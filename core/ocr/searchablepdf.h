#pragma once

#include "pdfdocument.h"

#include <vector>

// Lays invisible text layers over the pages of a PDF: each layer is the one page of a text-only
// PDF that the recogniser wrote for a picture of the page as it is shown (turned by its /Rotate,
// cut to its crop box). The pages themselves stay as they are; the layer comes after their
// content. Blocking; any thread; nothing throws.
namespace SearchablePdf {

using Layer = PageLayer;

// Writes `input` with the layers to `output` (replaced if there), without the input's signature
// fields when `removeSignatures`; false on failure, with the system's cause recorded for
// WriteProblem when writing failed.
bool overlay(const QString &input, const std::vector<Layer> &layers, const QString &output,
             bool removeSignatures = false);

} // namespace SearchablePdf
