import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// The update screens and the report sheet in their named states (update_scenes.cpp).
Item {
    id: root
    property string scene
    readonly property var scenes: ["update_forced", "update_forced_progress", "update_forced_error",
        "update_optional_dialog", "update_closing_notice", "reporte_sheet", "reporte_sheet_filled"]
    readonly property bool active: scenes.indexOf(scene) >= 0

    function prepare() {
        updateScenes.hideClosingNotice()
        sheet.close()
        filledSheet.close()
        prompt.active = false
        if (scene === "update_optional_dialog") prompt.active = true
        else if (scene === "update_closing_notice") updateScenes.showClosingNotice()
        else if (scene === "reporte_sheet") sheet.mostrar()
        else if (scene === "reporte_sheet_filled") filledSheet.mostrar()
    }

    ForcedUpdateScreen { anchors.fill: parent; visible: root.scene === "update_forced"; vm: update_forced }
    ForcedUpdateScreen { anchors.fill: parent; visible: root.scene === "update_forced_progress"; vm: update_forced_progress }
    ForcedUpdateScreen { anchors.fill: parent; visible: root.scene === "update_forced_error"; vm: update_forced_error }

    // A fresh prompt each time: it offers its dialog once.
    Loader {
        id: prompt
        anchors.fill: parent
        active: false
        sourceComponent: OptionalUpdatePrompt {
            Rectangle { anchors.fill: parent; color: Theme.pageBackground }
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: root.scene === "update_closing_notice" || root.scene.startsWith("reporte")
        color: Theme.pageBackground
    }
    UpdateFlowLayer { visible: root.active }

    ReportarProblemaSheet { id: sheet }
    ReportarProblemaSheet {
        id: filledSheet
        viewModel: Component {
            ReportarProblemaViewModel {
                selectedKind: "Pago"
                text: "Pagué la recarga de 36 GB con tarjeta y la app sigue mostrando el plan anterior."
            }
        }
    }
}
