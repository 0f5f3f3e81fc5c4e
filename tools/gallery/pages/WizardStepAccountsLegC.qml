// The wizard's accounts step with the event-driven leg C switched on.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 0
    legC: true
    failStart: false
}
