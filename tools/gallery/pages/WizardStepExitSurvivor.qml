// The wizard's exit and survivor step.
import QtQuick
import "wizard"

WizardGalleryPage {
    step: 2
    legC: false
    failStart: false
}
