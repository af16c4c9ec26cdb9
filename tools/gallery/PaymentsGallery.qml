import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// The manual payment and device pages in their named states, over the models of
// payments_scenes.cpp. Each page is built when its scene shows, so its dialogs open then.
Item {
    id: root
    property string scene
    readonly property var scenes: ["payment_methods", "payment_plans_error", "payment_instructions", "payment_loading",
        "payment_dialog_review", "payment_dialog_verified", "payment_dialog_rejected",
        "devices_list", "devices_empty", "devices_error", "devices_remove"]
    readonly property bool active: scenes.indexOf(scene) >= 0

    function prepare() {
        SnackBars.dismiss()
    }

    readonly property var paymentModels: ({
        "payment_methods": payment_methods, "payment_plans_error": payment_plans_error,
        "payment_instructions": payment_instructions, "payment_loading": payment_loading,
        "payment_dialog_review": payment_dialog_review, "payment_dialog_verified": payment_dialog_verified,
        "payment_dialog_rejected": payment_dialog_rejected })
    readonly property var deviceModels: ({
        "devices_list": devices_list, "devices_empty": devices_empty, "devices_error": devices_error,
        "devices_remove": devices_remove })

    // One loader per scene: a page is built when its scene shows and gone when it hides.
    Repeater {
        model: root.scenes
        Loader {
            required property string modelData
            anchors.fill: parent
            active: root.scene === modelData
            sourceComponent: modelData.startsWith("payment") ? paymentPage : devicesPage
            onLoaded: if (modelData === "devices_remove") item.askRemoval("dev_phone")
            Component {
                id: paymentPage
                ManualPaymentScreen { viewModel: root.paymentModels[modelData] }
            }
            Component {
                id: devicesPage
                DevicesScreen { viewModel: root.deviceModels[modelData] }
            }
        }
    }
}
