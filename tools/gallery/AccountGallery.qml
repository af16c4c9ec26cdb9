import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// The account pages in their named states, over the models of account_scenes.cpp.
Item {
    id: root
    property string scene
    readonly property var scenes: ["account_loading", "account_none", "account_active", "account_past_due",
        "account_error", "plans_list", "plans_error", "redeem_form", "redeem_field_error", "redeem_needs_account",
        "redeem_success", "usage_normal", "usage_none", "usage_near", "usage_throttled", "usage_error"]
    readonly property bool active: scenes.indexOf(scene) >= 0

    function prepare() {
        if (scene === "redeem_field_error")
            SnackBars.dismiss()
    }

    component Account: SubscriptionScreen { anchors.fill: parent }
    Account { visible: root.scene === "account_loading"; viewModel: account_loading }
    Account { visible: root.scene === "account_none"; viewModel: account_none }
    Account { visible: root.scene === "account_active"; viewModel: account_active }
    Account { visible: root.scene === "account_past_due"; viewModel: account_past_due }
    Account { visible: root.scene === "account_error"; viewModel: account_error }

    PlansScreen { anchors.fill: parent; visible: root.scene === "plans_list"; viewModel: plans_list; showBack: true }
    PlansScreen { anchors.fill: parent; visible: root.scene === "plans_error"; viewModel: plans_error; showBack: true }

    RedeemScreen { anchors.fill: parent; visible: root.scene === "redeem_form"; viewModel: redeem_form }
    RedeemScreen { anchors.fill: parent; visible: root.scene === "redeem_field_error"; viewModel: redeem_field_error }
    RedeemScreen { anchors.fill: parent; visible: root.scene === "redeem_needs_account"; viewModel: redeem_needs_account }
    RedeemScreen { anchors.fill: parent; visible: root.scene === "redeem_success"; viewModel: redeem_success }

    component Usage: BandwidthScreen { anchors.fill: parent }
    Usage {
        visible: root.scene === "usage_normal"
        viewModel: usage_normal
        reserveCard: Component { ReserveCard { viewModel: usage_normal_reserve } }
    }
    Usage {
        visible: root.scene === "usage_none"
        viewModel: usage_none
        reserveCard: Component { ReserveCard { viewModel: usage_none_reserve } }
    }
    Usage {
        visible: root.scene === "usage_near"
        viewModel: usage_near
        reserveCard: Component { ReserveCard { viewModel: usage_near_reserve } }
    }
    Usage {
        visible: root.scene === "usage_throttled"
        viewModel: usage_throttled
        reserveCard: Component { ReserveCard { viewModel: usage_throttled_reserve } }
    }
    Usage { visible: root.scene === "usage_error"; viewModel: usage_error }
}
