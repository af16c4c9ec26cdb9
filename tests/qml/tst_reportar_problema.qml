import QtQuick
import QtTest
import TarnekVpn

// The report sheet over its real view model (no repository: Send is never pressed here).
Item {
    id: root
    width: 420
    height: 760

    Component {
        id: sheetComponent
        ReportarProblemaSheet {}
    }

    function byName(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.objectName === name) return c
            const inner = byName(c, name)
            if (inner) return inner
        }
        return null
    }

    TestCase {
        name: "ReportarProblemaSheet"
        when: windowShown

        function test_field_limit_counter_and_send_rule() {
            const sheet = createTemporaryObject(sheetComponent, root)
            sheet.mostrar()
            tryCompare(sheet, "opened", true)
            const area = byName(sheet.contentItem, "reporteText")
            const send = byName(sheet.contentItem, "reporteSend")
            const counter = byName(sheet.contentItem, "reporteCounter")
            verify(area && send && counter)
            tryCompare(area, "activeFocus", true)

            area.text = "abcd "
            verify(!send.enabled)
            area.text = "abcde"
            verify(send.enabled)
            area.text = "      "
            verify(!send.enabled)

            // A paste past the limit is cut in the field itself.
            area.text = "x".repeat(4100)
            compare(area.text.length, 4000)
            compare(counter.text, "4000/4000")
        }

        function test_chips_choose_one_kind() {
            const sheet = createTemporaryObject(sheetComponent, root)
            sheet.mostrar()
            tryCompare(sheet, "opened", true)
            const pago = byName(sheet.contentItem, "reporteKind_Pago")
            const fallo = byName(sheet.contentItem, "reporteKind_Fallo")
            verify(pago && fallo)
            verify(fallo.Accessible.checked)
            mouseClick(pago)
            tryVerify(() => byName(sheet.contentItem, "reporteKind_Pago").Accessible.checked)
            verify(!byName(sheet.contentItem, "reporteKind_Fallo").Accessible.checked)
        }
    }
}
