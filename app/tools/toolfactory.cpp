#include "toolfactory.h"

#include <QJSEngine>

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

ConvertViewModel *ToolFactory::convert(QObject *owner) const
{
    return owned(m_services.convert ? new ConvertViewModel(m_services.convert, owner, m_services.office)
                                    : new ConvertViewModel(owner, m_services.office));
}

MergeViewModel *ToolFactory::merge(QObject *owner) const
{
    return owned(m_services.merge ? new MergeViewModel(m_services.merge, owner) : new MergeViewModel(owner));
}

SplitViewModel *ToolFactory::split(QObject *owner) const
{
    return owned(m_services.split ? new SplitViewModel(m_services.split, owner) : new SplitViewModel(owner));
}

CompressViewModel *ToolFactory::compress(QObject *owner) const
{
    return owned(m_services.compress ? new CompressViewModel(m_services.compress, owner)
                                     : new CompressViewModel(owner));
}

PdfToWordViewModel *ToolFactory::pdfToWord(QObject *owner) const
{
    return owned(m_services.pdfToWord ? new PdfToWordViewModel(m_services.pdfToWord, owner, m_services.office)
                                      : new PdfToWordViewModel(owner, m_services.office));
}

ProtectViewModel *ToolFactory::protect(QObject *owner) const
{
    return owned(m_services.protect.encryptPdf && m_services.protect.createEncryptedZip
                     ? new ProtectViewModel(m_services.protect, owner)
                     : new ProtectViewModel(owner));
}

OCRViewModel *ToolFactory::ocr(QObject *owner) const
{
    return owned(m_services.ocr.local && m_services.ocr.cloud ? new OCRViewModel(m_services.ocr, owner)
                                                              : new OCRViewModel(owner));
}

ToolFactory *ToolFactoryForeign::create(QQmlEngine *, QJSEngine *engine)
{
    ToolFactory *factory = instance ? instance : new ToolFactory({}, engine);
    QJSEngine::setObjectOwnership(factory, QJSEngine::CppOwnership);
    return factory;
}
