import QtQuick
import QtQuick.Layouts
import VarlenUI

// A symbol of the bundled icon set, drawn in one colour.
Image {
    property string symbol
    property color color: VarlenTheme.colors.primaryText
    property int size: 16

    // An Image's implicit size is its source size; layouts must see the symbol's size.
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    source: symbol ? VarlenKit.iconSource(symbol, color) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
}
