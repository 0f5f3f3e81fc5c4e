// The wizard's risk guards step.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 3
    legC: false
    failStart: false
}
