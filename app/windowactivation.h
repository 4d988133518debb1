#pragma once

#include <QString>

class QWindow;

// Brings the window forward for a launch of the program that the desktop gave `token` (empty
// without one): on Wayland the token goes with the activation request; on X11 the window
// manager is asked with the time of the user's launch, and the launch's busy feedback ends.
namespace WindowActivation {

void activate(QWindow *window, const QString &token);

// The X11 startup notification message that ends a launch's feedback ("remove: ID=..."), in the
// 20-byte pieces of its client messages, the last one padded with zeros.
QList<QByteArray> startupRemovePieces(const QString &startupId);
// The time of the user's action, from a startup id's "_TIME<number>" ending; 0 without one.
quint32 startupTime(const QString &startupId);

} // namespace WindowActivation
