#pragma once

#include "compressviewmodel.h"
#include "convertviewmodel.h"
#include "mergeviewmodel.h"
#include "ocrviewmodel.h"
#include "pdftowordviewmodel.h"
#include "protectviewmodel.h"
#include "sidebaritem.h"
#include "splitviewmodel.h"

#include <QHash>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// Makes the tool screens' view models with the services they run. The application gives each its
// real service; the screenshot tool gives some fakes that answer as told. Each view model belongs
// to the screen that asks for it (its owner) and goes with it, unless its job is running: then the
// window keeps it, and the tool's next screen takes it back with its job, progress and result.
// Main thread.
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

    Q_PROPERTY(QList<int> workingTools READ workingTools NOTIFY workingToolsChanged)

public:
    explicit ToolFactory(Services services = {}, QObject *parent = nullptr);

    // The tools (SidebarItem) whose job runs while their screen is not shown.
    QList<int> workingTools() const;

    Q_INVOKABLE ConvertViewModel *convert(QObject *owner);
    Q_INVOKABLE MergeViewModel *merge(QObject *owner);
    Q_INVOKABLE SplitViewModel *split(QObject *owner);
    Q_INVOKABLE CompressViewModel *compress(QObject *owner);
    Q_INVOKABLE PdfToWordViewModel *pdfToWord(QObject *owner);
    Q_INVOKABLE ProtectViewModel *protect(QObject *owner);
    Q_INVOKABLE OCRViewModel *ocr(QObject *owner);

signals:
    void workingToolsChanged();

private:
    // The kept view model of `tool` for `owner`, or a new one from `make`.
    template<typename Model, typename Make> Model *forScreen(SidebarItem tool, QObject *owner, Make make);
    void keepWhileWorking(SidebarItem tool, BatchViewModel *model, QObject *owner);

    Services m_services;
    QHash<int, QPointer<BatchViewModel>> m_kept;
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
