/*
 * Hands each tool screen its view model, built with the configured service function, or with the
 * model's default constructor when that function is empty. A model is parented to the factory and
 * tied to the screen that asked for it. When that screen is destroyed, the model is deleted later
 * if idle, or moved into m_kept under its tool if processing. The tool's next request takes the
 * kept model back instead of making a new one.
 */
#include "toolfactory.h"

#include <QJSEngine>

#include <algorithm>

namespace {

// The view model lives as long as its screen; QML must never collect it.
template<typename Model> Model *owned(Model *model)
{
    QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
    return model;
}

} // namespace

ToolFactory::ToolFactory(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{}

QList<int> ToolFactory::workingTools() const
{
    QList<int> tools;
    // m_kept holds QPointers, so an entry whose model was deleted reads as null and is skipped.
    // Sorting gives QML a stable order, which QHash iteration does not.
    for (auto it = m_kept.cbegin(); it != m_kept.cend(); ++it) {
        if (it.value() && it.value()->isProcessing())
            tools.append(it.key());
    }
    std::sort(tools.begin(), tools.end());
    return tools;
}

void ToolFactory::keepWhileWorking(SidebarItem tool, BatchViewModel *model, QObject *owner)
{
    // The model is the factory's, not its screen's child: QML takes the children of a screen it
    // discards for gone. With the screen it goes, unless its job runs.
    connect(owner, &QObject::destroyed, model, [this, tool, model] {
        // The model is the connection's context, so if it was deleted first the connection is gone
        // and this never runs.
        if (!model->isProcessing()) {
            model->deleteLater();
            return;
        }
        // A later keep for the same tool replaces the entry. The isProcessingChanged link lets
        // workingTools be re-read when the job ends, while the model itself stays kept until a
        // screen takes it.
        m_kept.insert(int(tool), model);
        connect(model, &BatchViewModel::isProcessingChanged, this, &ToolFactory::workingToolsChanged);
        emit workingToolsChanged();
    });
}

template<typename Model, typename Make>
Model *ToolFactory::forScreen(SidebarItem tool, QObject *owner, Make make)
{
    Model *model = nullptr;
    // take removes the entry either way; a QPointer nulled by deletion falls through to making a
    // new model.
    if (const QPointer<BatchViewModel> kept = m_kept.take(int(tool)); kept) {
        // The cast holds because each tool key is only filled by the forScreen call for that
        // tool's own Model type.
        model = static_cast<Model *>(kept.data());
        // The model is on screen again, so its processing changes no longer affect workingTools.
        disconnect(model, &BatchViewModel::isProcessingChanged, this, &ToolFactory::workingToolsChanged);
        // Said after the screen's binding that asked is done: not from inside it.
        QMetaObject::invokeMethod(this, &ToolFactory::workingToolsChanged, Qt::QueuedConnection);
    } else {
        model = owned(make(this));
    }
    keepWhileWorking(tool, model, owner);
    return model;
}

ConvertViewModel *ToolFactory::convert(QObject *owner)
{
    return forScreen<ConvertViewModel>(SidebarItem::convert, owner, [&](QObject *parent) {
        return m_services.convert ? new ConvertViewModel(m_services.convert, parent, m_services.office)
                                  : new ConvertViewModel(parent, m_services.office);
    });
}

MergeViewModel *ToolFactory::merge(QObject *owner)
{
    return forScreen<MergeViewModel>(SidebarItem::merge, owner, [&](QObject *parent) {
        return m_services.merge ? new MergeViewModel(m_services.merge, parent) : new MergeViewModel(parent);
    });
}

SplitViewModel *ToolFactory::split(QObject *owner)
{
    return forScreen<SplitViewModel>(SidebarItem::split, owner, [&](QObject *parent) {
        return m_services.split ? new SplitViewModel(m_services.split, parent) : new SplitViewModel(parent);
    });
}

CompressViewModel *ToolFactory::compress(QObject *owner)
{
    return forScreen<CompressViewModel>(SidebarItem::compress, owner, [&](QObject *parent) {
        return m_services.compress ? new CompressViewModel(m_services.compress, parent)
                                   : new CompressViewModel(parent);
    });
}

PdfToWordViewModel *ToolFactory::pdfToWord(QObject *owner)
{
    return forScreen<PdfToWordViewModel>(SidebarItem::pdfToWord, owner, [&](QObject *parent) {
        return m_services.pdfToWord ? new PdfToWordViewModel(m_services.pdfToWord, parent, m_services.office)
                                    : new PdfToWordViewModel(parent, m_services.office);
    });
}

ProtectViewModel *ToolFactory::protect(QObject *owner)
{
    return forScreen<ProtectViewModel>(SidebarItem::protect, owner, [&](QObject *parent) {
        // Protect and OCR use the given services only when both functions are set; with either
        // missing the model gets its default constructor.
        return m_services.protect.encryptPdf && m_services.protect.createEncryptedZip
                   ? new ProtectViewModel(m_services.protect, parent)
                   : new ProtectViewModel(parent);
    });
}

OCRViewModel *ToolFactory::ocr(QObject *owner)
{
    return forScreen<OCRViewModel>(SidebarItem::ocr, owner, [&](QObject *parent) {
        return m_services.ocr.local && m_services.ocr.cloud ? new OCRViewModel(m_services.ocr, parent)
                                                            : new OCRViewModel(parent);
    });
}

ToolFactory *ToolFactoryForeign::create(QQmlEngine *, QJSEngine *engine)
{
    // A preset instance is shared by every engine; otherwise each engine gets its own factory with
    // empty Services, parented to that engine.
    ToolFactory *factory = instance ? instance : new ToolFactory({}, engine);
    QJSEngine::setObjectOwnership(factory, QJSEngine::CppOwnership);
    return factory;
}
