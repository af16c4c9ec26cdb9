import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn
import TarnekVpnTest

Item {
    id: root
    width: 420
    height: 760

    Component {
        id: fieldComponent
        SignInField {
            width: 360
            label: "Contraseña"
            value: "s3cret-pass"
            secret: true
            eyeTooltip: "Mostrar contraseña"
        }
    }
    // A bare field set up the same way: Qt Quick's own interface blanks its name.
    Component {
        id: bareFieldComponent
        TextField {
            width: 360
            text: "s3cret-pass"
            echoMode: TextInput.Password
            Accessible.name: "Contraseña"
        }
    }
    Component {
        id: sheetRigComponent
        Item {
            anchors.fill: parent
            property alias opener: opener
            property alias sheet: sheet
            property alias other: other
            FocoVisible {
                id: opener
                width: 200
                height: 40
                Accessible.name: "Protocolo de conexión: WireGuard"
                Accessible.onPressAction: sheet.open()
                onTapped: sheet.open()
            }
            AppButton {
                id: other
                y: 60
                text: "Otro"
            }
            AppBottomSheet {
                id: sheet
                title: "Protocolo de conexión"
                body: Component {
                    Switch {
                        objectName: "sheetSwitch"
                        focus: true
                        Accessible.name: "Fijar este protocolo"
                    }
                }
            }
        }
    }

    AccessibleProbe { id: probe }

    TestCase {
        name: "Accessibility"
        when: windowShown

        function test_password_field_is_named_and_keeps_its_secret() {
            const f = createTemporaryObject(fieldComponent, root)
            verify(f)
            compare(probe.name(f.field), "Contraseña")
            compare(probe.role(f.field), Accessible.EditableText)
            verify(probe.passwordEdit(f.field))
            const spoken = probe.fieldText(f.field)
            compare(spoken.length, "s3cret-pass".length)
            verify(spoken.indexOf("s3cret") < 0, "the hidden password reached assistive technology: " + spoken)
            // The eye button inside the field stays in the tree, named.
            const eye = findChild(f, "eyeButton")
            compare(probe.name(eye), "Mostrar contraseña")
        }

        function test_revealed_password_and_error_as_description() {
            const f = createTemporaryObject(fieldComponent, root, { revealed: true })
            compare(probe.name(f.field), "Contraseña")
            verify(!probe.passwordEdit(f.field))
            compare(probe.fieldText(f.field), "s3cret-pass")
            f.errorText = "Demasiado corta"
            compare(probe.description(f.field), "Demasiado corta")
            f.errorText = ""
            compare(probe.description(f.field), "")
        }

        // A screen reader that starts while the fields show: Qt Quick's text field then takes its
        // placeholder as its name (none for a password, the example address for an e-mail), the
        // app's fields keep their labels.
        function test_fields_keep_their_names_when_a_screen_reader_starts() {
            const bare = createTemporaryObject(bareFieldComponent, root)
            const password = createTemporaryObject(fieldComponent, root)
            const email = createTemporaryObject(fieldComponent, root,
                                                { label: "Correo electrónico", placeholder: "ana@example.com", secret: false })
            probe.restart()
            compare(probe.name(bare), "")
            verify(probe.passwordEdit(bare))
            compare(probe.name(password.field), "Contraseña")
            verify(probe.passwordEdit(password.field))
            compare(probe.name(email.field), "Correo electrónico")
            password.errorText = "Demasiado corta"
            compare(probe.description(password.field), "Demasiado corta")
        }

        function test_cards_report_their_role() {
            const rig = createTemporaryObject(sheetRigComponent, root)
            compare(probe.role(rig.opener), Accessible.Button)
            rig.opener.accessibleRole = Accessible.StaticText
            compare(probe.role(rig.opener), Accessible.StaticText)
            rig.opener.accessibleRole = Accessible.Button
            // A screen reader's activation runs the card's press.
            probe.press(rig.opener)
            tryVerify(() => rig.sheet.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !rig.sheet.visible)
        }

        function test_escape_returns_the_focus_to_the_opener() {
            const rig = createTemporaryObject(sheetRigComponent, root)
            rig.opener.forceActiveFocus(Qt.TabFocusReason)
            verify(rig.opener.visualFocus)
            keyClick(Qt.Key_Space)
            tryVerify(() => rig.sheet.opened)
            const inside = findChild(rig.sheet.contentItem, "sheetSwitch")
            tryVerify(() => rig.sheet.activeFocus || (inside && inside.activeFocus), 2000, "the focus moves into the sheet")
            keyClick(Qt.Key_Escape)
            tryVerify(() => !rig.sheet.visible)
            tryVerify(() => rig.opener.activeFocus, 2000, "the focus is back on the opener")
            verify(rig.opener.visualFocus, "with its focus mark")
        }

        function test_pointer_opened_sheet_returns_focus_without_a_mark() {
            const rig = createTemporaryObject(sheetRigComponent, root)
            mouseClick(rig.opener)
            tryVerify(() => rig.sheet.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !rig.sheet.visible)
            tryVerify(() => rig.opener.activeFocus)
            verify(!rig.opener.visualFocus)
        }
    }
}
