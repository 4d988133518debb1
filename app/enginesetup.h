#pragma once

class QQmlEngine;
class QCoreApplication;

// What every engine that shows the application's QML needs: the module import path and the
// icon provider. Main thread.
void setUpEngine(QQmlEngine &engine);

// Qt's own Polish texts for standard dialogs and buttons.
void loadPolishTranslations(QCoreApplication &app);
