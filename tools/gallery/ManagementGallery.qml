import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// The management screens and client sheets over sample clients.
Item {
    id: root
    property string scene
    readonly property var scenes: ["manage_seller", "manage_admin", "manage_search_none", "manage_empty", "manage_error",
        "client_detail", "create_sheet", "actions_sheet", "share_sheet", "share_sheet_no_code", "prompt_limit",
        "revoke_confirm"]
    readonly property bool active: scenes.indexOf(scene) >= 0
    onActiveChanged: if (!active) closeAll()

    function closeAll() {
        screen.closeSheets()
        detail.closeSheets()
    }

    // The gallery's main has already picked the role and sample data for the scene.
    function prepare() {
        closeAll()
        if (scene === "manage_search_none") screen.viewModel.searchText = "zz"
        else if (scene === "create_sheet") screen.openCreate()
        else if (scene === "actions_sheet") screen.openActions(0)
        else if (scene === "share_sheet") screen.openShare(0)
        else if (scene === "share_sheet_no_code") screen.openShareWith(undefined, undefined, undefined)
        else if (scene === "prompt_limit") screen.openLimitPrompt(0)
        else if (scene === "revoke_confirm") screen.openRevokeConfirm(0)
    }

    ManagementScreen {
        id: screen
        anchors.fill: parent
        visible: root.active && root.scene !== "client_detail"
    }
    ClientDetailScreen {
        id: detail
        anchors.fill: parent
        visible: root.scene === "client_detail"
        clientId: "c-active"
    }
}
