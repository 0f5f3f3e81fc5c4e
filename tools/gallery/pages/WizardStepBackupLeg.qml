// The wizard's leg C step.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 4
    legC: true
    failStart: false
}
