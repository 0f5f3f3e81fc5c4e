// The wizard's entry step.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 1
    legC: false
    failStart: false
}
