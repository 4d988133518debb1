#pragma once

#include "compressviewmodel.h"
#include "convertviewmodel.h"
#include "mergeviewmodel.h"
#include "ocrviewmodel.h"
#include "pdftowordviewmodel.h"
#include "protectviewmodel.h"
#include "splitviewmodel.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Makes the tool screens' view models with the services they run. The application gives each its
// real service; the screenshot tool gives some fakes that answer as told. Each view model belongs
// to the screen that asks for it (its owner) and goes with it. Main thread.
class ToolFactory : public QObject
{
    Q_OBJECT

public:
    // An empty function stands for the real service.
    struct Services
    {
        ConvertViewModel::ConvertFunction convert;
        MergeViewModel::MergeFunction merge;
        SplitViewModel::ExtractFunction split;
        CompressViewModel::CompressFunction compress;
        PdfToWordViewModel::ConvertFunction pdfToWord;
        ProtectViewModel::Services protect;
        OCRViewModel::Engines ocr;
        // Where the convert and PDF-to-Word screens look for LibreOffice.
        LibreOffice::Installation office;
    };

    explicit ToolFactory(Services services = {}, QObject *parent = nullptr);

    Q_INVOKABLE ConvertViewModel *convert(QObject *owner) const;
    Q_INVOKABLE MergeViewModel *merge(QObject *owner) const;
    Q_INVOKABLE SplitViewModel *split(QObject *owner) const;
    Q_INVOKABLE CompressViewModel *compress(QObject *owner) const;
    Q_INVOKABLE PdfToWordViewModel *pdfToWord(QObject *owner) const;
    Q_INVOKABLE ProtectViewModel *protect(QObject *owner) const;
    Q_INVOKABLE OCRViewModel *ocr(QObject *owner) const;

private:
    Services m_services;
};

// Exposes the factory to QML. A program that shows the screens may set the instance before
// loading QML; without one, each engine gets a factory of the real services.
struct ToolFactoryForeign
{
    Q_GADGET
    QML_FOREIGN(ToolFactory)
    QML_NAMED_ELEMENT(ToolFactory)
    QML_SINGLETON

public:
    static ToolFactory *create(QQmlEngine *, QJSEngine *engine);
    inline static ToolFactory *instance = nullptr;
};
