/*
 * Brings a window forward for a launch that came with a desktop token. `activate` shows, raises
 * and asks to activate the window. On Wayland the token is first put into XDG_ACTIVATION_TOKEN. On
 * X11, `activateOnX11` sends a _NET_ACTIVE_WINDOW client message to the root window, carrying the
 * time that `startupTime` reads from the id. It then sends the startup "remove" message, which
 * `startupRemovePieces` cuts into 20-byte pieces: the first goes as _NET_STARTUP_INFO_BEGIN and
 * the rest as _NET_STARTUP_INFO. Atoms are interned again on each call.
 */
#include "windowactivation.h"

#include <QGuiApplication>
#include <QList>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace {

// Waits for the server's reply to the intern request (only_if_exists is 0, so a missing atom is
// created); with no reply it yields XCB_ATOM_NONE, and the reply, which the caller owns, is freed
// in either case.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void sendToRoot(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const char data[20], uint32_t mask)
{
    xcb_client_message_event_t event;
    // Zeroed first, so the padding and any unset fields go out as zeros.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    // Format 8 makes the data 20 single bytes, so `data` must hold at least 20, as each piece from
    // startupRemovePieces does.
    event.format = 8;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data8, data, 20);
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char *>(&event));
}

void activateOnX11(QWindow *window, const QString &startupId)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without the X11 native interface or a connection, nothing is sent; the
    // show/raise/requestActivate already done in activate still stand.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    // The root of the first screen in the setup; the messages go there, as the window manager
    // listens on the root.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window32 = xcb_window_t(window->winId());

    // _NET_ACTIVE_WINDOW from an application, with the time of the launch: a window manager that
    // prevents focus stealing compares it with the user's last action.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window32;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    // Source indication 1: the request comes from an application.
    event.data.data32[0] = 1;
    // 0 when the id has no usable "_TIME" ending.
    event.data.data32[1] = WindowActivation::startupTime(startupId);
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));

    const QList<QByteArray> pieces = WindowActivation::startupRemovePieces(startupId);
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    // Piece 0 opens the message and each later piece continues it, so the order of sending must
    // match the order of the pieces.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        sendToRoot(connection, root, window32, i == 0 ? begin : more, pieces[i].constData(),
                   XCB_EVENT_MASK_PROPERTY_CHANGE);
    // Sends the queued requests now instead of waiting for the next flush.
    xcb_flush(connection);
}

} // namespace

namespace WindowActivation {

void activate(QWindow *window, const QString &token)
{
    // The variable is set before the show and activation calls that follow, and only for a
    // non-empty token on Wayland.
    if (!token.isEmpty() && QGuiApplication::platformName() == u"wayland")
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    window->show();
    window->raise();
    window->requestActivate();
    // Runs after requestActivate, so the window already has an id to put in the messages.
    if (!token.isEmpty() && QGuiApplication::platformName() == u"xcb")
        activateOnX11(window, token);
}

QList<QByteArray> startupRemovePieces(const QString &startupId)
{
    // Values with blanks, quotes or backslashes are quoted, with backslash escapes.
    QByteArray id = startupId.toUtf8();
    if (id.contains(' ') || id.contains('"') || id.contains('\\')) {
        // Backslashes are doubled before quotes get theirs, so the backslashes added for quotes
        // are not doubled again. Example: a"b becomes "a\"b" with the outer quotes.
        id.replace("\\", "\\\\").replace("\"", "\\\"");
        id = '"' + id + '"';
    }
    QByteArray message = "remove: ID=" + id;
    // The terminating zero is part of the message: "remove: ID=abc" is 14 bytes plus 1, giving one
    // piece padded to 20. A 25-byte message makes two pieces, the second holding 5 bytes and 15
    // zeros.
    message.append('\0');
    QList<QByteArray> pieces;
    for (qsizetype at = 0; at < message.size(); at += 20)
        pieces.append(message.mid(at, 20).leftJustified(20, '\0'));
    return pieces;
}

quint32 startupTime(const QString &startupId)
{
    const qsizetype at = startupId.lastIndexOf(u"_TIME");
    if (at < 0)
        return 0;
    bool ok = false;
    // "_TIME" is 5 characters long, so the number starts right after it: "x_TIME1234" gives 1234.
    // A non-number, or one outside the quint32 range, gives 0.
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

} // namespace WindowActivation
