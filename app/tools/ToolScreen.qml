import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// The frame of a tool screen: header, the screen's sections, footer; scrolls when tall. The
// window hands it the files published for its tool and takes the files it hands to another.
ScrollView {
    id: root
    property string title
    property string subtitle
    // The screen's tool (SidebarItem).
    property int tool: -1
    // The maker's website in the footer, set by the window; no footer without one.
    property string websiteLabel
    property url websiteURL
    default property alias sections: column.data
    // Receives the pending files published for this tool.
    signal pendingFilesTaken(var files)
    // Asks the window to publish `files` for another tool and select it.
    signal handOverRequested(var files, int tool)

    contentWidth: availableWidth
    clip: true

    // Scrolls, no more than needed, until `item` (a result that just appeared) is wholly in view;
    // again for a moment after, as the layouts place it and its parts grow in.
    function reveal(item: Item) {
        revealer.target = item
        revealer.ticks = 0
        revealer.restart()
    }
    readonly property Timer revealer: Timer {
        property Item target
        property int ticks: 0
        interval: 40
        repeat: true
        onTriggered: {
            if (++ticks >= 12)
                stop()
            const flick = root.contentItem as Flickable
            if (!flick || !target || !target.visible)
                return
            const margin = 12
            const top = target.mapToItem(flick.contentItem, 0, 0).y - margin
            const bottom = top + target.height + 2 * margin
            let y = flick.contentY
            if (bottom > y + flick.height)
                y = bottom - flick.height
            if (top < y)
                y = top
            flick.contentY = Math.max(0, Math.min(y, flick.contentHeight - flick.height))
        }
    }

    ColumnLayout {
        width: root.availableWidth
        spacing: 0
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            spacing: 16

            ColumnLayout {
                spacing: 4
                Label {
                    text: root.title
                    font.pixelSize: VarlenTheme.fonts.title
                    font.weight: Font.Bold
                }
                Label {
                    text: root.subtitle
                    color: VarlenTheme.colors.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        VarlenFooter {
            objectName: "websiteFooter"
            visible: root.websiteLabel !== ""
            websiteLabel: root.websiteLabel
            websiteURL: root.websiteURL
            Layout.bottomMargin: 12
        }
    }
}
